/*
 * Keeps a diary folder's names in a cache file between runs and reads them back. Saving builds the
 * whole file in memory: a header, the folder's stamp and path, the own numbers, four lists of
 * names and a closing checksum. Loading checks the checksum first, then reads the parts in the
 * same order through a reader whose first failure sticks, and last tests the names themselves. One
 * broken rule discards the whole index. The writing and the reading side must change together,
 * along with the version.
 */
#include "diary/listing/listing_index.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "diary/files/file_stamp.h"
#include "diary/files/folder_stream.h"
#include "diary/files/safe_write.h"
#include "diary/files/unique_fd.h"
#include "diary/listing/folder_listing.h"

namespace {

constexpr char kMagic[8] = {'P', 'L', 'K', 'L', 'I', 'D', 'X', '1'};
// Integers are stored as they lie in memory. A machine of the other byte order reads this one as
// 0x04030201 and refuses the file.
constexpr std::uint32_t kByteOrder = 0x01020304;
// To be raised with any change of the layout: loading accepts this exact number and converts
// nothing.
constexpr std::uint32_t kVersion = 2;
// A folder of millions of names still fits; anything larger is not ours.
constexpr qint64 kMaxIndexBytes = qint64(512) << 20;
constexpr std::uint32_t kMaxNameBytes = 255;
constexpr std::uint64_t kOwnNumberLimit = 100000000000000ULL;  // 10^14
// Hidden names of index files being written, in the index folder.
constexpr QByteArrayView kTempPrefix = ".penlark-index-";

// A quick check against a file cut short or damaged, not against tampering.
std::uint64_t Checksum(const char* data, qsizetype size) {
    // The size is mixed in at the start, so data of another length begin from another state.
    std::uint64_t h = 0x6A09E667F3BCC909ULL ^ std::uint64_t(size);
    qsizetype at = 0;
    for (; at + 8 <= size; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + at, 8);
        // Each step (xor, rotation by 29, product with an odd number) can be undone, so two states
        // that differ stay different. Damage confined to one word therefore always changes the
        // result.
        h = ((h ^ word) << 29 | (h ^ word) >> 35) * 0x9E3779B97F4A7C15ULL;
    }
    // The last bytes, seven at most, are taken singly; reading a whole word here would run past
    // the end.
    for (; at < size; ++at) {
        h = (h ^ uchar(data[at])) * 0x100000001B3ULL;
    }
    return h ^ (h >> 31);
}

