#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>

#include "entry_list.h"

// Result of writing one entry file.
struct WriteResult {
    bool ok = false;
    QString fileName;     // bare name of the new entry file on success
    QString error;        // Japanese, ready to show to the user, on failure
    QString unencodable;  // the characters CP932 cannot hold, when that is the cause
};

// Result of deleting one entry file.
struct DeleteResult {
    bool ok = false;
    QString error;  // Japanese, ready to show to the user, on failure
};

// The diary: one CP932 text file per entry, directly in one folder.
// Every operation opens, uses and closes its files; no file stays open.
class EntryStore {
public:
    explicit EntryStore(QString folder);
    ~EntryStore();
    EntryStore(const EntryStore&) = delete;
    EntryStore& operator=(const EntryStore&) = delete;

    // The folder's path with exactly one trailing "/".
    QString FolderPrefix() const;
    QString Folder() const { return folder_; }

    // Writes title CR LF body CR LF to a new file named from the local time.
    // Never replaces an existing file: a taken name moves on to the next
    // free second. The file appears whole or not at all.
    WriteResult WriteEntry(const QString& title, const QString& body);
    WriteResult WriteEntryAt(const QDateTime& when, const QString& title, const QString& body);

    // Fills list from the folder as it is now; gives count. With count 0 the
    // two arrays keep what they held.
    int ScanEntries(EntryList& list);

    // A fresh listing of the folder: bare entry names, ascending byte order.
    QStringList ReadListing() const;

    static QString EntryDisplayDate(const QString& name);
    QString ReadEntryTitle(const QString& name) const;
    QString ReadEntryBody(const QString& name) const;  // every line after the first, each + CR LF

    // Deletes the entry at EntryList index of list as it stood after its
    // last ScanEntries; the folder is not read again first.
    DeleteResult DeleteEntry(const EntryList& list, int index);

    // Local path of the file behind a listed name (handles names that are
    // not valid UTF-8 on disk).
    QByteArray LocalPath(const QString& name) const;

private:
    struct Impl;
    QString folder_;
    std::unique_ptr<Impl> impl_;
};
