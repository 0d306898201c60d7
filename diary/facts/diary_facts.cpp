/*
 * Finds the character count and tags of each listed entry, taking them from a cache file when the
 * entry's file still has the stamp it was counted under and reading the file otherwise.
 * GatherFacts loads the cache into KeptFacts, then lets helpers and the calling thread take blocks
 * of entries from an atomic counter and write each result into its own slot. Once all helpers are
 * joined, the calling thread alone decides whether SaveFacts writes the cache anew. SaveFacts and
 * KeptFacts::Load must agree on every field's order and width. Sealed diaries bypass the cache in
 * both directions.
 */
#include "diary/facts/diary_facts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "diary/files/clock.h"
#include "diary/files/entry_file.h"
#include "diary/files/folder_stream.h"
#include "diary/files/safe_write.h"
#include "diary/files/unique_fd.h"
#include "diary/listing/listing_index.h"
#include "diary/store/entry_store.h"

namespace {

constexpr char kMagic[8] = {'P', 'L', 'K', 'F', 'A', 'C', 'T', '1'};
// Numbers are stored in the machine's own byte order. Read under the other order this one would be
// 0x04030201, and Load refuses the file.
constexpr std::uint32_t kByteOrder = 0x01020304;
// Raise this when the record layout changes: an older file has a valid checksum and would
// otherwise be read by the wrong layout.
constexpr std::uint32_t kVersion = 1;
constexpr qint64 kMaxCacheBytes = qint64(1) << 30;
constexpr QByteArrayView kTempPrefix = ".penlark-facts-";
// A file changed this recently may change again within the same tick of
// the file system's clock, its state unchanged: it is not kept.
constexpr std::int64_t kSettleNs = 2'000'000'000;
// Entries are shared out to the helpers in blocks of this many.
constexpr qsizetype kBlock = 256;

// Takes eight bytes at a time and the rest singly: 20 bytes make two words and four single steps.
// Changing it makes Load refuse the caches already written, which only costs reading the entries
// again.
std::uint64_t Checksum(const char* data, qsizetype size) {
    std::uint64_t h = 0xCBF29CE484222325ULL ^ std::uint64_t(size);
    qsizetype at = 0;
    for (; at + 8 <= size; at += 8) {
        std::uint64_t word;
        // Copied, because data + at need not be aligned for a 64-bit read.
        std::memcpy(&word, data + at, 8);
        h = ((h ^ word) << 27 | (h ^ word) >> 37) * 0x9E3779B97F4A7C15ULL;
    }
    for (; at < size; ++at) {
        h = (h ^ uchar(data[at])) * 0x100000001B3ULL;
    }
    return h ^ (h >> 29);
}

// The type of value sets how many bytes go into the file, so it must be the type Load asks Get for
// at the same place.
template <typename T>
void Put(QByteArray& out, T value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// One entry as the cache keeps it; the texts lie in the loaded file.
struct Kept {
    std::string_view name;  // the file's name on disk
    EntryStamp stamp;
    quint32 characters = 0;
    std::string_view tags;  // UTF-8, the folded tags between line feeds
};

// The cache file, read whole and checked; nothing when it is missing,
// damaged or made for another diary folder.
class KeptFacts {
  public:
    KeptFacts(const QByteArray& file, const QByteArray& folder) {
        if (!file.isEmpty() && Load(file, folder)) {
            return;
        }
        // Load may have added records before it met the damage; none of them may be used.
        kept_.clear();
    }
    qsizetype Size() const { return qsizetype(kept_.size()); }
    // The entry kept under name. Names are mostly asked for in the order they
    // are kept in: *next, where the last one found was, is tried first.
    const Kept* Find(std::string_view name, size_t* next) const {
        // With a, b and c kept and asked for in that order, *next goes 0, 1, 2, 3 and no search is
        // made. Only the caller's *next changes here, so helpers can share this object without a
        // lock.
        if (*next < kept_.size() && kept_[*next].name == name) {
            return &kept_[(*next)++];
        }
        const auto at =
            std::lower_bound(kept_.begin(), kept_.end(), name,
                             [](const Kept& k, std::string_view n) { return k.name < n; });
        // A miss leaves *next alone, so a new file in the folder does not spoil the quick hit for
        // the name after it.
        if (at == kept_.end() || at->name != name) {
            return nullptr;
        }
        *next = size_t(at - kept_.begin()) + 1;
        return &*at;
    }

  private:
    bool Load(const QByteArray& file, const QByteArray& folder) {
        // O_NONBLOCK keeps the open from waiting on a pipe of that name; the check for a regular
        // file then turns it away.
        const UniqueFd fd(open(file.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
        struct stat st {};
        // The lower limit of 16 bytes, magic and checksum, keeps body below from going negative;
        // the upper one is checked before memory is taken.
        if (!fd.Valid() || fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_size > kMaxCacheBytes || st.st_size < qint64(sizeof kMagic) + 8) {
            return false;
        }
        data_.resize(qsizetype(st.st_size));
        qsizetype got = 0;
        while (got < data_.size()) {
            const ssize_t n = read(fd.Get(), data_.data() + got, size_t(data_.size() - got));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // An end of file here means the file shrank after fstat.
            if (n <= 0) {
                return false;
            }
            got += n;
        }
        const qsizetype body = data_.size() - 8;
        // The file's last 8 bytes, taken one by one: the sanitizers' build
        // cannot see that the array holds them.
        std::uint64_t check = 0;
        for (qsizetype i = 7; i >= 0; --i) {
            check = check << 8 | std::uint8_t(data_.at(body + i));
        }
        // Checked before anything is parsed; it covers all bytes but its own eight.
        if (check != Checksum(data_.constData(), body)) {
            return false;
        }
        at_ = 0;
        end_ = body;
        // The reads run left to right, in the order SaveFacts wrote them. A Get past the end gives
        // 0, which matches neither constant.
        if (!Bytes(sizeof kMagic, kMagic) || Get<std::uint32_t>() != kByteOrder ||
            Get<std::uint32_t>() != kVersion) {
            return false;
        }
        const auto folderSize = Get<std::uint32_t>();
        const std::string_view kept = View(folderSize);
        // ok_ is tested first, since a failed View is empty and would equal an empty folder name.
        if (!ok_ || kept != std::string_view(folder.constData(), size_t(folder.size()))) {
            return false;
        }
        const auto count = Get<std::uint64_t>();
        // A record takes at least 48 bytes: 2 for the name's length, 40 for the stamp, 4 for the
        // characters and 2 for the tags' length. Dividing by 40 refuses no sound file, yet bounds
        // the reserve below by the file's size.
        if (!ok_ || count > std::uint64_t(end_ - at_) / 40) {
            return false;
        }
        kept_.reserve(size_t(count));
        for (std::uint64_t i = 0; i < count && ok_; ++i) {
            Kept k;
            k.name = View(Get<std::uint16_t>());
            k.stamp.device = Get<std::uint64_t>();
            k.stamp.inode = Get<std::uint64_t>();
            k.stamp.size = Get<std::int64_t>();
            k.stamp.mtimeNs = Get<std::int64_t>();
            k.stamp.ctimeNs = Get<std::int64_t>();
            k.characters = Get<std::uint32_t>();
            k.tags = View(Get<std::uint16_t>());
            // Find's binary search needs strictly ascending names, so an empty, repeated or
            // misplaced one condemns the whole file.
            if (k.name.empty() || (!kept_.empty() && !(kept_.back().name < k.name))) {
                ok_ = false;
            }
            kept_.push_back(k);
        }
        // Bytes left over after the last record also count as damage.
        return ok_ && at_ == end_;
    }
    // After the first failure ok_ stays false and each further Get gives zero without moving, so a
    // caller can read several fields and test ok_ once.
    template <typename T>
    T Get() {
        T value{};
        if (ok_ && end_ - at_ >= qsizetype(sizeof value)) {
            std::memcpy(&value, data_.constData() + at_, sizeof value);
            at_ += qsizetype(sizeof value);
        } else {
            ok_ = false;
        }
        return value;
    }
    std::string_view View(qsizetype n) {
        // Compared by subtraction, so that a huge n from the file cannot overflow at_ + n.
        if (!ok_ || end_ - at_ < n) {
            ok_ = false;
            return {};
        }
        const std::string_view view(data_.constData() + at_, size_t(n));
        at_ += n;
        return view;
    }
    bool Bytes(qsizetype n, const char* expected) {
        const std::string_view view = View(n);
        return ok_ && std::memcmp(view.data(), expected, size_t(n)) == 0;
    }

    // Every name and tags view in kept_ points into these bytes: they must not change or go away
    // while a Kept is in use.
    QByteArray data_;
    qsizetype at_ = 0;
    qsizetype end_ = 0;
    bool ok_ = true;
    std::vector<Kept> kept_;
};

QStringList TagsOf(std::string_view kept) {
    // Splitting an empty string would give one empty tag instead of none.
    if (kept.empty()) {
        return {};
    }
    return QString::fromUtf8(kept.data(), qsizetype(kept.size())).split(u'\n');
}

QByteArray TagBytes(const QStringList& tags) {
    return tags.join(u'\n').toUtf8();
}

// The name on disk of source's entry at i.
QByteArray FileNameOf(const SearchSource& source, qsizetype i) {
    const QString& name = source.names.at(i);
    const auto raw = source.rawByName.constFind(name);
    return raw == source.rawByName.cend() ? QFile::encodeName(name) : raw.value();
}

// The name on disk of a plain ASCII name, in buffer, without allocating;
// empty for any other.
std::string_view AsciiName(const QString& name, char (&buffer)[256]) {
    // At most 255 characters fit, as the ending zero needs a place too.
    if (name.size() >= qsizetype(sizeof buffer)) {
        return {};
    }
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        if (c == 0 || c >= 0x80) {
            return {};
        }
        buffer[i] = char(c);
    }
    // Callers pass on only the pointer, without the length, so the zero must be there. The view
    // holds until buffer is filled for the next entry.
    buffer[name.size()] = '\0';
    return {buffer, size_t(name.size())};
}

// What was learnt of one entry this time.
struct Looked {
    EntryStamp stamp;    // the state of the file its facts are of
    bool keep = false;   // worth keeping in the cache
    bool fresh = false;  // read from the file now
};

// Writes the entries marked keep in the layout Load reads. False means no new cache was put in
// place; GatherFacts ignores it, as the facts are already complete.
bool SaveFacts(const QByteArray& file, const QByteArray& folder, const SearchSource& source,
               const DiaryFacts& facts, const std::vector<Looked>& looked) {
    std::vector<QByteArray> raw(looked.size());
    for (qsizetype i = 0; i < qsizetype(raw.size()); ++i) {
        if (looked[size_t(i)].keep) {
            raw[size_t(i)] = FileNameOf(source, i);
        }
    }
    std::vector<qsizetype> order;
    order.reserve(raw.size());
    for (qsizetype i = 0; i < qsizetype(raw.size()); ++i) {
        if (looked[size_t(i)].keep) {
            order.push_back(i);
        }
    }
    // Sorted by the bytes on disk, the order Load checks and Find searches by, which need not be
    // the listing's order.
    std::sort(order.begin(), order.end(),
              [&raw](qsizetype a, qsizetype b) { return raw[size_t(a)] < raw[size_t(b)]; });
    // Two equal names on disk would make Load refuse the whole file.
    order.erase(
        std::unique(order.begin(), order.end(),
                    [&raw](qsizetype a, qsizetype b) { return raw[size_t(a)] == raw[size_t(b)]; }),
        order.end());
    QByteArray out;
    // 48 fixed bytes for each entry and 24 for its name and tags: an estimate that only saves
    // regrowing.
    out.reserve(qsizetype(order.size()) * 72 + 256);
    out.append(kMagic, sizeof kMagic);
    Put(out, kByteOrder);
    Put(out, kVersion);
    Put(out, std::uint32_t(folder.size()));
    out.append(folder);
    qsizetype countAt = out.size();
    // A place for the count, filled in after the loop, since entries may still be skipped there.
    Put(out, std::uint64_t(0));
    std::uint64_t count = 0;
    for (const qsizetype i : order) {
        const QByteArray& name = raw[size_t(i)];
        const QByteArray tags = TagBytes(facts.facts[size_t(i)].tags);
        // Both lengths are stored in 16 bits. A longer text would have its length cut, and every
        // record after it would be misread.
        if (name.isEmpty() || name.size() > 0xFFFF || tags.size() > 0xFFFF) {
            continue;
        }
        const EntryStamp& stamp = looked[size_t(i)].stamp;
        Put(out, std::uint16_t(name.size()));
        out.append(name);
        Put(out, stamp.device);
        Put(out, stamp.inode);
        Put(out, stamp.size);
        Put(out, stamp.mtimeNs);
        Put(out, stamp.ctimeNs);
        Put(out, std::uint32_t(facts.facts[size_t(i)].characters));
        Put(out, std::uint16_t(tags.size()));
        out.append(tags);
        ++count;
    }
    std::memcpy(out.data() + countAt, &count, sizeof count);
    // The checksum is worked out before Put appends it, so it covers everything ahead of it.
    Put(out, Checksum(out.constData(), out.size()));

    const qsizetype slash = file.lastIndexOf('/');
    if (slash <= 0 || MakePrivateFolders(file.left(slash)) != 0) {
        return false;
    }
    const UniqueFd dir = OpenFolder(file.left(slash));
    if (!dir.Valid()) {
        return false;
    }
    RemoveStaleTemporaries(dir.Get(), kTempPrefix, 3600);
    SafeWriteOptions options;
    options.tempPrefix = kTempPrefix.toByteArray();
    // Load's checksum catches a file left incomplete, and the entries are then simply read again.
    options.durable = false;
    return ReplaceFile(dir.Get(), file.mid(slash + 1), out, FileMode::Private(), options).Ok();
}

}  // namespace

DiaryFacts GatherFacts(const SearchSource& source, const FactsOptions& options,
                       std::stop_token stop) {
    DiaryFacts facts;
    facts.names = source.names;
    const qsizetype count = source.names.size();
    // Sized before any helper starts and never resized after, so helpers can write to different
    // slots without a lock.
    facts.facts.resize(size_t(count));
    std::vector<Looked> looked(static_cast<size_t>(count));
    // The folder as the cache names it: without the prefix's last "/".
    QByteArray folder = source.folder;
    if (folder.size() > 1 && folder.endsWith('/')) {
        folder.chop(1);
    }
    // An encrypted diary's counts and tags are kept nowhere.
    const QByteArray cacheFile = source.sealing.sealed ? QByteArray() : options.cacheFile;
    const KeptFacts kept(cacheFile, folder);
    std::mutex unopenedMutex;
    // If the folder cannot be opened, every entry is passed over and keeps its empty facts.
    const UniqueFd dir(open(source.folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Taken once before the first read, so a file changed while the gathering runs also counts as
    // too recent to keep.
    const std::int64_t settled = DiaryClock::WallNs() - kSettleNs;

    std::atomic<qsizetype> next{0};
    std::atomic<qsizetype> read{0};
    std::atomic<qsizetype> reused{0};
    // Run by each helper with its own stop token, and by the calling thread with an empty one that
    // never asks to stop.
    auto work = [&](const std::stop_token& own) {
        // Entries of one diary mostly share a few sets of tags: each set is
        // made once per helper from the bytes the cache keeps of it.
        std::unordered_map<std::string_view, QStringList> tagSets;
        char buffer[256];
        size_t nextKept = 0;
        // With 600 entries the blocks start at 0, 256 and 512; a helper that draws 768 is done.
        // The counter running past count does no harm.
        for (qsizetype from = next.fetch_add(kBlock); from < count; from = next.fetch_add(kBlock)) {
            const qsizetype to = std::min(count, from + kBlock);
            qsizetype blockRead = 0;
            qsizetype blockReused = 0;
            for (qsizetype i = from; i < to; ++i) {
                if (own.stop_requested() || stop.stop_requested()) {
                    // Leaves only this block; the blocks still drawn end at once in the same way.
                    break;
                }
                // This branch never touches looked, so nothing of a sealed diary is marked for
                // keeping.
                if (source.sealing.sealed) {
                    const auto raw = source.rawByName.constFind(source.names.at(i));
                    // A name from rawByName is already whole; only an encoded one needs the
                    // suffix.
                    const QByteArray file =
                        raw == source.rawByName.cend()
                            ? QFile::encodeName(source.names.at(i)) + source.diskSuffix
                            : raw.value();
                    if (!dir.Valid() || file.contains('/')) {
                        continue;
                    }
                    // Decrypted in memory, counted, and let go.
                    const OpenedEntry opened =
                        OpenEntryFile(dir.Get(), file.constData(), kEntryReadLimit,
                                      ReadUntil::Limit, source.sealing);
                    ++blockRead;
                    if (opened.Ok()) {
                        facts.facts[size_t(i)] = FactsOfFile(opened.bytes);
                    } else if (opened.stamp.Valid()) {
                        // unopened is the one list all helpers append to, so it needs the lock
                        // that the slots do without.
                        const std::lock_guard lock(unopenedMutex);
                        facts.unopened.push_back({source.names.at(i), opened.tooLarge
                                                                          ? CryptoError::None
                                                                          : opened.error});
                    }
                    continue;
                }
                std::string_view file;
                QByteArray other;  // the name on disk when it is not plain ASCII
                // A name with an entry in rawByName must use those bytes, even when it is plain
                // ASCII.
                if (!source.rawByName.contains(source.names.at(i))) {
                    file = AsciiName(source.names.at(i), buffer);
                }
                if (file.empty()) {
                    other = FileNameOf(source, i);
                    file = std::string_view(other.constData(), size_t(other.size()));
                }
                // A name with a slash would lead out of the diary folder's own files.
                if (!dir.Valid() || file.empty() || file.find('/') != std::string_view::npos) {
                    continue;
                }
                Looked& at = looked[size_t(i)];
                const EntryStamp now = StampEntryFile(dir.Get(), file.data());
                const Kept* k = now.Valid() ? kept.Find(file, &nextKept) : nullptr;
                if (k != nullptr && k->stamp == now) {
                    EntryFacts& entry = facts.facts[size_t(i)];
                    entry.characters = qint32(k->characters);
                    if (!k->tags.empty()) {
                        // The key is a view into kept's bytes, which outlive the helpers. Entries
                        // with the same tags share one list instead of each parsing its own.
                        auto [set, made] = tagSets.try_emplace(k->tags);
                        if (made) {
                            set->second = TagsOf(k->tags);
                        }
                        entry.tags = set->second;
                    }
                    at.stamp = now;
                    at.keep = true;
                    ++blockReused;
                    continue;
                }
                // Fills at.stamp anew instead of using now, since the file may have changed
                // between the two calls.
                const QByteArray bytes = ReadEntryFile(dir.Get(), file.data(), kEntryReadLimit,
                                                       ReadUntil::Limit, &at.stamp);
                at.fresh = true;
                ++blockRead;
                if (!at.stamp.Valid()) {
                    continue;
                }
                facts.facts[size_t(i)] = FactsOfFile(bytes);
                // Both times must be older: in a run at 100 s settled is 98 s, so a file changed
                // at 99 s is counted but read again next time.
                at.keep = at.stamp.ctimeNs < settled && at.stamp.mtimeNs < settled;
            }
            // Relaxed order is enough, since the totals are read only after the helpers are
            // joined.
            read.fetch_add(blockRead, std::memory_order_relaxed);
            reused.fetch_add(blockReused, std::memory_order_relaxed);
        }
    };
    const int threads = options.threads > 0 ? options.threads : UsableCores();
    // The calling thread works too, hence threads - 1, and each helper needs a full block: 600
    // entries on 8 threads get 2 helpers, fewer than 256 get none.
    const int helpers = int(std::min<qsizetype>(threads - 1, count / kBlock));
    {
        std::vector<std::jthread> pool;
        try {
            for (int t = 0; t < helpers; ++t) {
                pool.emplace_back(work);
            }
        } catch (const std::system_error&) {
            // No more threads to be had: those started and this one do the work.
        }
        work(std::stop_token());
        // Joined, not stopped: a helper may still be on its last block.
        for (std::jthread& helper : pool) {
            helper.join();
        }
    }
    facts.read = read.load();
    // Must come before the save: looked is only partly filled after a stop, and saving it would
    // drop entries that are still good.
    if (stop.stop_requested()) {
        facts.cancelled = true;
        return facts;
    }
    const bool freshKept = std::any_of(looked.begin(), looked.end(),
                                       [](const Looked& l) { return l.fresh && l.keep; });
    // Ten kept entries with one file deleted give 9 reused against 10 kept, so the cache is
    // written without it. When all ten are reused and nothing new is worth keeping, the file is
    // left alone.
    if (!cacheFile.isEmpty() && (freshKept || reused.load() != kept.Size())) {
        SaveFacts(cacheFile, folder, source, facts, looked);
    }
    // Helpers append in no fixed order; the sort makes the result the same on each run.
    std::sort(facts.unopened.begin(), facts.unopened.end(),
              [](const UnopenedEntry& a, const UnopenedEntry& b) { return a.name > b.name; });
    return facts;
}

QByteArray DiaryFactsFile(const EntryStore& store) {
    const QString indexFolder = ListingIndexFolder();
    if (indexFolder.isEmpty() || store.Encrypted()) {
        return {};
    }
    // Never in the diary folder, nor in a folder inside it: the nearest
    // folder of the path that is there, with its links resolved, decides.
    const QString diary = QDir(store.Folder()).canonicalPath();
    QString existing = QDir::cleanPath(indexFolder);
    QString rest;
    // canonicalPath needs a path that exists, so missing folders are moved to rest: with only /a
    // there, /a/b/c ends as existing /a and rest "b/c/".
    while (!existing.isEmpty() && existing != QStringLiteral("/") && !QFileInfo(existing).isDir()) {
        rest = QFileInfo(existing).fileName() + QLatin1Char('/') + rest;
        existing = QFileInfo(existing).path();
    }
    const QString target =
        QDir::cleanPath(QDir(existing).canonicalPath() + QLatin1Char('/') + rest);
    // The added slash keeps /a/diary2 from passing for a folder inside /a/diary. An empty diary
    // means its folder could not be resolved.
    if (diary.isEmpty() || target == diary || target.startsWith(diary + QLatin1Char('/'))) {
        return {};
    }
    // The resolved target serves only the check above; the cache is named from the paths as they
    // were given.
    return EntryFactsFile(QFile::encodeName(QDir::cleanPath(indexFolder)),
                          QFile::encodeName(store.Folder()));
}
