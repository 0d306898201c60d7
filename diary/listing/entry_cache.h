#pragma once

#include <QByteArray>
#include <cstdint>
#include <vector>

#include "diary/listing/conflict_copy.h"
#include "diary/listing/entry_list.h"
#include "diary/listing/entry_listing.h"
#include "diary/listing/folder_listing.h"
#include "diary/listing/folder_watch.h"
#include "diary/listing/listing_index.h"

// A number no other state of any entry store in this process has had.
std::uint64_t NextEntryGeneration();

// What the diary folder held at the last look, kept up to date through the
// change watch: an unchanged folder costs nothing to scan, and a changed one
// is brought up to date by looking at the changed names only. The cache
// holds the listing (shared with the list it last filled), the entries that
// are links, and the store's hidden temporaries; titles live in the lists,
// read when they are wanted.
//
// Links: the way to a link's target, and the target itself, are watched as
// well (FolderWatch::WatchLink), so a link costs nothing until something on
// its way changes. A link whose way cannot be watched (a network file
// system, no watch to be had) is looked at again at every scan, one stat.
//
// In an encrypted diary (EntryForm::Sealed) every name the cache holds is
// the listed one (NAME.drf); its file is that name + ".gpg".
class EntryCache {
  public:
    explicit EntryCache(EntryForm form = EntryForm::Plain) : form_(form) {}
    EntryForm Form() const { return form_; }
    // Reads the whole folder; the watch must be running already.
    void Rebuild(const QByteArray& folderPath, FolderWatch& watch);
    // Takes the names from a saved index, when the folder still has the
    // stamp it had then (looked at now); false, and nothing taken,
    // otherwise. Links are looked at again, but not watched: until a watch
    // is adopted (AdoptWatch), every scan must Revalidate.
    bool Restore(const QByteArray& folderPath, ListingIndex index);
    // A scan while no watch runs yet, the folder's stamp found unchanged:
    // every link is looked at again, and so is every entry whose title held
    // (the list the cache filled last) has read, by its file's stamp, since
    // a file written in place leaves the folder's stamp as it was. A title
    // whose file changed after recentNs (wall clock) is read again whatever
    // its stamp: a change in the same tick of the file system's clock would
    // leave the stamp as it was. False when the folder cannot be opened.
    bool Revalidate(const QByteArray& folderPath, EntryList* held, const void* owner,
                    std::int64_t recentNs);
    // A watch that started after the names were taken, with the folder's
    // stamp still unchanged since: links are looked at once more (the watch
    // already follows them, but for unwatched the ones it cannot follow),
    // and every list is filled anew, its titles read again.
    void AdoptWatch(const QByteArray& folderPath, std::vector<QByteArray> unwatched);
    const std::vector<QByteArray>& Links() const { return links_; }
    // Applies what the watch reported and looks at the links that need it.
    // held, when the cache holds it, takes the changes; any other list must
    // be filled afterwards. False when the folder must be read whole (it
    // cannot be opened).
    bool Update(const QByteArray& folderPath, FolderWatch& watch, FolderWatch::Changes changes,
                EntryList* held, const void* owner);
    // Whether list holds the state of the cache's last look.
    bool Holds(const EntryList& list, const void* owner) const {
        return valid_ && list.FilledBy() == owner && list.Generation() == generation_;
    }
    // Gives list the cache's state; its titles are read anew (through
    // sealing's key in an encrypted diary).
    void Fill(EntryList& list, const QByteArray& folderPrefix, const void* owner,
              EntrySealing sealing = {}) const;
    // Forgets everything.
    void Clear();

    bool Valid() const { return valid_; }
    // Every entry name in the folder, conflict copies among them.
    const EntryListing& Listing() const;
    // The entries the diary shows: the listing without the conflict copies
    // whose root is listed (SeparateConflictCopies).
    const EntryListing& Shown() const { return shown_; }
    const ConflictCopies& Copies() const { return copies_; }
    const std::vector<QByteArray>& Temporaries() const { return temporaries_; }
    // Entry files of the other form (FolderListing::strays), names on disk;
    // not known for names taken from an index (StraysKnown).
    const std::vector<QByteArray>& Strays() const { return strays_; }
    bool StraysKnown() const { return straysKnown_; }
    // What a listing index keeps, with the given stamp of the folder.
    ListingIndex ToIndex(const FolderStamp& folder) const;

  private:
    struct Look;
    // Why a name is looked at again.
    enum class Why {
        Named,     // an event in the folder named it
        LinkPath,  // something on the way to where the link leads changed
        Recheck,   // a link whose way is not watched, looked at on every scan
    };
    // Looks at the name raw in the folder now and records what changed;
    // watch, when given, follows a link's new way.
    void LookAt(int dirfd, const QByteArray& raw, Why why, FolderWatch* watch,
                const EntryList* held, Look& look);
    void Apply(const Look& look, EntryList* list);
    void Track(const QByteArray& raw, bool isLink, FolderWatch& watch);
    // Takes a new state of listing_: a new generation, and what it shows.
    void NewGeneration();
    // Takes heldCopies_ into listing_, before it is changed or read whole.
    void EnsureWhole() const;
    // The file of a listed name.
    QByteArray DiskName(const QByteArray& listed) const;
    // Records whether the file raw (a name on disk of the other form) is
    // there now.
    void LookAtStray(int dirfd, const QByteArray& raw);

    EntryForm form_ = EntryForm::Plain;
    bool valid_ = false;
    // With heldCopies_, every name in the folder: conflict copies whose root
    // is listed, as a listing index gives them, wait beside the listing
    // until the folder changes or the whole listing is asked for, so that a
    // start with the index takes in no more names for them (ascending).
    mutable EntryListing listing_;
    mutable ConflictCopies heldCopies_;
    EntryListing shown_;
    ConflictCopies copies_;
    std::vector<QByteArray> links_;          // names ending in ".drf" that are links, ascending
    std::vector<QByteArray> volatileLinks_;  // those whose way cannot be watched, ascending
    std::vector<QByteArray> temporaries_;    // ascending
    std::vector<QByteArray> strays_;         // ascending
    bool straysKnown_ = false;
    std::uint64_t generation_ = 0;
};
