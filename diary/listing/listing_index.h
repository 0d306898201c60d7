#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "diary/listing/conflict_copy.h"
#include "diary/listing/entry_listing.h"

// A folder's identity and the times of its last change. Every name created,
// removed or renamed in a folder sets both times; the change time cannot be
// set back by any program.
struct FolderStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t mtimeNs = 0;
    std::int64_t ctimeNs = 0;
    bool valid = false;
    bool operator==(const FolderStamp&) const = default;
};

// The folder at path now (links followed); invalid when it cannot be had.
FolderStamp StampFolder(const QByteArray& path);

// What the listing index keeps of a diary folder between runs: its names as
// they were when the folder had the stamp `folder`.
struct ListingIndex {
    FolderStamp folder;
    EntryListing names;
    std::vector<QByteArray> links;        // every name ending in ".drf" that is a link
    std::vector<QByteArray> temporaries;  // the store's hidden temporaries
    // The sync tools' conflict copies whose root is among names, kept out of
    // names: a start shows them as marks without taking each in as a name.
    ConflictCopies copies;
};

// The folder that holds listing indexes: $XDG_CACHE_HOME/penlark when that is
// an absolute path, else ~/.cache/penlark; empty when neither is known. Never
// the diary folder: the index lives with the user's other caches.
QString ListingIndexFolder();

// The index file for one diary folder, inside indexFolder.
QByteArray ListingIndexFile(const QByteArray& indexFolder, const QByteArray& diaryFolder);

// The file beside it that keeps what was counted of the diary's entries
// (their characters and tags), inside indexFolder.
QByteArray EntryFactsFile(const QByteArray& indexFolder, const QByteArray& diaryFolder);

// Writes the index whole through the safe-write helper, owner only, making
// the folders (owner only) when they are missing. False on any failure.
bool SaveListingIndex(const QByteArray& file, const QByteArray& diaryFolder,
                      const ListingIndex& index);

// The index in file, when it is whole, well formed and made for diaryFolder.
// Whether it still describes the folder is for the caller to tell.
std::optional<ListingIndex> LoadListingIndex(const QByteArray& file, const QByteArray& diaryFolder);
