/*
 * Keeps an entry folder's names in memory and brings them up to date by looking again only at
 * names that may have changed. Rebuild or Restore must succeed first; until then Update and
 * Revalidate return false. Those two gather what they find in a Look, and Apply turns it into a
 * new generation and passes it to the caller's list. listing_ and heldCopies_ together hold the
 * names, while shown_ and copies_ are derived from them, so NewGeneration has to follow a change
 * to the names.
 */
#include "diary/listing/entry_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <algorithm>
#include <atomic>
#include <iterator>
#include <utility>

#include "diary/files/file_stamp.h"
#include "diary/files/folder_stream.h"
#include "diary/files/unique_fd.h"
#include "diary/listing/folder_listing.h"
#include "diary/listing/link_trace.h"

std::uint64_t NextEntryGeneration() {
    static std::atomic<std::uint64_t> last{0};
    // fetch_add returns the old value, so the first generation is 1 and 0 is left for a cleared
    // cache. The counter is shared by all caches in the process. Relaxed order is enough because
    // only the number itself has to be unique.
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

namespace {

// This and the two helpers below use binary search, so the vector must already be sorted. The
// result tells whether the vector changed; a duplicate is not added.
bool InsertSorted(std::vector<QByteArray>& sorted, const QByteArray& value) {
    const auto at = std::lower_bound(sorted.begin(), sorted.end(), value);
    if (at != sorted.end() && *at == value) {
        return false;
    }
    sorted.insert(at, value);
    return true;
}

bool EraseSorted(std::vector<QByteArray>& sorted, const QByteArray& value) {
    const auto at = std::lower_bound(sorted.begin(), sorted.end(), value);
    if (at == sorted.end() || *at != value) {
        return false;
    }
    sorted.erase(at);
    return true;
}

bool ContainsSorted(const std::vector<QByteArray>& sorted, const QByteArray& value) {
    return std::binary_search(sorted.begin(), sorted.end(), value);
}

void SortUnique(std::vector<QByteArray>& names) {
    std::sort(names.begin(), names.end());
    // std::unique removes only neighbours that are equal, so the sort has to come first.
    names.erase(std::unique(names.begin(), names.end()), names.end());
}

}  // namespace

// What one pass over the changed names found. It is collected first and applied once, so many
// changes in a pass make one new generation.
struct EntryCache::Look {
    bool changed = false;
    // Outweighs the two lists below: when it is set, Apply drops all titles and does not read
    // them.
    bool forgetAll = false;
    std::vector<std::uint64_t> forget;  // keys whose titles are out of date
    // A file with several hard links is listed under several names; its device and inode reach the
    // titles under the other names.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> files;  // device, inode
};

// links_ and volatileLinks_ hold listed names, which need this before they are looked up on disk.
// temporaries_ and strays_ hold disk names as they are.
QByteArray EntryCache::DiskName(const QByteArray& listed) const {
    return form_ == EntryForm::Sealed ? listed + kSealedSuffix : listed;
}

void EntryCache::Clear() {
    valid_ = false;
    listing_ = EntryListing();
    heldCopies_ = ConflictCopies();
    shown_ = EntryListing();
    copies_ = ConflictCopies();
    links_.clear();
    volatileLinks_.clear();
    temporaries_.clear();
    strays_.clear();
    // While this is false, Update passes over strays, because there is no full set to keep up to
    // date. Of the ways to load the cache, only Rebuild sets it.
    straysKnown_ = false;
    generation_ = 0;
}

void EntryCache::NewGeneration() {
    generation_ = NextEntryGeneration();
    // listing_ lacks the held copies at this point, so what is separated here are the other
    // copies, such as those whose root is gone.
    SeparatedListing separated = SeparateConflictCopies(listing_);
    shown_ = std::move(separated.shown);
    if (heldCopies_.IsEmpty()) {
        copies_ = std::move(separated.copies);
        return;
    }
    // The held copies' roots are listed: they are marks, never entries.
    if (separated.copies.IsEmpty()) {
        copies_ = heldCopies_;
        return;
    }
    const QList<QByteArray> listed = separated.copies.All();
    const QList<QByteArray> held = heldCopies_.All();
    QList<QByteArray> copies;
    copies.reserve(listed.size() + held.size());
    // Both lists ascend, and merging keeps that order, which the binary search in ConflictCopies
    // depends on.
    std::merge(listed.cbegin(), listed.cend(), held.cbegin(), held.cend(),
               std::back_inserter(copies));
    copies_ = ConflictCopies(copies);
}

void EntryCache::EnsureWhole() const {
    if (!heldCopies_.IsEmpty()) {
        // The exchange empties heldCopies_, so a second call does nothing. The names only move
        // from one holder to the other, and shown_, copies_ and the generation are left as they
        // are.
        const QList<QByteArray> held = std::exchange(heldCopies_, {}).All();
        listing_ = listing_.WithOthers(std::vector<QByteArray>(held.cbegin(), held.cend()));
    }
}

const EntryListing& EntryCache::Listing() const {
    EnsureWhole();
    return listing_;
}

void EntryCache::Track(const QByteArray& raw, bool isLink, FolderWatch& watch) {
    if (!isLink) {
        EraseSorted(links_, raw);
        EraseSorted(volatileLinks_, raw);
        return;
    }
    InsertSorted(links_, raw);
    // A link the watch cannot follow gives no events when its target changes. It goes into
    // volatileLinks_, which Update looks at on every call.
    if (watch.WatchLink(raw, TraceLink(watch.CanonicalFolder(), DiskName(raw)))) {
        EraseSorted(volatileLinks_, raw);
    } else {
        InsertSorted(volatileLinks_, raw);
    }
}

void EntryCache::Rebuild(const QByteArray& folderPath, FolderWatch& watch) {
    Clear();
    FolderListing listing = ListFolder(folderPath, form_);
    listing_ = std::move(listing.names);
    temporaries_ = std::move(listing.temporaries);
    strays_ = std::move(listing.strays);
    straysKnown_ = true;
    for (const QByteArray& raw : listing.links) {
        Track(raw, true, watch);
    }
    NewGeneration();
    // Set last, when the names, the links and the derived lists are all in place.
    valid_ = true;
}

bool EntryCache::Restore(const QByteArray& folderPath, ListingIndex index) {
    const FolderStamp now = StampFolder(folderPath);
    // The index is used only when the folder's stamp equals the one saved with it. This test and
    // the opening of the folder come before Clear, so a refused index leaves the cache as it was.
    if (!now.valid || !(now == index.folder)) {
        return false;
    }
    const UniqueFd dir(open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.Valid()) {
        return false;
    }
    Clear();
    listing_ = std::move(index.names);
    heldCopies_ = std::move(index.copies);
    temporaries_ = std::move(index.temporaries);
    // The loop below changes only listing_, so a link kept among the held copies would be out of
    // its reach.
    if (std::any_of(index.links.cbegin(), index.links.cend(),
                    [this](const QByteArray& raw) { return heldCopies_.Contains(raw); })) {
        EnsureWhole();  // a copy that is a link is looked at like any link
    }
    // The folder's names are as they were; where its links lead may not be.
    for (const QByteArray& raw : index.links) {
        // A link that led nowhere may lead to a file by now, or the other way round, so the name
        // is inserted or erased by what is found.
        const EntryKind kind = KindOfName(dir.Get(), DiskName(raw).constData());
        if (kind == EntryKind::Entry || kind == EntryKind::LinkToEntry) {
            listing_.Insert(raw);
        } else {
            listing_.Erase(raw);
        }
        if (kind == EntryKind::LinkToEntry || kind == EntryKind::OtherLink) {
            InsertSorted(links_, raw);
        }
    }
    // No watch has been given yet, so every link counts as unwatched until AdoptWatch says which
    // ones are.
    volatileLinks_ = links_;
    NewGeneration();
    valid_ = true;
    return true;
}

// Looks again at the links and at the files whose titles the list holds. It does not read the
// folder, so a new plain name is not found here.
bool EntryCache::Revalidate(const QByteArray& folderPath, EntryList* held, const void* owner,
                            std::int64_t recentNs) {
    if (!valid_) {
        return false;
    }
    // A list that does not pass Holds for this owner gets no changes, but the cache itself is
    // still brought up to date.
    EntryList* list = held && Holds(*held, owner) ? held : nullptr;
    const UniqueFd dir(open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.Valid()) {
        return false;
    }
    Look look;
    for (const QByteArray& raw : links_) {
        // Without a watch LookAt does not call Track, so links_ stays unchanged while this loop
        // walks it.
        LookAt(dir.Get(), raw, Why::Recheck, nullptr, list, look);
    }
    // A file written in place leaves the folder's stamp as it was.
    if (list && !listing_.IsEmpty()) {
        for (auto it = list->titles_.cbegin(); it != list->titles_.cend(); ++it) {
            const QByteArray raw = listing_.RawOfKey(it.key());
            struct stat st {};
            // The flag 0 follows links, so the stamp compared is the target's. A title is dropped
            // even with an equal stamp when either time is later than recentNs, as a second write
            // close to the first can leave the same times. With times 900 and 1200 and a limit of
            // 1000, 1200 decides and the title goes.
            if (raw.isEmpty() || fstatat(dir.Get(), DiskName(raw).constData(), &st, 0) != 0 ||
                !S_ISREG(st.st_mode) || StampOf(st) != it->stamp ||
                std::max(it->stamp.mtimeNs, it->stamp.ctimeNs) > recentNs) {
                look.changed = true;
                look.forget.push_back(it.key());
            }
        }
    }
    Apply(look, list);
    return true;
}

void EntryCache::AdoptWatch(const QByteArray& folderPath, std::vector<QByteArray> unwatched) {
    // volatileLinks_ is searched by halves later, so the names are put in order whatever order
    // they came in.
    std::sort(unwatched.begin(), unwatched.end());
    volatileLinks_ = std::move(unwatched);
    const UniqueFd dir(open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Valid()) {
        // No list is given here, so the findings in look are dropped. What LookAt changes in
        // listing_ reaches shown_ through NewGeneration, which runs even when nothing changed.
        Look look;
        const std::vector<QByteArray> links = links_;
        for (const QByteArray& raw : links) {
            LookAt(dir.Get(), raw, Why::LinkPath, nullptr, nullptr, look);
        }
    }
    NewGeneration();
}

void EntryCache::LookAt(int dirfd, const QByteArray& raw, Why why, FolderWatch* watch,
                        const EntryList* held, Look& look) {
    // Without this, a held copy would not be found in listing_ and would be taken for a new name.
    EnsureWhole();
    const QByteArray disk = DiskName(raw);
    struct stat st {};
    const bool exists = fstatat(dirfd, disk.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    const bool isLink = exists && S_ISLNK(st.st_mode);
    bool regular = exists && S_ISREG(st.st_mode);
    if (isLink) {
        // From here st describes the link's target, so the stamp and the link count below are
        // those of the file itself. A link that leads nowhere leaves regular false.
        regular = fstatat(dirfd, disk.constData(), &st, 0) == 0 && S_ISREG(st.st_mode);
    }
    if (watch) {
        Track(raw, isLink, *watch);
    }

    const qsizetype position = listing_.Find(raw);
    const bool listed = position >= 0;
    const std::uint64_t key = listed ? listing_.KeyAt(position) : 0;
    const EntryList::Title* read = nullptr;
    if (listed && held) {
        const auto title = held->titles_.constFind(key);
        if (title != held->titles_.cend()) {
            read = &*title;
        }
    }
    // An event says the file changed in some way (written, touched, replaced);
    // a link looked at again has changed only if its file's state differs.
    const bool fileChanged =
        listed && (why != Why::Recheck || (read && (!regular || read->stamp != StampOf(st))));
    // On a recheck a link whose title was not read does not count as changed here; if its file is
    // gone, the last branch still erases it.
    if (fileChanged) {
        look.changed = true;
        look.forget.push_back(key);
        // Other names of the same file in the folder have a new state too.
        if (read) {
            // This is the file as it was when read, and the one added below is the file there now.
            // After a replacement the inodes differ, say 10 and 20, and titles of both may be out
            // of date.
            look.files.emplace_back(read->stamp.device, read->stamp.inode);
        }
        if (regular && st.st_nlink > 1) {
            look.files.emplace_back(std::uint64_t(st.st_dev), std::uint64_t(st.st_ino));
        }
        // A name gone whose file was never read: which other names it had is
        // not known.
        if (!regular && !read) {
            look.forgetAll = true;
        }
    } else if (!listed && regular && st.st_nlink > 1) {
        // Adding a hard link changes the file's ctime, so a title read under another of its names
        // no longer has a matching stamp.
        look.files.emplace_back(std::uint64_t(st.st_dev), std::uint64_t(st.st_ino));
    }

    if (regular && !listed) {
        listing_.Insert(raw);
        look.changed = true;
        // A name of the program's own form keeps its key from before.
        look.forget.push_back(listing_.KeyAt(listing_.Find(raw)));
    } else if (!regular && listed) {
        listing_.Erase(raw);
        look.changed = true;
    }
}

bool EntryCache::Update(const QByteArray& folderPath, FolderWatch& watch,
                        FolderWatch::Changes changes, EntryList* held, const void* owner) {
    if (!valid_) {
        return false;
    }
    EntryList* list = held && Holds(*held, owner) ? held : nullptr;
    SortUnique(changes.links);
    // Links that are not watched need a look even when no event came, so they keep the call from
    // ending here.
    if (changes.names.empty() && changes.links.empty() && volatileLinks_.empty()) {
        return true;
    }

    const UniqueFd dir = OpenFolder(folderPath);
    if (!dir.Valid()) {
        return false;
    }
    // The events name files on disk; the entries among them are looked at
    // under their listed names.
    std::vector<QByteArray> named;
    named.reserve(changes.names.size());
    for (const QByteArray& raw : changes.names) {
        if (IsOwnTemporaryName(raw)) {
            struct stat st {};
            // An event does not tell here whether the file came or went, so the disk is asked.
            if (fstatat(dir.Get(), raw.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
                InsertSorted(temporaries_, raw);
            } else {
                EraseSorted(temporaries_, raw);
            }
            continue;
        }
        QByteArray listed = ListedEntryName(raw, form_);
        if (!listed.isEmpty()) {
            named.push_back(std::move(listed));
        } else if (straysKnown_) {
            LookAtStray(dir.Get(), raw);
        }
    }
    SortUnique(named);
    // From here on changes.names holds listed names in place of disk names, sorted for the
    // searches below.
    changes.names = std::move(named);
    Look look;
    // The three loops go from the strongest reason to the weakest, and the later ones skip names
    // already handled, so that each name is looked at once.
    for (const QByteArray& raw : changes.names) {
        LookAt(dir.Get(), raw, Why::Named, &watch, list, look);
    }
    for (const QByteArray& raw : changes.links) {
        if (!ContainsSorted(changes.names, raw)) {
            LookAt(dir.Get(), raw, Why::LinkPath, &watch, list, look);
        }
    }
    // Track may have changed volatileLinks_ in the loops above, so the set is taken only now.
    const std::vector<QByteArray> recheck = volatileLinks_;
    for (const QByteArray& raw : recheck) {
        if (!ContainsSorted(changes.names, raw) && !ContainsSorted(changes.links, raw)) {
            LookAt(dir.Get(), raw, Why::Recheck, nullptr, list, look);
        }
    }
    Apply(look, list);
    return true;
}

void EntryCache::LookAtStray(int dirfd, const QByteArray& raw) {
    // A stray is a file of the form this cache does not list: a plain entry in a sealed folder, or
    // a sealed one in a plain folder. Changes to strays do not make a new generation.
    const bool ofOtherForm = form_ == EntryForm::Sealed
                                 ? HasEntryExtension(raw)
                                 : !ListedEntryName(raw, EntryForm::Sealed).isEmpty();
    if (!ofOtherForm) {
        return;
    }
    if (KindOfName(dirfd, raw.constData()) == EntryKind::Entry) {
        InsertSorted(strays_, raw);
    } else {
        EraseSorted(strays_, raw);
    }
}

void EntryCache::Apply(const Look& look, EntryList* list) {
    if (!look.changed) {
        return;
    }
    // Has to come first: the list below is given shown_, copies_ and the generation made here.
    NewGeneration();
    // A folder left empty keeps what the slots held.
    if (list && !shown_.IsEmpty()) {
        if (look.forgetAll) {
            list->ForgetTitles();
        } else {
            for (const std::uint64_t key : look.forget) {
                list->ForgetTitle(key);
            }
            for (const auto& [device, inode] : look.files) {
                list->ForgetTitlesOf(device, inode);
            }
        }
    }
    if (list) {
        list->Relist(shown_, generation_);
        list->copies_ = copies_;
    }
}

void EntryCache::Fill(EntryList& list, const QByteArray& folderPrefix, const void* owner,
                      EntrySealing sealing) const {
    list.Fill(shown_, folderPrefix, generation_, owner, std::move(sealing));
    list.copies_ = copies_;
}

ListingIndex EntryCache::ToIndex(const FolderStamp& folder) const {
    ListingIndex index;
    index.folder = folder;
    index.links = links_;
    index.temporaries = temporaries_;
    // Held copies are already apart from listing_, so the split can be written as it stands.
    if (!heldCopies_.IsEmpty()) {
        index.names = listing_;
        index.copies = heldCopies_;
        return index;
    }
    // The copies whose root is listed are the ones not shown.
    index.names = shown_;
    QList<QByteArray> hidden;
    for (qsizetype i = 0; i < copies_.Size(); ++i) {
        // copies_ also holds copies shown as entries, and those are in index.names already.
        // Writing them here too would make NewGeneration merge them in twice after a Restore.
        if (shown_.Find(copies_.At(i)) < 0) {
            hidden.append(copies_.At(i).toByteArray());
        }
    }
    index.copies = ConflictCopies(hidden);
    return index;
}
