#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

// Which file, in which state, a listed entry was read from: its identity and
// the times of its last change. Two stamps are equal only while nobody has
// rewritten, replaced, touched or re-permissioned the file.
struct EntryStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = -1;
    std::int64_t mtimeNs = 0;
    std::int64_t ctimeNs = 0;
    bool valid() const { return size >= 0; }
    bool operator==(const EntryStamp&) const = default;
};

// The main window's picture of the diary. Index i (0 is the newest entry)
// stands for listing position count - 1 - i. Filled by EntryStore::ScanEntries.
struct EntryList {
    QStringList listing;  // bare names, ascending byte order (the hidden list File1)
    int count = 0;
    std::vector<QString> entryDates;   // newest first, one slot per listed name
    std::vector<QString> entryTitles;  // newest first, one slot per listed name
    // Newest first: the state of each file when its title was read. Delete
    // removes a file only while it is still in that state.
    std::vector<EntryStamp> entryStamps;

    // Which state of the store this list was last filled from; lets an
    // unchanged folder cost nothing to rescan. Owned by EntryStore.
    std::uint64_t generation = 0;
    const void* filledBy = nullptr;

    // Listing name for EntryList index i, or an empty string when i is not
    // below count.
    QString NameAt(int index) const {
        if (index < 0 || index >= count)
            return {};
        const qsizetype position = qsizetype(count) - 1 - index;
        if (position >= listing.size())
            return {};
        return listing.at(position);
    }
};
