#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <compare>
#include <cstdint>
#include <vector>

#include "diary/entry_list.h"

// Line 1 of the entry file at path (relative to dirfd, or AT_FDCWD), read
// from at most kTitleReadLimit bytes; empty for a file that cannot be read.
// stamp, when given, gets the state of the file the title came from.
QString ReadEntryTitleAt(int dirfd, const char* path, EntryStamp* stamp = nullptr);

// A number no other state of any entry store in this process has had.
std::uint64_t NextEntryGeneration();

// What the diary folder held at the last look: the listing with every
// entry's display date, title and file state, kept so that a scan of an unchanged
// folder reads nothing and a changed one reads only the changed files.
class EntryCache {
  public:
    // Reads the whole folder afresh.
    void Rebuild(const QByteArray& folderPath);
    // Brings the given names (raw bytes, any order, repeats allowed) and
    // every linked entry up to date. False when that cannot be done name by
    // name (a name that is not valid UTF-8 or clashes with one, a folder
    // that cannot be opened): the caller then rebuilds.
    bool Update(const QByteArray& folderPath, std::vector<QByteArray> names);
    // Forgets everything (frees the memory).
    void Clear();

    // Fills list unless it already holds this state.
    void FillList(EntryList& list, const void* owner) const;

    const QStringList& names() const { return names_; }
    const QHash<QString, QByteArray>& rawByName() const { return rawByName_; }
    std::uint64_t generation() const { return generation_; }
    int count() const { return int(names_.size()); }

  private:
    struct Change {
        QByteArray raw;
        QString name;
        bool present = false;
        QString title;
        EntryStamp stamp;
    };
    struct FileId {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        auto operator<=>(const FileId&) const = default;
    };
    // What looking at one name found.
    struct Look {
        bool changed = false;  // the cache must take the change
        bool isLink = false;   // the name is a symbolic link
        bool listed = false;   // the cache lists the name
        bool shared = false;   // the file has other names (hard links)
        EntryStamp before;     // the listed state, when listed
    };
    // Position of raw in names_, or where it would go.
    qsizetype LowerBound(const QByteArray& raw) const;
    QByteArray RawOf(qsizetype position) const;
    // Reads the file raw now; change gets what the cache should hold for it.
    Look Evaluate(int dirfd, const QByteArray& raw, Change& change) const;
    void Apply(std::vector<Change>& changes);

    QStringList names_;               // ascending byte order of the names on disk
    std::vector<QString> dates_;      // newest first, as in EntryList
    std::vector<QString> titles_;     // newest first, as in EntryList
    std::vector<EntryStamp> stamps_;  // newest first, as in EntryList
    QHash<QString, QByteArray> rawByName_;
    std::vector<QByteArray> links_;  // names ending in ".drf" that are links, ascending
    std::uint64_t generation_ = 0;
};
