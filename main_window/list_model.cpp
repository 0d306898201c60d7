/*
 * Maps the window's row numbers to EntryList indices, directly without a filter and through
 * matches_ with one. Scan reads the folder, lets the filter follow it and takes the matches again
 * when a state they came from has moved. The accessors turn a row into an index through
 * SourceIndex, while RowOf goes the other way, from a name to a row.
 */
#include "main_window/list_model.h"

#include <algorithm>

#include "diary/store/entry_pictures.h"
#include "main_window/list_search.h"

int ListModel::Scan() {
    store_.ScanEntries(entries_);
    if (entries_.Generation() != seenGeneration_) {
        seenGeneration_ = entries_.Generation();
        ++version_;
    }
    if (filter_ != nullptr) {
        // The search follows the folder first (it may start again); the
        // rows are then taken from what it knows.
        filter_->Follow(entries_);
        // The matches depend on the listing, on what the search has found and on the folder state
        // it has followed, so a change in one of them is enough.
        if (entries_.Generation() != matchedGeneration_ || filter_->Version() != matchedVersion_ ||
            filter_->FollowedGeneration() != matchedFollowed_) {
            Rebuild();
        }
    }
    return Count();
}

void ListModel::SetFilter(ListSearch* search) {
    filter_ = search;
    matches_.clear();
    if (filter_ != nullptr) {
        Rebuild();
    }
    // Raised when the filter is taken away too, as the same row may then stand for another entry.
    ++version_;
}

void ListModel::Rebuild() {
    matches_ = filter_->Filter(entries_);
    matchedGeneration_ = entries_.Generation();
    matchedVersion_ = filter_->Version();
    matchedFollowed_ = filter_->FollowedGeneration();
    ++version_;
}

bool ListModel::UpToDate() const {
    return filter_ == nullptr || matchedVersion_ == filter_->Version();
}

int ListModel::Count() const {
    return filter_ != nullptr ? int(matches_.size()) : entries_.Count();
}

int ListModel::SourceIndex(int row) const {
    if (filter_ == nullptr) {
        return row >= 0 && row < entries_.Count() ? row : -1;
    }
    // With matches_ {0, 3, 7}, row 1 gives 3 and row 3 gives -1.
    return row >= 0 && size_t(row) < matches_.size() ? matches_[size_t(row)] : -1;
}

QString ListModel::NameAt(int row) const {
    const int index = SourceIndex(row);
    return index < 0 ? QString() : entries_.NameAt(index);
}

QString ListModel::DateAt(int row) const {
    return entries_.DateAt(SourceIndex(row));
}

QString ListModel::TitleAt(int row) const {
    // Read from its file the first time it is shown.
    return entries_.TitleAt(SourceIndex(row));
}

EntryStamp ListModel::StampAt(int row) const {
    return entries_.StampAt(SourceIndex(row));
}

bool ListModel::ConflictAt(int row) const {
    return entries_.ConflictAt(SourceIndex(row));
}

int ListModel::PicturesAt(int row) const {
    const QString name = NameAt(row);
    if (name.isEmpty()) {
        return 0;
    }
    return EntryPictures(store_.Folder(), store_.DiskName(name)).Count();
}

ShownEntry ListModel::EntryAt(int row) const {
    return ShownEntry::At(entries_, SourceIndex(row));
}

int ListModel::RowOf(const QString& name) const {
    const int count = entries_.Count();
    if (name.isEmpty() || count == 0) {
        return -1;
    }
    const qsizetype at = entries_.Names().FindListed(name);
    if (at < 0) {
        return -1;
    }
    // Names() runs oldest first and the indices newest first: of 5 entries, the name at 4 has
    // index 0.
    const int index = count - 1 - int(at);
    if (filter_ == nullptr) {
        return index;
    }
    // The matches are newest first: ascending EntryList indices.
    const auto found = std::lower_bound(matches_.begin(), matches_.end(), index);
    // lower_bound gives the first match not below index, so the two must be compared: in {0, 3,
    // 7}, index 3 gives row 1, but index 4 lands on 7 and gives -1.
    return found != matches_.end() && *found == index ? int(found - matches_.begin()) : -1;
}