// Appends the value's own bytes without padding. The width written is that of T, so the casts at
// the calls are part of the file's layout and must match the type given to Reader::Get.
template <typename T>
void Put(QByteArray& out, T value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void PutName(QByteArray& out, const QByteArray& name) {
    Put(out, std::uint32_t(name.size()));
    out.append(name);
}

// The order is kept as given. The reader demands strictly ascending names, so an unsorted list or
// one with a duplicate would make an index that cannot be loaded.
void PutNames(QByteArray& out, const std::vector<QByteArray>& names) {
    Put(out, std::uint32_t(names.size()));
    for (const QByteArray& name : names) {
        PutName(out, name);
    }
}

// The same layout as for a vector: the count, then each name's length and bytes.
void PutNames(QByteArray& out, const ConflictCopies& names) {
    Put(out, std::uint32_t(names.Size()));
    for (qsizetype i = 0; i < names.Size(); ++i) {
        Put(out, std::uint32_t(names.At(i).size()));
        out.append(names.At(i));
    }
}

// Reads the parts of an index in order; any read past the end fails all.
class Reader {
  public:
    // The data are not copied and must outlive the reader and the views it hands out.
    Reader(const char* data, qsizetype size) : data_(data), size_(size) {}
    bool Ok() const { return ok_; }
    bool AtEnd() const { return at_ == size_; }

    template <typename T>
    T Get() {
        // A failed read gives zero, so a caller may read several fields and ask Ok() once
        // afterwards.
        T value{};
        if (!Need(qsizetype(sizeof value))) {
            return value;
        }
        std::memcpy(&value, data_ + at_, sizeof value);
        at_ += qsizetype(sizeof value);
        return value;
    }
    // The next n bytes where they lie; null when there are fewer.
    const char* Skip(qsizetype n) {
        if (!Need(n)) {
            return nullptr;
        }
        const char* at = data_ + at_;
        at_ += n;
        return at;
    }
    QByteArray Bytes(qsizetype n) {
        if (!Need(n)) {
            return {};
        }
        QByteArray bytes(data_ + at_, n);
        at_ += n;
        return bytes;
    }
    // A bare file name: not empty, no "/" or NUL, at most NAME_MAX bytes.
    QByteArray Name() { return NameView().toByteArray(); }
    // The same, where it lies in the index.
    QByteArrayView NameView() {
        // A failed read of the length gives 0 and so ends in the same refusal as an empty name.
        const std::uint32_t n = Get<std::uint32_t>();
        if (n == 0 || n > kMaxNameBytes) {
            ok_ = false;
            return {};
        }
        const char* const at = Skip(qsizetype(n));
        if (at == nullptr) {
            return {};
        }
        const QByteArrayView name(at, qsizetype(n));
        if (name.contains('/') || name.contains('\0') || name == "." || name == "..") {
            ok_ = false;
        }
        return name;
    }
    // Names in strictly ascending byte order.
    std::vector<QByteArray> Names() {
        const std::uint32_t n = Get<std::uint32_t>();
        std::vector<QByteArray> names;
        // A name takes at least five bytes: four for its length and one of its own. With 100 bytes
        // left, a count above 20 must be wrong, and is refused before memory is reserved for it.
        if (!ok_ || qsizetype(n) > (size_ - at_) / 5) {
            ok_ = false;
            return names;
        }
        names.reserve(n);
        for (std::uint32_t i = 0; i < n && ok_; ++i) {
            names.push_back(Name());
            // Strictly ascending also rules out duplicates, and the binary search in
            // LoadListingIndex relies on this order. After a failure the list may be partly
            // filled, so Ok() must be asked before it is used.
            if (names.size() > 1 && !(names[names.size() - 2] < names.back())) {
                ok_ = false;
            }
        }
        return names;
    }
    // Names in strictly ascending byte order, gathered in one block.
    ConflictCopies NameBlock() {
        // The names are joined without separators, and starts holds one offset more than there are
        // names: "ab" and "c" give the block "abc" with starts 0, 2, 3.
        const std::uint32_t n = Get<std::uint32_t>();
        if (!ok_ || qsizetype(n) > (size_ - at_) / 5) {
            ok_ = false;
            return {};
        }
        QByteArray block;
        QList<std::uint32_t> starts;
        // The names cannot take more than the bytes left to read, so the block does not grow while
        // it is filled. The file's size limit of 512 MiB keeps the offsets within 32 bits.
        block.reserve(size_ - at_);
        starts.reserve(qsizetype(n) + 1);
        starts.append(0);
        // Points into the reader's data, not into block, so appending leaves it valid.
        QByteArrayView last;
        for (std::uint32_t i = 0; i < n && ok_; ++i) {
            const QByteArrayView name = NameView();
            if (i > 0 && !(last < name)) {
                ok_ = false;
            }
            block.append(name);
            starts.append(std::uint32_t(block.size()));
            last = name;
        }
        if (!ok_ || n == 0) {
            return {};
        }
        return ConflictCopies(std::move(block), std::move(starts));
    }
    void Fail() { ok_ = false; }

  private:
    // The one place where bounds are checked. It compares n with what is left instead of adding it
    // to at_, so a huge n cannot overflow. ok_ is never set back to true.
    bool Need(qsizetype n) {
        if (!ok_ || n < 0 || size_ - at_ < n) {
            ok_ = false;
            return false;
        }
        return true;
    }
    const char* data_;
    qsizetype size_;
    qsizetype at_ = 0;
    bool ok_ = true;
};

}  // namespace

// Two invalid stamps compare equal, so a caller must look at valid before it takes equal stamps
// for an unchanged folder.
FolderStamp StampFolder(const QByteArray& path) {
    struct stat st {};
    FolderStamp stamp;
    if (stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return stamp;
    }
    stamp.device = std::uint64_t(st.st_dev);
    stamp.inode = std::uint64_t(st.st_ino);
    stamp.mtimeNs = TimeNs(st.st_mtim);
    stamp.ctimeNs = TimeNs(st.st_ctim);
    stamp.valid = true;
    return stamp;
}

