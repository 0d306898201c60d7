#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "diary/files/entry_file.h"
#include "diary/history/entry_history.h"
#include "diary/listing/conflict_copy.h"
#include "diary/listing/entry_list.h"
#include "diary/listing/entry_opening.h"
#include "diary/store/entry_pictures.h"

// Result of writing one entry file.
struct WriteResult {
    bool ok = false;
    QString fileName;  // bare name of the new entry file on success
    // Characters CP932 cannot hold, each once, in order of appearance: when
    // the text holds any, nothing was written, error is empty and the
    // caller words the message.
    QString unencodable;
    QString error;  // Japanese, ready to show to the user, on any other failure
};

// Where a deleted entry went, so that it can be put back.
struct DeletedEntry {
    QString name;           // the listing name it had
    QByteArray diskName;    // its bare name on disk
    QString trashedPath;    // the file in the desktop's trash; empty when removed outright
    QString trashInfoPath;  // the trash's information file about it
    EntryStamp stamp;       // the state of the file as it was deleted
    QByteArray bytes;       // its whole content, kept when it was removed outright
    bool bytesKept = false;
    unsigned mode = 0600;      // its permissions, written back with the kept bytes
    DeletedPictures pictures;  // its pictures, in the trash and the history
    bool Valid() const { return !name.isEmpty(); }
    bool Trashed() const { return !trashedPath.isEmpty(); }
};

// Result of deleting one entry file.
struct DeleteResult {
    bool ok = false;
    QString error;         // Japanese, ready to show to the user, on failure
    DeletedEntry deleted;  // on success
    // On success, empty when the entry went to the desktop's trash; when it
    // was removed outright instead, a line break and a Japanese sentence
    // that says so and why, for the delete's report to end with.
    QString note;
};

// Result of putting a deleted entry back.
struct RestoreResult {
    bool ok = false;
    QString fileName;  // the name it took: its own, or a later free second
    QString error;     // Japanese, ready to show to the user, on failure
};

// One entry as the user was shown it, kept apart from the list so that a
// later scan cannot change which file a confirmed delete removes.
struct ShownEntry {
    QString name;
    QString date;
    QString title;
    EntryStamp stamp;

    static ShownEntry At(const EntryList& list, int index) {
        return {list.NameAt(index), list.DateAt(index), list.TitleAt(index), list.StampAt(index)};
    }
};

// What turns the bytes of a new entry into what its file holds, and the
// suffix its name takes (an encrypted diary's message, ".gpg"); seal gives
// false when it cannot. Unset, new entries are plain.
struct EntrySeal {
    std::function<bool(QByteArray& bytes)> seal;
    QByteArray suffix;
};

class OpenPgpContext;

// The diary: one CP932 text file per entry, directly in one folder.
// Every operation opens, uses and closes its files; no file stays open.
//
// An encrypted diary (its key file, diary/crypto/diary_key.h, in the folder
// when the store is made) keeps each entry as NAME.drf.gpg, an OpenPGP
// message of the bytes NAME.drf would hold; the store lists it as NAME.drf
// and every name it takes or gives is that listed name (DiskName gives the
// file's). Its versions and the sync tools' copies are messages alike.
// Writes (new, edit, restore, versions kept from bytes) are sealed with the
// diary's public key and need no passphrase; every read of an entry's bytes
// (titles, bodies, search, facts, history) decrypts in memory with the key
// UseDiaryKey gave, and fails with CryptoError::Locked while none is given.
// A window uses it so:
//   - after the passphrase: OpenPgpContext key; key.LoadKeyFile(file);
//     key.Unlock(passphrase); store.UseDiaryKey(shared_ptr of it), then
//     ScanEntries again (titles are read anew through the key);
//   - to forget (Ctrl+L, idle): store.UseDiaryKey(nullptr), then
//     ScanEntries: cards keep their dates, TitleAt is empty and
//     EntryList::TitleErrorAt says Locked; an entry window keeps its text.
// The context given is used from the thread that gives it; every other
// thread that reads (a search's workers) gets a context of its own made from
// it (diary/crypto/key_share.h), so it must not be used elsewhere meanwhile
// from another thread. Nothing decrypted is ever written anywhere.
class EntryStore {
  public:
    explicit EntryStore(QString folder);
    ~EntryStore();
    EntryStore(const EntryStore&) = delete;
    EntryStore& operator=(const EntryStore&) = delete;

    // The folder's path with exactly one trailing "/".
    QString FolderPrefix() const;
    QString Folder() const { return folder_; }

    // Writes title CR LF body CR LF (CP932) to a new file named from the
    // local time, yyyymmddhhmmss.drf (WriteEntryAt: from when, a time the
    // local clock skips moved past the gap; refused past 9999-12-31
    // 23:59:59). Never replaces an existing file: a taken name moves on to
    // the next free second the local clock shows. The file is written
    // without a name (or under a hidden temporary one), flushed to disk and
    // then given its name, so it appears whole or not at all; on failure
    // nothing is left behind. It is owner only (0600), whatever the umask.
    WriteResult WriteEntry(const QString& title, const QString& body);
    WriteResult WriteEntryAt(const QDateTime& when, const QString& title, const QString& body);
    // New entries from now on are sealed so (an encrypted diary's store
    // seals its own writes without it).
    void SealNewEntries(EntrySeal seal) { seal_ = std::move(seal); }

