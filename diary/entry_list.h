#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

// The main window's picture of the diary. Index i (0 is the newest entry)
// stands for listing position count - 1 - i. Filled by EntryStore::ScanEntries.
struct EntryList {
    QStringList listing;  // bare names, ascending byte order (the hidden list File1)
    int count = 0;
    std::vector<QString> entryDates;   // newest first, one slot per listed name
    std::vector<QString> entryTitles;  // newest first, one slot per listed name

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