QString ListingIndexFolder() {
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.startsWith(QLatin1Char('/'))) {
        return cache + QStringLiteral("/penlark");
    }
    const QString home = qEnvironmentVariable("HOME");
    if (home.startsWith(QLatin1Char('/'))) {
        return home + QStringLiteral("/.cache/penlark");
    }
    return {};
}

// The first 32 hex digits of the hash, 128 bits, give a path of any length a short file name
// without slashes. The path is hashed as spelled: with a slash added at its end it gets another
// file.
QByteArray ListingIndexFile(const QByteArray& indexFolder, const QByteArray& diaryFolder) {
    const QByteArray digest =
        QCryptographicHash::hash(diaryFolder, QCryptographicHash::Sha256).toHex().left(32);
    return indexFolder + "/listing-" + digest + ".idx";
}

// Uses the same digest as ListingIndexFile, so a diary's two files differ only in their prefix.
QByteArray EntryFactsFile(const QByteArray& indexFolder, const QByteArray& diaryFolder) {
    const QByteArray digest =
        QCryptographicHash::hash(diaryFolder, QCryptographicHash::Sha256).toHex().left(32);
    return indexFolder + "/facts-" + digest + ".idx";
}

bool SaveListingIndex(const QByteArray& file, const QByteArray& diaryFolder,
                      const ListingIndex& index) {
    // Loading marks the stamp it reads as valid, so one that is not must never reach the file.
    if (!index.folder.valid) {
        return false;
    }
    QByteArray out;
    const std::vector<std::uint64_t> own = index.names.OwnNumbers();
    // Eight bytes for each own number and 256 for the rest; the lists of names may still make the
    // buffer grow.
    out.reserve(qsizetype(own.size()) * 8 + 256);
    out.append(kMagic, sizeof kMagic);
    Put(out, kByteOrder);
    Put(out, kVersion);
    Put(out, index.folder.device);
    Put(out, index.folder.inode);
    Put(out, index.folder.mtimeNs);
    Put(out, index.folder.ctimeNs);
    Put(out, std::uint32_t(diaryFolder.size()));
    out.append(diaryFolder);
    Put(out, std::uint64_t(own.size()));
    out.append(reinterpret_cast<const char*>(own.data()), qsizetype(own.size()) * 8);
    PutNames(out, index.names.OtherNames());
    PutNames(out, index.links);
    PutNames(out, index.temporaries);
    PutNames(out, index.copies);
    // The checksum is computed before Put appends it, so it covers everything but itself.
    Put(out, Checksum(out.constData(), out.size()));

    // Refuses a path without a slash, and a file directly in the root folder.
    const qsizetype slash = file.lastIndexOf('/');
    if (slash <= 0) {
        return false;
    }
    const QByteArray folder = file.left(slash);
    if (MakePrivateFolders(folder) != 0) {
        return false;
    }
    const UniqueFd dir = OpenFolder(folder);
    if (!dir.Valid()) {
        return false;
    }
    // An hour's grace leaves alone a file that another running program may still be writing.
    RemoveStaleTemporaries(dir.Get(), kTempPrefix, 3600);
    SafeWriteOptions options;
    options.tempPrefix = kTempPrefix.toByteArray();
    // A cache: it is made again when lost, so it costs no flush to the disk.
    options.durable = false;
    return ReplaceFile(dir.Get(), file.mid(slash + 1), out, FileMode::Private(), options).Ok();
}

