#include "diary/entry_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "diary/cp932.h"
#include "diary/file_errors.h"
#include "diary/line_reader.h"

namespace {

// A taken name moves on by one second at a time, at most this far: an hour
// of names all taken means something else is wrong.
constexpr int kMaxSecondsAhead = 3600;
constexpr int kTempNameAttempts = 16;

class UniqueFd {
  public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd() {
        if (fd_ >= 0)
            close(fd_);
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0)
                close(fd_);
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now and gives the error close reported, 0 when none.
    int CloseChecked() {
        const int r = close(std::exchange(fd_, -1));
        return r == 0 ? 0 : errno;
    }

  private:
    int fd_;
};

bool HasEntryExtension(const char* name, size_t length) {
    if (length < 4)
        return false;
    const char* ext = name + length - 4;
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    return ext[0] == '.' && lower(ext[1]) == 'd' && lower(ext[2]) == 'r' && lower(ext[3]) == 'f';
}

// A regular file, or a link that leads to one. Folders, FIFOs, sockets,
// devices and dangling links are not entries.
bool IsRegularEntry(int dirfd, const dirent* entry) {
    switch (entry->d_type) {
        case DT_REG:
            return true;
        case DT_LNK:
        case DT_UNKNOWN: {
            struct stat st {};
            return fstatat(dirfd, entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
        }
        default:
            return false;
    }
}

// The name with each byte that is not part of valid UTF-8 kept as a lone
// surrogate U+DC80..U+DCFF.
QString EscapedName(const QByteArray& raw) {
    QString name;
    qsizetype pos = 0;
    while (pos < raw.size()) {
        const auto lead = uchar(raw[pos]);
        if (lead < 0x80) {
            name.append(QLatin1Char(char(lead)));
            ++pos;
            continue;
        }
        const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        const QByteArray piece = raw.mid(pos, length);
        const QString text = QString::fromUtf8(piece);
        if (length > 1 && piece.size() == length && QFile::encodeName(text) == piece) {
            name.append(text);
            pos += length;
        } else {
            name.append(QChar(char16_t(0xDC00 + lead)));
            ++pos;
        }
    }
    return name;
}

struct FolderListing {
    UniqueFd dir;                          // the folder, open for openat while the listing is used
    std::vector<QByteArray> raw;           // names as on disk, ascending byte order
    QStringList names;                     // the same names as listed
    QHash<QString, QByteArray> rawByName;  // only names that are not valid UTF-8
};

// Reads the folder's entry names. Names that are not valid UTF-8 are listed
// with U+FFFD for their bad bytes; if that collides with another listed
// name, each bad byte is kept as a lone surrogate U+DC80..U+DCFF instead, so
// every listed name stays distinct and leads back to its file.
FolderListing ListFolder(const QByteArray& folderPath) {
    FolderListing listing;
    listing.dir = UniqueFd(open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing.dir.valid())
        return listing;

    const int readFd = dup(listing.dir.get());
    if (readFd < 0)
        return listing;
    fcntl(readFd, F_SETFD, FD_CLOEXEC);
    DIR* dir = fdopendir(readFd);
    if (!dir) {
        close(readFd);
        return listing;
    }
    while (const dirent* entry = readdir(dir)) {
        const size_t length = std::strlen(entry->d_name);
        if (!HasEntryExtension(entry->d_name, length))
            continue;
        if (!IsRegularEntry(listing.dir.get(), entry))
            continue;
        listing.raw.emplace_back(entry->d_name, qsizetype(length));
    }
    closedir(dir);
    std::sort(listing.raw.begin(), listing.raw.end());

    listing.names.reserve(qsizetype(listing.raw.size()));
    QSet<QString> validNames;
    std::vector<qsizetype> invalid;
    for (const QByteArray& raw : listing.raw) {
        QString name = QFile::decodeName(raw);
        if (QFile::encodeName(name) == raw) {
            validNames.insert(name);
        } else {
            invalid.push_back(listing.names.size());
        }
        listing.names.append(std::move(name));
    }
    for (const qsizetype i : invalid) {
        const QByteArray& raw = listing.raw[size_t(i)];
        QString& name = listing.names[i];
        if (validNames.contains(name) || listing.rawByName.contains(name)) {
            name = EscapedName(raw);
        }
        listing.rawByName.insert(name, raw);
    }
    return listing;
}

// The title read on its own, so that a cache of titles can call it per
// changed file. stamp, when given, gets the state of the file it came from.
QString ReadTitleAt(int dirfd, const char* path, EntryStamp* stamp = nullptr) {
    const QByteArray head =
        ReadEntryFile(dirfd, path, kTitleReadLimit, ReadUntil::FirstLineEnd, stamp);
    return DecodeCp932(FirstLine(head));
}

QString WriteFailure(const QString& reason) {
    return QStringLiteral("日記を保存できませんでした。%1。").arg(reason);
}

QString DeleteFailure(const QString& reason) {
    return QStringLiteral("日記を削除できませんでした。%1。").arg(reason);
}

QString RandomTempName() {
    const quint64 value = QRandomGenerator::system()->generate64();
    return QStringLiteral(".penlark-%1.tmp").arg(value, 16, 16, QLatin1Char('0'));
}

// Writes all of data to fd; gives 0 or the errno of the failure.
int WriteAll(int fd, const QByteArray& data) {
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        p += n;
        left -= n;
    }
    return 0;
}

// Moves the temporary file to name without replacing anything there. Gives
// 0, EEXIST when the name is taken, or another errno.
int LinkIntoPlace(int dirfd, const QByteArray& temp, const QByteArray& name) {
    if (renameat2(dirfd, temp.constData(), dirfd, name.constData(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    const int err = errno;
    if (err != EINVAL && err != ENOSYS && err != ENOTSUP)
        return err;
    // The file system has no RENAME_NOREPLACE: a hard link fails the same
    // way on a taken name, and the temporary name is removed afterwards.
    if (linkat(dirfd, temp.constData(), dirfd, name.constData(), 0) != 0)
        return errno;
    unlinkat(dirfd, temp.constData(), 0);
    return 0;
}

// The same file with the same content; the change time is left out, since
// moving a file to another name sets it.
bool SameFileAndContent(const EntryStamp& a, const EntryStamp& b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size && a.mtimeNs == b.mtimeNs;
}

// Gives a held file its name back. Should another file have taken the name
// meanwhile, the held one goes under the first free "<name>-<n>.drf" so that
// nothing is hidden or replaced.
void PutBack(int dirfd, const QByteArray& held, const QByteArray& name) {
    if (renameat2(dirfd, held.constData(), dirfd, name.constData(), RENAME_NOREPLACE) == 0)
        return;
    const QByteArray stem = name.endsWith(".drf") || name.endsWith(".DRF") ? name.chopped(4) : name;
    for (int n = 2; n < 1000; ++n) {
        const QByteArray other = stem + '-' + QByteArray::number(n) + ".drf";
        if (renameat2(dirfd, held.constData(), dirfd, other.constData(), RENAME_NOREPLACE) == 0 ||
            errno != EEXIST) {
            return;
        }
    }
}

}  // namespace

struct EntryStore::Impl {
    // Listed names whose bytes on disk are not valid UTF-8, from the last
    // listing read.
    QHash<QString, QByteArray> rawByName;
    std::uint64_t generation = 0;
};

EntryStore::EntryStore(QString folder) : folder_(std::move(folder)), impl_(new Impl) {}

EntryStore::~EntryStore() = default;

QString EntryStore::FolderPrefix() const {
    return folder_.endsWith(QLatin1Char('/')) ? folder_ : folder_ + QLatin1Char('/');
}

QByteArray EntryStore::LocalPath(const QString& name) const {
    const auto raw = impl_->rawByName.constFind(name);
    return QFile::encodeName(FolderPrefix()) +
           (raw != impl_->rawByName.cend() ? *raw : QFile::encodeName(name));
}

WriteResult EntryStore::WriteEntry(const QString& title, const QString& body) {
    return WriteEntryAt(QDateTime::currentDateTime(), title, body);
}

WriteResult EntryStore::WriteEntryAt(const QDateTime& when, const QString& title,
                                     const QString& body) {
    WriteResult result;
    const Cp932Encoded encoded =
        EncodeCp932(title + QStringLiteral("\r\n") + body + QStringLiteral("\r\n"));
    if (!encoded.ok()) {
        result.unencodable = encoded.unencodable;
        QStringList quoted;
        for (const uint c : encoded.unencodable.toUcs4()) {
            quoted.append(QStringLiteral("「%1」").arg(
                QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1)));
        }
        result.error = WriteFailure(
            QStringLiteral("次の文字は日記に保存できません: %1").arg(quoted.join(QString())));
        return result;
    }

    UniqueFd dir(open(QFile::encodeName(folder_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) {
        result.error = WriteFailure(FileErrorReason(FileTask::WriteEntry, errno));
        return result;
    }

    QByteArray temp;
    UniqueFd file;
    for (int attempt = 0; attempt < kTempNameAttempts && !file.valid(); ++attempt) {
        temp = QFile::encodeName(RandomTempName());
        file = UniqueFd(openat(dir.get(), temp.constData(),
                               O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
        if (!file.valid() && errno != EEXIST)
            break;
    }
    if (!file.valid()) {
        result.error = WriteFailure(FileErrorReason(FileTask::WriteEntry, errno));
        return result;
    }

    int err = WriteAll(file.get(), encoded.bytes);
    if (err == 0 && fsync(file.get()) != 0)
        err = errno;
    const int closeErr = file.CloseChecked();
    if (err == 0)
        err = closeErr;
    if (err != 0) {
        unlinkat(dir.get(), temp.constData(), 0);
        result.error = WriteFailure(FileErrorReason(FileTask::WriteEntry, err));
        return result;
    }

    QDateTime time = when.isValid() ? when : QDateTime::currentDateTime();
    for (int step = 0; step < kMaxSecondsAhead; ++step, time = time.addSecs(1)) {
        const QString name =
            time.toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(".drf");
        err = LinkIntoPlace(dir.get(), temp, QFile::encodeName(name));
        if (err == EEXIST)
            continue;
        if (err != 0)
            break;
        fsync(dir.get());  // make the new name itself durable; best effort
        result.ok = true;
        result.fileName = name;
        return result;
    }
    unlinkat(dir.get(), temp.constData(), 0);
    result.error = err == EEXIST
                       ? WriteFailure(QStringLiteral("この時刻の日記の名前がすべて使われています"))
                       : WriteFailure(FileErrorReason(FileTask::WriteEntry, err));
    return result;
}

QStringList EntryStore::ReadListing() const {
    FolderListing listing = ListFolder(QFile::encodeName(folder_));
    impl_->rawByName = std::move(listing.rawByName);
    return listing.names;
}

int EntryStore::ScanEntries(EntryList& list) {
    FolderListing listing = ListFolder(QFile::encodeName(folder_));
    impl_->rawByName = std::move(listing.rawByName);

    const int count = int(listing.names.size());
    list.listing = std::move(listing.names);
    list.count = count;
    list.generation = ++impl_->generation;
    list.filledBy = this;
    if (count == 0)
        return 0;

    list.entryDates.resize(size_t(count));
    list.entryTitles.resize(size_t(count));
    list.entryStamps.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        const int position = count - 1 - i;
        list.entryDates[size_t(i)] = EntryDisplayDate(list.listing.at(position));
        list.entryTitles[size_t(i)] =
            ReadTitleAt(listing.dir.get(), listing.raw[size_t(position)].constData(),
                        &list.entryStamps[size_t(i)]);
    }
    return count;
}

QString EntryStore::NameSlice(const QString& name, int from, int length) {
    if (from < 1 || length <= 0)
        return {};
    bool surrogates = false;
    for (const QChar c : name) {
        if (c.isSurrogate()) {
            surrogates = true;
            break;
        }
    }
    if (!surrogates)
        return name.mid(from - 1, length);
    // Count whole characters so that a slice never splits a surrogate pair.
    QString out;
    int index = 0;
    for (qsizetype i = 0; i < name.size(); ++index) {
        const qsizetype width =
            (name[i].isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) ? 2
                                                                                               : 1;
        if (index >= from - 1 && index < from - 1 + length) {
            // A lone surrogate stands for a byte of a name that is not UTF-8.
            if (width == 1 && name[i].isSurrogate()) {
                out.append(QChar(QChar::ReplacementCharacter));
            } else {
                out.append(name.mid(i, width));
            }
        }
        i += width;
    }
    return out;
}

QString EntryStore::EntryDisplayDate(const QString& name) {
    return NameSlice(name, 1, 4) + QLatin1Char('/') + NameSlice(name, 5, 2) + QLatin1Char('/') +
           NameSlice(name, 7, 2) + QLatin1Char(' ') + NameSlice(name, 9, 2) + QLatin1Char(':') +
           NameSlice(name, 11, 2);
}

QString EntryStore::ReadEntryTitle(const QString& name) const {
    return ReadTitleAt(AT_FDCWD, LocalPath(name).constData());
}

QByteArray EntryStore::ReadEntryBytes(const QString& name) const {
    return ReadEntryFile(AT_FDCWD, LocalPath(name).constData(), kEntryReadLimit, ReadUntil::Limit);
}

QString EntryStore::ReadEntryBody(const QString& name) const {
    const QByteArray data = ReadEntryBytes(name);
    return DecodeCp932(LinesWithCrLf(AfterFirstLine(data)));
}

DeleteResult EntryStore::DeleteEntry(const EntryList& list, int index) {
    DeleteResult result;
    const QString name = list.NameAt(index);
    if (name.isEmpty() || name.contains(QLatin1Char('/'))) {
        result.error = DeleteFailure(QStringLiteral("削除する日記が選ばれていません"));
        return result;
    }
    const QByteArray path = LocalPath(name);
    const QByteArray folder = QFile::encodeName(FolderPrefix());
    const QByteArray bare = path.mid(folder.size());
    UniqueFd dir(open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) {
        result.error = DeleteFailure(FileErrorReason(FileTask::DeleteEntry, errno));
        return result;
    }
    const QString changed =
        DeleteFailure(QStringLiteral("この日記は表示された後にほかのプログラムで変更されています"));

    // Only the file the user was shown goes: the same file, unchanged since
    // the scan, with the title that was confirmed.
    struct stat st {};
    if (fstatat(dir.get(), bare.constData(), &st, 0) != 0) {
        result.error = DeleteFailure(FileErrorReason(FileTask::DeleteEntry, errno));
        return result;
    }
    const EntryStamp before = StampEntryFile(dir.get(), bare.constData());
    const EntryStamp listed =
        size_t(index) < list.entryStamps.size() ? list.entryStamps[size_t(index)] : EntryStamp{};
    if (!before.valid() || (listed.valid() && before != listed)) {
        result.error = changed;
        return result;
    }

    // The file is moved to a name of its own before it is checked, so that
    // what was checked is what gets removed even if another program puts a
    // new file under the entry's name meanwhile.
    QByteArray held;
    int err = EEXIST;
    for (int attempt = 0; attempt < kTempNameAttempts && err == EEXIST; ++attempt) {
        held = QFile::encodeName(RandomTempName());
        err = renameat2(dir.get(), bare.constData(), dir.get(), held.constData(),
                        RENAME_NOREPLACE) == 0
                  ? 0
                  : errno;
    }
    const bool moved = err == 0;
    if (err == EINVAL || err == ENOSYS || err == ENOTSUP) {
        held = bare;  // no RENAME_NOREPLACE here: check and remove in place
    } else if (!moved) {
        result.error = DeleteFailure(FileErrorReason(FileTask::DeleteEntry, err));
        return result;
    }
    EntryStamp now;
    const QString title = ReadTitleAt(dir.get(), held.constData(), &now);
    if (!now.valid())
        now = StampEntryFile(dir.get(), held.constData());  // a file that cannot be read
    if (!SameFileAndContent(now, before) || size_t(index) >= list.entryTitles.size() ||
        list.entryTitles[size_t(index)] != title) {
        if (moved)
            PutBack(dir.get(), held, bare);
        result.error = changed;
        return result;
    }
    if (unlinkat(dir.get(), held.constData(), 0) != 0) {
        err = errno;
        if (moved)
            PutBack(dir.get(), held, bare);
        result.error = DeleteFailure(FileErrorReason(FileTask::DeleteEntry, err));
        return result;
    }
    result.ok = true;
    return result;
}
