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

// Names that matter beyond the list itself, from a reading of the folder.
struct FolderNames {
    QHash<QString, QByteArray> rawByName;  // listed names that are not valid UTF-8
    std::vector<QByteArray> links;         // names ending in ".drf" that are links, ascending
};

// Fills list from the folder as it is now: listing, dates, titles and file
// states, every file read. With no entries the three arrays keep what they
// held.
FolderNames ReadWholeFolder(const QByteArray& folderPath, EntryList& list, const void* owner);

// What the diary folder held at the last look, kept in the EntryList that
// look filled: an unchanged folder then costs nothing to scan, and a changed
// one is brought up to date by reading only the changed files. The cache
// itself holds the listing (shared with that list) and the few names that
// need care; the dates, titles and states live in the list alone, so a
// large diary is held in memory once.
class EntryCache {
  public:
    // Reads the whole folder into list; list then holds the cache's state.
    void Rebuild(const QByteArray& folderPath, EntryList& list, const void* owner);
    // Whether list holds the state of the cache's last look.
    bool Holds(const EntryList& list, const void* owner) const {
        return valid_ && list.filledBy == owner && list.generation == generation_;
    }
    // Brings list (which Holds) up to date for the given names (raw bytes,
    // any order, repeats allowed) and every linked entry. False when that
    // cannot be done name by name (a name that is not valid UTF-8 or clashes
    // with one, a folder that cannot be opened): the caller then rebuilds.
    bool Update(const QByteArray& folderPath, std::vector<QByteArray> names, EntryList& list,
                const void* owner);
    // Forgets everything.
    void Clear();

    bool valid() const { return valid_; }
    // Entries that may change without an event in the folder.
    bool HasLinks() const { return !links_.empty(); }
    const QStringList& names() const { return names_; }
    const QHash<QString, QByteArray>& rawByName() const { return rawByName_; }

  private:
    struct Change {
        QByteArray raw;
        QString name;
        bool listed = false;  // the list holds the name now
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
        bool changed = false;  // the list must take the change
        bool isLink = false;   // the name is a symbolic link
        bool listed = false;   // the list holds the name
        bool shared = false;   // the file has other names (hard links)
        EntryStamp before;     // the listed state, when listed
    };
    // Position of raw in names_, or where it would go.
    qsizetype LowerBound(const QByteArray& raw) const;
    QByteArray RawOf(qsizetype position) const;
    // Reads the file raw now; change gets what the list should hold for it.
    Look Evaluate(int dirfd, const QByteArray& raw, const EntryList& list, Change& change) const;
    void Apply(std::vector<Change>& changes, EntryList& list) const;

    bool valid_ = false;
    QStringList names_;  // the list's listing: ascending byte order of the names on disk
    QHash<QString, QByteArray> rawByName_;
    std::vector<QByteArray> links_;  // names ending in ".drf" that are links, ascending
    std::uint64_t generation_ = 0;
};