std::optional<ListingIndex> LoadListingIndex(const QByteArray& file,
                                             const QByteArray& diaryFolder) {
    // O_NONBLOCK keeps the open from waiting for a writer if a pipe lies at this path. The type
    // and size are then taken from the open descriptor, so they belong to the very file that is
    // read.
    UniqueFd fd(open(file.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat st {};
    if (!fd.Valid() || fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size > kMaxIndexBytes || st.st_size < qint64(sizeof kMagic) + 8) {
        return std::nullopt;
    }
    QByteArray data(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < data.size()) {
        const ssize_t n = read(fd.Get(), data.data() + got, size_t(data.size() - got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // An end of file here means that the file has shrunk since its size was taken.
        if (n <= 0) {
            return std::nullopt;
        }
        got += n;
    }
    // The file's last eight bytes are the checksum of all before them.
    const QByteArrayView bytes(data);
    if (bytes.size() < qsizetype(sizeof(std::uint64_t))) {
        return std::nullopt;
    }
    const qsizetype body = bytes.size() - qsizetype(sizeof(std::uint64_t));
    std::uint64_t check = 0;
    const QByteArrayView tail = bytes.last(qsizetype(sizeof check));
    std::copy(tail.begin(), tail.end(), reinterpret_cast<char*>(&check));
    if (check != Checksum(data.constData(), body)) {
        return std::nullopt;
    }

    // The reader gets the body alone, so AtEnd() below means the place where the checksum starts.
    Reader in(data.constData(), body);
    if (in.Bytes(sizeof kMagic) != QByteArray(kMagic, sizeof kMagic) ||
        in.Get<std::uint32_t>() != kByteOrder || in.Get<std::uint32_t>() != kVersion) {
        return std::nullopt;
    }
    ListingIndex index;
    index.folder.device = in.Get<std::uint64_t>();
    index.folder.inode = in.Get<std::uint64_t>();
    index.folder.mtimeNs = in.Get<std::int64_t>();
    index.folder.ctimeNs = in.Get<std::int64_t>();
    index.folder.valid = true;
    const std::uint32_t folderSize = in.Get<std::uint32_t>();
    // The file name holds only part of a hash, so the whole path is compared before the names are
    // taken for this diary's.
    if (!in.Ok() || qsizetype(folderSize) > body || in.Bytes(folderSize) != diaryFolder) {
        return std::nullopt;
    }
    const std::uint64_t ownCount = in.Get<std::uint64_t>();
    // This bound comes before the product with 8 and the resize, so neither can overflow or ask
    // for more than the file holds: a body of 800 bytes allows at most 100 numbers.
    if (!in.Ok() || ownCount > std::uint64_t(body / 8)) {
        return std::nullopt;
    }
    const char* const ownBytes = in.Skip(qsizetype(ownCount) * 8);
    if (!in.Ok()) {
        return std::nullopt;
    }
    QList<std::uint64_t> own;
    own.resize(qsizetype(ownCount));
    if (ownCount > 0) {  // an empty list has no storage to copy into
        std::memcpy(own.data(), ownBytes, size_t(ownCount * 8));
    }
    // The numbers must be strictly ascending, hence without duplicates, and of at most 14 digits.
    for (qsizetype i = 0; i < own.size(); ++i) {
        if (own.at(i) >= kOwnNumberLimit || (i > 0 && own.at(i - 1) >= own.at(i))) {
            return std::nullopt;
        }
    }
    std::vector<QByteArray> other = in.Names();
    index.links = in.Names();
    index.temporaries = in.Names();
    index.copies = in.NameBlock();
    // Bytes left over after the last list are refused just like missing ones.
    if (!in.Ok() || !in.AtEnd()) {
        return std::nullopt;
    }
    // A name that parses as an own name belongs among the numbers. Accepted here, it could stand
    // in the listing twice.
    for (const QByteArray& name : other) {
        if (!HasEntryExtension(name) || EntryListing::ParseOwnName(name)) {
            return std::nullopt;
        }
    }
    for (const QByteArray& name : index.links) {
        if (!HasEntryExtension(name)) {
            return std::nullopt;
        }
    }
    for (const QByteArray& name : index.temporaries) {
        if (!IsOwnTemporaryName(name)) {
            return std::nullopt;
        }
    }
    // Copies are taken as they were written, as the names are: reading each
    // copy's mark again would cost a start more than the copies themselves.
    for (qsizetype i = 0; i < index.copies.Size(); ++i) {
        const QByteArrayView name = index.copies.At(i);
        // A copy must not also be one of the names. Own names are told by their form, the others
        // by a search that needs the order in.Names() has checked.
        if (!HasEntryExtension(name.data(), std::size_t(name.size())) ||
            EntryListing::ParseOwnName(name) ||
            std::binary_search(other.begin(), other.end(), name,
                               [](QByteArrayView a, QByteArrayView b) { return a < b; })) {
            return std::nullopt;
        }
    }
    // The lists are moved only now, since the checks above still read other.
    index.names = EntryListing::FromNames(std::move(own), std::move(other));
    return index;
}
