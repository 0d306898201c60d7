#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "diary/files/file_stamp.h"
#include "diary/listing/conflict_copy.h"
#include "diary/listing/entry_listing.h"
#include "diary/listing/entry_opening.h"

// Line 1 of the entry file at path (relative to dirfd, or AT_FDCWD), read
// from at most kTitleReadLimit bytes; empty for a file that cannot be read.
// stamp, when given, gets the state of the file the title came from.
QString ReadEntryTitleAt(int dirfd, const char* path, EntryStamp* stamp = nullptr);

// The main window's picture of the diary. Index i (0 is the newest entry)
// stands for listing position count - 1 - i. Filled by EntryStore::ScanEntries;
// callers read and copy a filled list, never change it.
//
// A scan lists the names only. A title, and the state of its file, is read
// from the file the first time anything asks for it (a card, the preview
// caption, the delete question) and kept until the store learns that the
// file changed, so that a large diary costs no more to show than its visible
// cards.
class EntryList {
  public:
    // The number of listed names; with count 0 the slots keep what the last
    // scan that found entries left in them.
    int Count() const { return count_; }
    // Which state of which store this list was last filled from; lets an
    // unchanged folder cost nothing to rescan.
    std::uint64_t Generation() const { return generation_; }
    const void* FilledBy() const { return filledBy_; }

    // Listing name for EntryList index i, or an empty string when i is not
    // below count.
    QString NameAt(int index) const;
    // yyyy/mm/dd hh:mm from the name at index.
    QString DateAt(int index) const;
    // Line 1 of the entry at index; empty when it cannot be read (see
    // TitleErrorAt).
    QString TitleAt(int index) const;
    // Why the title at index could not be read: in an encrypted diary
    // Locked while its key is not given (the card shows the date only), or
    // what is wrong with the file; None for a plain diary's entries.
    CryptoError TitleErrorAt(int index) const;
    // Whether the entries are an encrypted diary's.
    bool Sealed() const { return sealing_.sealed; }
    // The state of the file when its title was read. Delete removes a file
    // only while it is still in that state.
    EntryStamp StampAt(int index) const;
    // Whether the title at index has been read since the file last changed.
    bool TitleRead(int index) const;
    // Bare names, ascending byte order.
    QStringList Listing() const;
    const EntryListing& Names() const { return listing_; }
    // Whether the entry at index has a sync tool's conflict copy, or is one
    // whose entry is gone: its card and preview carry the mark.
    bool ConflictAt(int index) const;
    // Every conflict copy in the folder, those shown as entries among them.
    const ConflictCopies& Copies() const { return copies_; }

  private:
    friend class EntryCache;
    friend class EntryStore;

    struct Title {
        QString text;
        EntryStamp stamp;
        CryptoError error = CryptoError::None;
    };

    // Takes listing as the folder's content now, in the state generation of
    // owner; titles are read anew. An empty listing leaves the slots as they
    // were.
    void Fill(const EntryListing& listing, const QByteArray& folderPrefix, std::uint64_t generation,
              const void* owner, EntrySealing sealing = {});
    // The same for a listing that changed only where titles were forgotten.
    void Relist(const EntryListing& listing, std::uint64_t generation);
    // Forgets what was read of files that changed.
    void ForgetTitle(std::uint64_t key) { titles_.remove(key); }
    void ForgetTitlesOf(std::uint64_t device, std::uint64_t inode);
    void ForgetTitles() { titles_.clear(); }
    // Listing position of the slot at index, or -1.
    qsizetype SlotPosition(int index) const;
    const Title* ReadTitle(int index) const;

    int count_ = 0;
    std::uint64_t generation_ = 0;
    const void* filledBy_ = nullptr;
    EntryListing listing_;
    ConflictCopies copies_;
    QByteArray folderPrefix_;  // where the files are read, with its trailing "/"
    EntrySealing sealing_;
    mutable QHash<std::uint64_t, Title> titles_;  // by listing key
};
