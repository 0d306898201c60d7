#pragma once

#include <QByteArray>
#include <QStringList>
#include <stop_token>
#include <vector>

#include "diary/facts/entry_facts.h"
#include "diary/search/entry_search.h"

class EntryStore;

// The facts of every entry of a listing, read from the files or taken from
// a cache of them beside the listing index: an entry is read again whenever
// its file is not in the state it was counted in (EntryStamp), so what comes
// back is exact however the folder was changed from outside.
struct DiaryFacts {
    QStringList names;              // the listing's names, ascending
    std::vector<EntryFacts> facts;  // one for each name
    qsizetype read = 0;             // entries read from their files this time
    bool cancelled = false;         // stopped before every entry was looked at
    // An encrypted diary's entries that could not be opened (counted as
    // empty), newest first.
    std::vector<UnopenedEntry> unopened;
};

struct FactsOptions {
    // Where the facts are kept between runs; empty for nowhere.
    QByteArray cacheFile;
    // Helper threads (0: one per usable core, as the search takes).
    int threads = 0;
};

// The facts of source's entries. A file that cannot be read counts as an
// empty entry and is never kept. The cache is written again (owner only,
// without a flush: it is made anew when lost) when it no longer matches
// the folder; files changed in the last two seconds by the diary clock are
// counted but not kept, since a change within the same tick of the file
// system's clock would leave their state as it was. When stop is requested
// the gathering ends between entries, cancelled is set and nothing is kept.
DiaryFacts GatherFacts(const SearchSource& source, const FactsOptions& options,
                       std::stop_token stop = {});

// The cache file for the store's diary, beside its listing index
// (EntryFactsFile in ListingIndexFolder()); empty when there is no such
// folder or it lies inside the diary folder, and for an encrypted diary,
// whose counts and tags are kept nowhere.
QByteArray DiaryFactsFile(const EntryStore& store);
