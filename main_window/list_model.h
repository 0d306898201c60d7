#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "diary/listing/entry_list.h"
#include "diary/store/entry_store.h"

class ListSearch;

// The rows the entry list shows: every entry of the diary, newest first, or
// while a search filters it only the search's matches, newest first. Row
// numbers are the one index the window counts in (the selection, the card
// under the pointer, the first card shown), with or without a search; the
// entries behind them are found here and nowhere else.
class ListModel {
  public:
    explicit ListModel(EntryStore& store) : store_(store) {}

    // Reads the diary folder again and brings the rows up to date with it
    // and with the filter's matches; gives Count.
    int Scan();
    // Puts a search in front of the entries (nullptr: the whole diary).
    // Takes effect at once, from the entries as the last scan left them.
    void SetFilter(ListSearch* search);
    const ListSearch* Filter() const { return filter_; }
    bool Filtered() const { return filter_ != nullptr; }
    // The rows hold every match the filter has handed over so far.
    bool UpToDate() const;

    // Changes whenever the rows may stand for other entries than before.
    std::uint64_t Version() const { return version_; }

    int Count() const;
    // The entry at a row; empty (or invalid) where there is none.
    QString NameAt(int row) const;
    QString DateAt(int row) const;
    QString TitleAt(int row) const;
    EntryStamp StampAt(int row) const;
    ShownEntry EntryAt(int row) const;
    // Whether a sync tool left a conflict copy of the entry at a row.
    bool ConflictAt(int row) const;
    // The number of pictures of the entry at a row (one look at its picture
    // folder, diary/store/entry_pictures.h).
    int PicturesAt(int row) const;
    // The row of the entry named so, or -1 when it is not among the rows.
    int RowOf(const QString& name) const;

    // The whole diary as the last scan left it.
    const EntryList& Entries() const { return entries_; }

  private:
    // The EntryList index behind a row, or -1.
    int SourceIndex(int row) const;
    void Rebuild();

    EntryStore& store_;
    EntryList entries_;
    ListSearch* filter_ = nullptr;
    // While filtered: the EntryList indices of the rows, ascending (newest
    // first), and the list's and the filter's states they were taken from.
    std::vector<int> matches_;
    std::uint64_t matchedGeneration_ = 0;
    std::uint64_t matchedFollowed_ = 0;
    quint64 matchedVersion_ = 0;
    std::uint64_t version_ = 0;
    std::uint64_t seenGeneration_ = 0;
};
