/*
 * Turns a listing of names in ascending order into slots counted from the newest, and reads a
 * slot's title on first request. The title methods go through ReadTitle, which maps index to
 * listing position to key and consults titles_ before it opens a file. Fill and Relist replace the
 * listing, and the Forget methods drop titles so that the next request reads them again. count_
 * and listing_ can disagree: once the folder empties, count_ is 0 while listing_ keeps the last
 * names.
 */
#include "diary/listing/entry_list.h"

#include <fcntl.h>

#include "diary/files/entry_file.h"
#include "diary/listing/folder_listing.h"
#include "diary/text/cp932.h"
#include "diary/text/line_reader.h"

QString ReadEntryTitleAt(int dirfd, const char* path, EntryStamp* stamp) {
    const QByteArray head =
        ReadEntryFile(dirfd, path, kTitleReadLimit, ReadUntil::FirstLineEnd, stamp);
    QString title = DecodeCp932(FirstLine(head));
    // Decoding reserves a unit per byte; titles kept are no larger than they are.
    if (title.capacity() > title.size()) {
        title.squeeze();
    }
    return title;
}

void EntryList::Fill(const EntryListing& listing, const QByteArray& folderPrefix,
                     std::uint64_t generation, const void* owner, EntrySealing sealing) {
    folderPrefix_ = folderPrefix;
    // An empty listing returns below before titles are cleared, so a change of sealing or key has
    // to drop them here; otherwise the kept slots would show titles read under the old key.
    if (sealing.sealed != sealing_.sealed || sealing.key != sealing_.key) {
        titles_.clear();
    }
    sealing_ = std::move(sealing);
    generation_ = generation;
    filledBy_ = owner;
    count_ = int(listing.Size());
    if (listing.IsEmpty()) {
        return;
    }
    listing_ = listing;
    titles_.clear();
}

// Titles stay and are found again by key, so the caller must itself forget those of changed files.
void EntryList::Relist(const EntryListing& listing, std::uint64_t generation) {
    generation_ = generation;
    count_ = int(listing.Size());
    if (!listing.IsEmpty()) {
        listing_ = listing;
    }
}

void EntryList::ForgetTitlesOf(std::uint64_t device, std::uint64_t inode) {
    // Several names can lead to one file through links, so the search goes on after a match.
    for (auto it = titles_.begin(); it != titles_.end();) {
        if (it->stamp.device == device && it->stamp.inode == inode) {
            it = titles_.erase(it);
        } else {
            ++it;
        }
    }
}

qsizetype EntryList::SlotPosition(int index) const {
    // With three names listed, index 0 gives position 2 and index 2 gives position 0. The bound is
    // the listing's size, not count_, so kept slots still resolve.
    const qsizetype slotCount = listing_.Size();
    if (index < 0 || index >= slotCount) {
        return -1;
    }
    return slotCount - 1 - index;
}

const EntryList::Title* EntryList::ReadTitle(int index) const {
    const qsizetype position = SlotPosition(index);
    if (position < 0) {
        return nullptr;
    }
    const std::uint64_t key = listing_.KeyAt(position);
    const auto known = titles_.constFind(key);
    if (known != titles_.cend()) {
        return &*known;
    }
    // A slot kept from before the folder emptied has nothing left to read.
    if (count_ == 0) {
        return nullptr;
    }
    Title title;
    const QByteArray path = folderPrefix_ + listing_.RawAt(position);
    if (sealing_.sealed) {
        const QByteArray file = path + kSealedSuffix;
        OpenedEntry opened =
            OpenEntryFile(AT_FDCWD, file.constData(), kTitleReadLimit, ReadUntil::Limit, sealing_);
        title.text = DecodeCp932(FirstLine(opened.bytes));
        title.text.squeeze();
        title.stamp = opened.stamp;
        title.error = opened.tooLarge ? CryptoError::DamagedEntry : opened.error;
    } else {
        title.text = ReadEntryTitleAt(AT_FDCWD, path.constData(), &title.stamp);
    }
    // A failed read is remembered like any other and not tried again until forgotten. The pointer
    // leads into the hash and holds only until titles_ changes, so callers copy from it at once.
    return &*titles_.insert(key, std::move(title));
}

QString EntryList::NameAt(int index) const {
    // Checked against count_, so an emptied folder yields no names, although DateAt can still
    // answer from the kept slots.
    if (index < 0 || index >= count_) {
        return {};
    }
    const qsizetype position = SlotPosition(index);
    return position < 0 ? QString() : listing_.NameAt(position);
}

QString EntryList::DateAt(int index) const {
    const qsizetype position = SlotPosition(index);
    return position < 0 ? QString() : listing_.DisplayDateAt(position);
}

QString EntryList::TitleAt(int index) const {
    const Title* title = ReadTitle(index);
    return title ? title->text : QString();
}

CryptoError EntryList::TitleErrorAt(int index) const {
    const Title* title = ReadTitle(index);
    return title ? title->error : CryptoError::None;
}

EntryStamp EntryList::StampAt(int index) const {
    if (index < 0 || index >= count_) {
        return {};
    }
    const Title* title = ReadTitle(index);
    return title ? title->stamp : EntryStamp{};
}

bool EntryList::TitleRead(int index) const {
    const qsizetype position = SlotPosition(index);
    return position >= 0 && titles_.contains(listing_.KeyAt(position));
}

QStringList EntryList::Listing() const {
    return count_ > 0 ? listing_.Names() : QStringList();
}

bool EntryList::ConflictAt(int index) const {
    if (copies_.IsEmpty() || index < 0 || index >= count_) {
        return false;
    }
    const qsizetype position = SlotPosition(index);
    return position >= 0 && copies_.Marks(listing_.RawAt(position));
}
