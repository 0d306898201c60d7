/*
 * Fills an EntryList from a diary folder and afterwards patches it in place of a full reread.
 * Rebuild reads the whole folder through ReadWholeFolder and remembers the names; Update then
 * looks again at the names it is given, at the linked entries and at names that share a file with
 * them, and Apply merges the differences. When Update gives false the list has not been patched
 * and needs a Rebuild. The names run in ascending byte order, while the dates, titles and stamps
 * run the other way, so position p of n names belongs to slot n - 1 - p.
 */
#include "diary/entry_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <utility>

#include "diary/cp932.h"
#include "diary/entry_file.h"
#include "diary/entry_store.h"
#include "diary/folder_listing.h"
#include "diary/folder_stream.h"
#include "diary/line_reader.h"

QString ReadEntryTitleAt(int dirfd, const char* path, EntryStamp* stamp) {
    // The read is asked to stop at the first line end or the title limit, so a long entry costs no
    // more than a short one.
    const QByteArray head =
        ReadEntryFile(dirfd, path, kTitleReadLimit, ReadUntil::FirstLineEnd, stamp);
    QString title = DecodeCp932(FirstLine(head));
    // Decoding reserves a unit per byte; a list of many titles keeps them
    // no larger than they are.
    if (title.capacity() > title.size())
        title.squeeze();
    return title;
}