    // Whether the diary is encrypted (its key file was there when the store
    // was made).
    bool Encrypted() const;
    // The diary's key, unlocked, for every read from now on; null forgets
    // it (locked: titles and texts cannot be read, names and dates can). A
    // context that is not unlocked counts as none.
    void UseDiaryKey(std::shared_ptr<const OpenPgpContext> key);
    bool KeyGiven() const;
    // How the entries' files are read now, for readers that open them
    // themselves (OpenEntryFile of diary/listing/entry_opening.h).
    EntrySealing Sealing() const;
    // The entry files of the other form the folder holds as the last scan
    // knew it (a plain NAME.drf in an encrypted diary, a NAME.drf.gpg in a
    // plain one): never listed nor read; names on disk. StrayEntryNotice
    // words one for the user.
    QStringList StrayEntries() const;
    // What an entry file's name adds to the name it is listed under
    // (".gpg" in an encrypted diary, nothing in a plain one).
    QByteArray DiskSuffix() const;
    // Turns the bytes of a plain entry file into what this diary's file
    // holds (a message to its key in an encrypted diary; unchanged in a plain
    // one); false, with the Japanese reason in *why, when it cannot.
    bool SealEntryBytes(QByteArray& bytes, QString* why) const;
    QString StrayEntryNotice(const QString& file) const;

    // Fills list from the folder as it is now; gives count. With count 0 the
    // slots keep what they held. A list that already holds the folder's
    // present state (same store, same generation) is left untouched; one the
    // store filled last is brought up to date from what changed. The store
    // keeps what it knows of the folder in that list: callers read and copy
    // a filled list, never change it. Titles are read when they are asked
    // for (EntryList::TitleAt).
    int ScanEntries(EntryList& list);

    // Starts the first scan on a thread of its own (StartupScan), so that it
    // runs while the rest of the program starts; the first call that needs
    // the folder's state (a scan, a listing, a read) waits for it. The temporaries the
    // first scan finds are removed on the way when a writer left them, as
    // RemoveStaleTemporaries(3600, now) would: at once when their writer is
    // gone, after an hour otherwise.
    void BeginFirstScan(qint64 now = -1);

    // Keeps a listing index in indexFolder (the user's cache, never the
    // diary folder): the first scan then takes the names from it when the
    // folder has not changed since, instead of reading the folder, and the
    // index is written again once the folder has been quiet for a few
    // seconds, and when the store goes. Only with the change watch, on file
    // systems that report every change. Set before the first scan. An
    // encrypted diary's index holds its names as listed (NAME.drf), never
    // a title or a text.
    void UseListingIndex(const QString& indexFolder);

    // How scans learn what the folder holds.
    enum class ScanMode {
        // A change watch on the folder keeps the listing: a scan of an
        // unchanged folder reads nothing, a changed one looks at the changed
        // names only. Where the file system does not report every change
        // (network and FUSE file systems) or no watch can be had, every scan
        // reads the whole folder.
        Watched,
        // Every scan reads the whole folder, and titles are read anew.
        FullRescan,
    };
    void SetScanMode(ScanMode mode);
    // A descriptor that turns readable when the change watch has news of
    // the folder, for a caller that follows it without waiting for its next
    // scan; -1 while no watch runs (the first look not yet served, a file
    // system that does not report every change, no watch to be had, full
    // rescans): then only a scan finds changes. It may change after any scan.
    int ChangeDescriptor() const;
    // Whether the last ScanEntries came from the change watch.
    bool LastScanWatched() const;
    // Whether the names of the first look at the folder came from the
    // listing index rather than from reading the folder.
    bool ListedFromIndex() const;

    // A fresh listing of the folder: bare entry names, ascending byte order.
    // A sync tool's conflict copy of a listed entry is not among them.
    QStringList ReadListing() const;
    // The sync tools' conflict copies in the folder now, ascending.
    ConflictCopies ReadConflictCopies() const;

    // EntryDisplayDate and EntryNameSlice of diary/text/entry_name.h.
    static QString EntryDisplayDate(const QString& name);
    static QString NameSlice(const QString& name, int from, int length);