// The first number given is 0 + 1 = 1, which leaves 0 for an empty cache. Relaxed order is enough,
// since the numbers need just to differ and guard no other data.
std::uint64_t NextEntryGeneration() {
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

namespace {

// The vector must already be sorted. A value that is there is not added twice, and false says so.
bool InsertSorted(std::vector<QByteArray>& sorted, const QByteArray& value) {
    const auto at = std::lower_bound(sorted.begin(), sorted.end(), value);
    if (at != sorted.end() && *at == value)
        return false;
    sorted.insert(at, value);
    return true;
}

bool EraseSorted(std::vector<QByteArray>& sorted, const QByteArray& value) {
    const auto at = std::lower_bound(sorted.begin(), sorted.end(), value);
    if (at == sorted.end() || *at != value)
        return false;
    sorted.erase(at);
    return true;
}

bool ContainsSorted(const std::vector<QByteArray>& sorted, const QByteArray& value) {
    return std::binary_search(sorted.begin(), sorted.end(), value);
}

}  // namespace

FolderNames ReadWholeFolder(const QByteArray& folderPath, EntryList& list, const void* owner) {
    FolderListing listing = ListFolder(folderPath);
    const qsizetype count = listing.names.size();
    list.listing = std::move(listing.names);
    list.count = int(count);
    list.generation = NextEntryGeneration();
    list.filledBy = owner;
    // For an empty folder the arrays keep their old contents, so readers must go by count and not
    // by the array sizes.
    if (count > 0) {
        list.entryDates.resize(size_t(count));
        list.entryTitles.resize(size_t(count));
        list.entryStamps.resize(size_t(count));
        for (qsizetype i = 0; i < count; ++i) {
            // With 3 names, slot 0 takes position 2, the last name, and slot 2 takes position 0.
            const qsizetype position = count - 1 - i;
            list.entryDates[size_t(i)] = EntryStore::EntryDisplayDate(list.listing.at(position));
            list.entryTitles[size_t(i)] = ReadEntryTitleAt(listing.dir.get(), listing.Raw(position),
                                                           &list.entryStamps[size_t(i)]);
        }
    }
    return FolderNames{std::move(listing.rawByName), std::move(listing.links)};
}

void EntryCache::Clear() {
    valid_ = false;
    names_ = QStringList();
    rawByName_ = QHash<QString, QByteArray>();
    links_ = std::vector<QByteArray>();
    // NextEntryGeneration starts at 1, so this matches no list it has numbered.
    generation_ = 0;
}

void EntryCache::Rebuild(const QByteArray& folderPath, EntryList& list, const void* owner) {
    Clear();
    FolderNames names = ReadWholeFolder(folderPath, list, owner);
    names_ = list.listing;
    rawByName_ = std::move(names.rawByName);
    links_ = std::move(names.links);
    generation_ = list.generation;
    // Set last, so the cache does not count as valid while the folder is still being read.
    valid_ = true;
}

// The folder's own bytes come first where they were kept; for the other names encoding gives them
// back.
QByteArray EntryCache::RawOf(qsizetype position) const {
    const QString& name = names_.at(position);
    if (!rawByName_.isEmpty()) {
        const auto raw = rawByName_.constFind(name);
        if (raw != rawByName_.cend())
            return *raw;
    }
    return QFile::encodeName(name);
}

// The first position whose raw name is not below raw, or names_.size() when all are. Raw bytes
// must be compared, as QString order differs: U+1F600 sorts before U+FF5E by UTF-16 unit (D83D <
// FF5E) but after it by UTF-8 byte (F0 > EF).
qsizetype EntryCache::LowerBound(const QByteArray& raw) const {
    qsizetype low = 0;
    qsizetype high = names_.size();
    while (low < high) {
        const qsizetype mid = low + (high - low) / 2;
        if (RawOf(mid) < raw) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return low;
}

EntryCache::Look EntryCache::Evaluate(int dirfd, const QByteArray& raw, const EntryList& list,
                                      Change& change) const {
    Look look;
    change.raw = raw;
    struct stat st {};
    // The first look does not follow a link, so it can tell one; for a link the second replaces st
    // with the target's state. A missing name, a folder or a link that leads nowhere leaves
    // present false.
    if (fstatat(dirfd, raw.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        look.isLink = S_ISLNK(st.st_mode);
        const bool regular =
            S_ISREG(st.st_mode) ||
            (look.isLink && fstatat(dirfd, raw.constData(), &st, 0) == 0 && S_ISREG(st.st_mode));
        if (regular) {
            change.present = true;
            change.title = ReadEntryTitleAt(dirfd, raw.constData(), &change.stamp);
            look.shared = st.st_nlink > 1;
        }
    }
    const qsizetype at = LowerBound(raw);
    look.listed = at < names_.size() && RawOf(at) == raw;
    change.listed = look.listed;
    if (!look.listed) {
        // A name neither listed nor present, such as a file made and removed again before this
        // look, is no change.
        look.changed = change.present;
        return look;
    }
    // A file rewritten, replaced or touched keeps its place with a new state
    // (delete goes by it) even when the title reads the same.
    const size_t slot = size_t(names_.size() - 1 - at);
    look.before = list.entryStamps[slot];
    look.changed = !change.present || list.entryTitles[slot] != change.title ||
                   list.entryStamps[slot] != change.stamp;
    return look;
}

bool EntryCache::Update(const QByteArray& folderPath, std::vector<QByteArray> names,
                        EntryList& list, const void* owner) {
    const size_t count = size_t(names_.size());
    // The arrays may be longer than the names, since an emptied folder leaves them as they were,
    // but they must not be shorter.
    if (!Holds(list, owner) || list.listing.size() != names_.size() ||
        list.entryDates.size() < count || list.entryTitles.size() < count ||
        list.entryStamps.size() < count) {
        return false;
    }
    // ContainsSorted below needs the names sorted, and Apply needs one change at most for a name.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const QByteArray& raw) { return !HasEntryExtension(raw); }),
                names.end());
    if (names.empty() && links_.empty())
        return true;

    const UniqueFd dir = OpenFolder(folderPath);
    if (!dir.valid())
        return false;

    std::vector<Change> changes;
    // Worked on as a copy, so that a return of false leaves links_ as it was.
    std::vector<QByteArray> links = links_;
    // Files that other listed names may lead to as well (hard links).
    std::vector<FileId> files;
    auto look = [&](const QByteArray& raw) {
        Change change;
        change.name = PlainListedName(raw);
        // A name that is not valid UTF-8, or one that a listed name of
        // such a file stands for, is listed by how it compares with all
        // the other names.
        if (change.name.isNull() || rawByName_.contains(change.name))
            return false;
        const Look seen = Evaluate(dir.get(), raw, list, change);
        // A link whose target is gone stays in the set, so its entry can come back when the target
        // does.
        if (seen.isLink) {
            InsertSorted(links, raw);
        } else {
            EraseSorted(links, raw);
        }
        // Both the file the name led to before and the one it leads to now matter. When one of two
        // hard links is removed, the old stamp is what finds the other.
        if (seen.listed && seen.before.valid())
            files.push_back(FileId{seen.before.device, seen.before.inode});
        if (seen.shared)
            files.push_back(FileId{change.stamp.device, change.stamp.inode});
        if (seen.changed)
            changes.push_back(std::move(change));
        return true;
    };
    for (const QByteArray& raw : names) {
        if (!look(raw))
            return false;
    }
    // A link's target may change without any event in this folder: every
    // linked entry is looked at again.
    for (const QByteArray& raw : links_) {
        // The loop runs over links_, not links, because look inserts into and erases from links.
        if (!ContainsSorted(names, raw) && !look(raw))
            return false;
    }
    // A link made, removed or written under one name changes the file's
    // state (and maybe its title) under its other names too, and the event
    // names only the one.
    if (!files.empty()) {
        std::sort(files.begin(), files.end());
        // Gathered first and looked at afterwards: look appends to files, which must stay sorted
        // for the binary search.
        std::vector<QByteArray> others;
        for (size_t position = 0; position < count; ++position) {
            const EntryStamp& stamp = list.entryStamps[count - 1 - position];
            if (!std::binary_search(files.begin(), files.end(), FileId{stamp.device, stamp.inode}))
                continue;
            QByteArray raw = RawOf(qsizetype(position));
            if (!ContainsSorted(names, raw) && !ContainsSorted(links_, raw))
                others.push_back(std::move(raw));
        }
        for (const QByteArray& raw : others) {
            if (!look(raw))
                return false;
        }
    }
    // Every look has succeeded by here, so from this point the cache and the list may change.
    links_ = std::move(links);
    // Without a change the list keeps its generation. Apply still needs the old names_, so they
    // are replaced after it.
    if (!changes.empty()) {
        Apply(changes, list);
        names_ = list.listing;
        generation_ = NextEntryGeneration();
        list.generation = generation_;
    }
    return true;
}

// Merges the sorted changes into the old rows in one pass. From a, c, d with b new and c gone: a
// is kept, b added, c skipped and d kept, giving a, b, d. The changes must have distinct names,
// and the list must still match names_.
void EntryCache::Apply(std::vector<Change>& changes, EntryList& list) const {
    std::sort(changes.begin(), changes.end(),
              [](const Change& a, const Change& b) { return a.raw < b.raw; });
    const qsizetype count = names_.size();
    qsizetype after = count;
    // With 10 names, one added and two removed, after is 10 + 1 - 2 = 9; a rewritten entry adds
    // nothing.
    for (const Change& change : changes)
        after += qsizetype(change.present && !change.listed) -
                 qsizetype(!change.present && change.listed);
    if (after == 0) {
        // An empty folder leaves the arrays as they were.
        list.listing = QStringList();
        list.count = 0;
        return;
    }

    auto slot = [count](qsizetype position) { return size_t(count - 1 - position); };
    QStringList names;
    std::vector<QString> dates;  // oldest first while they are put together
    std::vector<QString> titles;
    std::vector<EntryStamp> stamps;
    names.reserve(after);
    dates.reserve(size_t(after));
    titles.reserve(size_t(after));
    stamps.reserve(size_t(after));
    qsizetype next = 0;
    // Moves the untouched old rows before end into the new arrays. next is the first old row not
    // yet dealt with, so no row is moved from twice.
    auto keepUpTo = [&](qsizetype end) {
        for (; next < end; ++next) {
            names.append(names_.at(next));
            dates.push_back(std::move(list.entryDates[slot(next)]));
            titles.push_back(std::move(list.entryTitles[slot(next)]));
            stamps.push_back(list.entryStamps[slot(next)]);
        }
    };
    for (Change& change : changes) {
        keepUpTo(std::max(next, LowerBound(change.raw)));
        QString date;
        // keepUpTo has stopped right at the entry's old row. Its date goes by the name and is used
        // again; stepping past the row drops the old title and stamp.
        if (change.listed) {
            date = std::move(list.entryDates[slot(next)]);
            ++next;
        }
        if (!change.present)
            continue;
        names.append(change.name);
        dates.push_back(date.isNull() ? EntryStore::EntryDisplayDate(change.name)
                                      : std::move(date));
        titles.push_back(std::move(change.title));
        stamps.push_back(change.stamp);
    }
    keepUpTo(count);
    // The rows were put together in the order of the names, and the list wants these three the
    // other way round.
    std::reverse(dates.begin(), dates.end());
    std::reverse(titles.begin(), titles.end());
    std::reverse(stamps.begin(), stamps.end());
    list.listing = std::move(names);
    list.count = int(after);
    list.entryDates = std::move(dates);
    list.entryTitles = std::move(titles);
    list.entryStamps = std::move(stamps);
}