    // Line 1, looked for within the first kTitleReadLimit bytes. A file that
    // is missing, unreadable or not a regular file has an empty title.
    QString ReadEntryTitle(const QString& name) const;
    // Every line after the first, each + CR LF, from at most the first
    // kEntryReadLimit bytes of the file.
    QString ReadEntryBody(const QString& name) const;
    // The file's raw CP932 bytes, at most kEntryReadLimit of them; empty for
    // a file that cannot be read (in an encrypted diary: decrypted; empty
    // too when that fails, which OpenEntry tells apart).
    QByteArray ReadEntryBytes(const QString& name) const;
    // The entry's bytes as ReadEntryBytes, with its file's stamp and, in an
    // encrypted diary, why they could not be read.
    OpenedEntry OpenEntry(const QString& name, qsizetype limit = kEntryReadLimit) const;
    // The same for a file at path (relative to dirfd, or AT_FDCWD) of this
    // diary: a conflict copy, a version, a held file.
    OpenedEntry OpenFile(int dirfd, const char* path, qsizetype limit,
                         ReadUntil until = ReadUntil::Limit) const;
    // Line 1 of the file at path, as ReadEntryTitleAt reads a plain one.
    QString TitleOfFile(int dirfd, const char* path, EntryStamp* stamp) const;
    // The Japanese sentence for an OpenEntry of name that failed, naming
    // its file.
    QString OpenFailure(const QString& name, const OpenedEntry& opened) const;

    // Deletes the entry at EntryList index of list as it stood after its
    // last ScanEntries; the folder is not read again first. The file goes to
    // the desktop's trash where that lies on the diary's file system and can
    // take it, and is removed outright (its content kept in the result, the
    // reason in its note) otherwise. It never waits on the trash, and never
    // moves the file anywhere but into the trash.
    DeleteResult DeleteEntry(const EntryList& list, int index);
    // Deletes the file named as shown, only while it still holds the title
    // and is in the state the stamp tells (an invalid stamp: any state). Its
    // pictures (diary/store/entry_pictures.h) go to the history and the
    // trash with it.
    DeleteResult DeleteEntry(const ShownEntry& shown);

    // Writes bytes (what the plain entry file holds; sealed in an encrypted
    // diary) in place of the entry file name, whole or not at all, only
    // while that file is still in the state expected (the state it was read
    // in): a file changed, replaced or removed meanwhile is left as it is and
    // *changed is set. The file keeps its permissions (owner only for a file
    // made anew).
    WriteResult ReplaceEntry(const QString& name, const QByteArray& bytes,
                             const EntryStamp& expected, bool* changed);

    // Puts a deleted entry back under its own name, never replacing a file:
    // a taken name moves on to the next free second (a name not of the
    // program's own form to "<name>-2.drf" and on). Its pictures come back
    // with it.
    RestoreResult RestoreEntry(const DeletedEntry& entry);

    // Removes what saves and deletes cut short by a crash or a kill left in
    // the folder: hidden ".penlark-*.tmp" files of this user whose writer,
    // named in them, no longer runs on this computer, or whose contents and
    // names are both older than maxAgeSeconds (never entries; a save or
    // delete under way holds its file for well under a second; another
    // computer's temporary, met through a sync tool, goes by age alone).
    // now is the time in seconds since the epoch to measure from, the
    // clock's when negative. Staging folders of pictures go by the same
    // rule (RemoveStaleStaging), and so do the temporaries an attach cut
    // short left in picture folders. Gives the number removed.
    int RemoveStaleTemporaries(qint64 maxAgeSeconds = 3600, qint64 now = -1);

    // Local path of the file behind a listed name (handles names that are
    // not valid UTF-8 on disk).
    QByteArray LocalPath(const QString& name) const;
    // The bare name on disk of a listed name (NAME.drf.gpg for NAME.drf in
    // an encrypted diary), and back.
    QByteArray DiskName(const QString& name) const;
    QString ListedName(const QByteArray& diskName) const;

    // The history of the diary's entries (diary/history/entry_history.h):
    // every ReplaceEntry, DeleteEntry and RestoreVersion keeps the bytes the
    // entry had before as a version first, and refuses to change anything
    // when it cannot. Its computer id is this computer's tag until the
    // caller gives it the installation's (HistoryComputerId).
    EntryHistory& History();
    const EntryHistory& History() const;

    // Keeps the text of the file named file in the diary folder (a conflict
    // copy about to go, say) as a version of entry, by a hard link where
    // the file system allows.
    KeepResult KeepFileAsVersion(const QString& entry, const QString& file);
    // Keeps bytes as a version of entry.
    KeepResult KeepBytesAsVersion(const QString& entry, const QByteArray& bytes);

    // Makes the version with id (HistoryVersion::id) of entry the entry
    // again: in place of the entry's file, whose text is kept as a version
    // first, or, for a deleted entry, as a new file under its own name (a
    // later free second when that is taken), its pictures brought back
    // from the history too. Whole or not at all.
    RestoreResult RestoreVersion(const QString& entry, const QString& versionId);

  private:
    // ReplaceEntry of bytes already as the file holds them.
    WriteResult ReplaceFileOf(const QString& name, const QByteArray& bytes,
                              const EntryStamp& expected, bool* changed);
    DeleteResult DeleteEntryFile(const ShownEntry& shown);
    RestoreResult RestoreEntryFile(const DeletedEntry& entry);

    struct Impl;
    QString folder_;
    std::unique_ptr<Impl> impl_;
    EntrySeal seal_;
};
