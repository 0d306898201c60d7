#include "diary/entry_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "diary/cp932.h"
#include "diary/entry_cache.h"
#include "diary/entry_trash.h"
#include "diary/file_errors.h"
#include "diary/folder_listing.h"
#include "diary/folder_stream.h"
#include "diary/folder_watch.h"
#include "diary/line_reader.h"
#include "diary/safe_write.h"
#include "diary/unique_fd.h"

namespace {

// A taken name moves on by one second at a time, at most this far: an hour
// of names all taken means something else is wrong.
constexpr int kMaxSecondsAhead = 3600;
constexpr int kTempNameAttempts = 16;
// Hidden names of files being saved, and of entries a delete holds.
constexpr QByteArrayView kTempPrefix = ".penlark-";

// The title read on its own; stamp, when given, gets the state of the file
// it came from.
QString ReadTitleAt(int dirfd, const char* path, EntryStamp* stamp = nullptr) {
    return ReadEntryTitleAt(dirfd, path, stamp);
}

QString WriteFailure(const QString& reason) {
    return QStringLiteral("日記を保存できませんでした。%1。").arg(reason);
}

QString DeleteFailure(const QString& reason) {
    return QStringLiteral("日記を削除できませんでした。%1。").arg(reason);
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

// Moves from (in fromDir) to the name to (in toDir) without replacing
// anything there. Gives 0, EEXIST when the name is taken, or another errno.
int MoveNoReplace(int fromDir, const char* from, int toDir, const char* to) {
    if (renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0) {
        return 0;
    }
    const int err = errno;
    if (err != EINVAL && err != ENOSYS && err != ENOTSUP) {
        return err;
    }
    if (linkat(fromDir, from, toDir, to, 0) != 0) {
        return errno;
    }
    unlinkat(fromDir, from, 0);
    return 0;
}

// The attempt-th name a restored entry may take: its own first, then the
// seconds after it; a name not of the program's own form takes
// "<stem>-2.drf", "<stem>-3.drf" and on.
QByteArray RestoreName(const QByteArray& own, int attempt) {
    if (attempt == 0) {
        return own;
    }
    static const QRegularExpression ownForm(QStringLiteral("^(\\d{8})(\\d{6})\\.drf$"));
    const QRegularExpressionMatch m = ownForm.match(QString::fromLatin1(own));
    if (m.hasMatch()) {
        // Calendar arithmetic on the name itself, free of the clock's zone.
        const QDateTime named(QDate::fromString(m.captured(1), QStringLiteral("yyyyMMdd")),
                              QTime::fromString(m.captured(2), QStringLiteral("HHmmss")), Qt::UTC);
        if (named.isValid()) {
            return named.addSecs(attempt)
                .toString(QStringLiteral("yyyyMMddHHmmss'.drf'"))
                .toLatin1();
        }
    }
    const QByteArray stem = own.endsWith(".drf") || own.endsWith(".DRF") ? own.chopped(4) : own;
    return stem + '-' + QByteArray::number(attempt + 1) + ".drf";
}

bool IsLink(int dirfd, const char* path) {
    struct stat st {};
    return fstatat(dirfd, path, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// Moves a held file from fromDir back to its name in dir; should another
// file have taken the name meanwhile, it goes under the first free
// "<name>-<n>.drf" so that nothing is hidden or replaced. False when it
// could not be moved at all.
bool PutBackFrom(int fromDir, const QByteArray& held, int dir, const QByteArray& name) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const int err =
            MoveNoReplace(fromDir, held.constData(), dir, RestoreName(name, attempt).constData());
        if (err != EEXIST) {
            return err == 0;
        }
    }
    return false;
}

QString RestoreFailure(const QString& reason) {
    return QStringLiteral("削除した日記を元に戻せませんでした。%1。").arg(reason);
}

}  // namespace

struct EntryStore::Impl {
    ScanMode mode = ScanMode::Watched;
    // While the watch runs and the cache is valid, the list the cache last
    // filled holds the folder as it is; without them, every scan reads the
    // folder straight.
    FolderWatch watch;
    EntryCache cache;
    bool lastScanWatched = false;
    // Listed names whose bytes on disk are not valid UTF-8, from the last
    // straight listing or scan.
    QHash<QString, QByteArray> rawByName;

    void Forget() {
        watch.Stop();
        cache.Clear();
    }
    // Brings list up to what the folder holds now through the change watch;
    // false when this scan has to read the folder straight instead.
    bool ScanWatched(const QByteArray& folderPath, EntryList& list, const void* owner);
};

bool EntryStore::Impl::ScanWatched(const QByteArray& folderPath, EntryList& list,
                                   const void* owner) {
    if (cache.valid()) {
        FolderWatch::Changes changes = watch.Take();
        if (!changes.rescan) {
            if (!cache.Holds(list, owner)) {
                // Another list: it is filled from the whole folder, read after
                // the events so far were taken.
                cache.Rebuild(folderPath, list, owner);
                return true;
            }
            if (cache.Update(folderPath, std::move(changes.names), list, owner))
                return true;
        }
    }
    // The watch starts before the folder is listed, so that whatever changes
    // while the listing is read shows at the next scan.
    if (watch.Start(folderPath) != FolderWatch::StartResult::Watching) {
        Forget();
        return false;
    }
    cache.Rebuild(folderPath, list, owner);
    return true;
}

EntryStore::EntryStore(QString folder) : folder_(std::move(folder)), impl_(new Impl) {}

EntryStore::~EntryStore() = default;

QString EntryStore::FolderPrefix() const {
    return folder_.endsWith(QLatin1Char('/')) ? folder_ : folder_ + QLatin1Char('/');
}

int EntryStore::RemoveStaleTemporaries(qint64 maxAgeSeconds, qint64 now) {
    const UniqueFd dir = OpenFolder(QFile::encodeName(FolderPrefix()));
    if (!dir.valid()) {
        return 0;
    }
    return ::RemoveStaleTemporaries(dir.get(), kTempPrefix, maxAgeSeconds, now);
}

QByteArray EntryStore::LocalPath(const QString& name) const {
    QByteArray raw;
    if (impl_->cache.valid())
        raw = impl_->cache.rawByName().value(name);
    if (raw.isEmpty())
        raw = impl_->rawByName.value(name);
    return QFile::encodeName(FolderPrefix()) + (raw.isEmpty() ? QFile::encodeName(name) : raw);
}

void EntryStore::SetScanMode(ScanMode mode) {
    impl_->mode = mode;
    if (mode == ScanMode::FullRescan)
        impl_->Forget();
}

EntryStore::ScanMode EntryStore::GetScanMode() const {
    return impl_->mode;
}

bool EntryStore::LastScanWatched() const {
    return impl_->lastScanWatched;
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
        // The window words this failure itself, naming each character.
        result.unencodable = encoded.unencodable;
        return result;
    }

    const UniqueFd dir = OpenFolder(QFile::encodeName(folder_));
    if (!dir.valid()) {
        result.error = WriteFailure(FileErrorReason(FileTask::WriteEntry, errno));
        return result;
    }
    const QDateTime first = when.isValid() ? when : QDateTime::currentDateTime();
    auto nameAt = [&first](int step) {
        return QFile::encodeName(first.addSecs(step).toString(QStringLiteral("yyyyMMddHHmmss")) +
                                 QStringLiteral(".drf"));
    };
    SafeWriteOptions options;
    options.tempPrefix = kTempPrefix.toByteArray();
    const SafeWriteResult written =
        WriteNewFile(dir.get(), encoded.bytes, nameAt, kMaxSecondsAhead, options);
    if (!written.Ok()) {
        result.error =
            written.error == EEXIST
                ? WriteFailure(QStringLiteral("この時刻の日記の名前がすべて使われています"))
                : WriteFailure(FileErrorReason(FileTask::WriteEntry, written.error));
        return result;
    }
    result.ok = true;
    result.fileName = QFile::decodeName(written.name);
    return result;
}

QStringList EntryStore::ReadListing() const {
    // The listing of the last watched scan still stands while no event has
    // come since and no entry is a link.
    if (impl_->mode == ScanMode::Watched && impl_->cache.valid() && !impl_->cache.HasLinks() &&
        impl_->watch.NothingPending()) {
        return impl_->cache.names();
    }
    FolderListing listing = ListFolder(QFile::encodeName(folder_));
    impl_->rawByName = std::move(listing.rawByName);
    // LocalPath asks the cache first. Should a name of this listing stand
    // for other bytes on disk than the cache last saw (a file whose name is
    // not UTF-8 renamed, or a new name that now clashes with it), the cache
    // would lead that name to the wrong file: it is dropped, and the next
    // scan reads the folder whole.
    const QHash<QString, QByteArray>& cached = impl_->cache.rawByName();
    if (impl_->cache.valid() && !cached.isEmpty()) {
        const QSet<QString> listed(listing.names.cbegin(), listing.names.cend());
        for (auto it = cached.cbegin(); it != cached.cend(); ++it) {
            if (!listed.contains(it.key()))
                continue;
            const QByteArray now = impl_->rawByName.value(it.key(), QFile::encodeName(it.key()));
            if (now != it.value()) {
                impl_->cache.Clear();
                break;
            }
        }
    }
    return listing.names;
}

int EntryStore::ScanEntries(EntryList& list) {
    const QByteArray path = QFile::encodeName(folder_);
    impl_->lastScanWatched =
        impl_->mode == ScanMode::Watched && impl_->ScanWatched(path, list, this);
    if (impl_->lastScanWatched)
        return list.count;
    // The straight scan: the folder and every title read afresh.
    impl_->Forget();
    impl_->rawByName = ReadWholeFolder(path, list, this).rawByName;
    return list.count;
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
    const bool surrogates =
        std::any_of(name.cbegin(), name.cend(), [](QChar c) { return c.isSurrogate(); });
    if (!surrogates) {
        // One character is one code unit: the slices are plain views, put
        // together in a single allocation (a scan makes one per entry).
        const QStringView view(name);
        auto slice = [&view](qsizetype from, qsizetype length) {
            return from < view.size() ? view.sliced(from, std::min(length, view.size() - from))
                                      : QStringView();
        };
        QString date;
        date.reserve(16);
        date.append(slice(0, 4)).append(QLatin1Char('/')).append(slice(4, 2));
        date.append(QLatin1Char('/')).append(slice(6, 2)).append(QLatin1Char(' '));
        date.append(slice(8, 2)).append(QLatin1Char(':')).append(slice(10, 2));
        return date;
    }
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
    const UniqueFd dir = OpenFolder(folder);
    if (!dir.valid()) {
        result.error = DeleteFailure(FileErrorReason(FileTask::DeleteEntry, errno));
        return result;
    }
    const QString changed =
        DeleteFailure(QStringLiteral("この日記は表示された後にほかのプログラムで変更されています"));
    // The file is not as the last scan saw it: the next scan reads the folder
    // whole rather than trust what the change watch reported.
    auto doubt = [this] { impl_->cache.Clear(); };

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
        doubt();
        result.error = changed;
        return result;
    }

    // What is removed must be the file the user confirmed, with the title
    // the box showed.
    auto confirmedFile = [&](const EntryStamp& now, const QString& title) {
        return SameFileAndContent(now, before) && size_t(index) < list.entryTitles.size() &&
               list.entryTitles[size_t(index)] == title;
    };
    result.deleted.name = name;
    result.deleted.diskName = bare;

    // Where the desktop's trash lies on this file system the move into it
    // holds the file while it is checked: what was checked is what stays in
    // the trash, even if another program puts a new file under the entry's
    // name meanwhile.
    if (!HomeTrashFor(folder_).isEmpty() && !IsLink(dir.get(), bare.constData())) {
        const TrashedFile trashed = MoveToTrash(path);
        if (trashed.Ok()) {
            const QByteArray inTrash = QFile::encodeName(trashed.path);
            EntryStamp now;
            const QString title = ReadTitleAt(AT_FDCWD, inTrash.constData(), &now);
            if (!now.valid()) {
                now = StampEntryFile(AT_FDCWD, inTrash.constData());
            }
            if (!confirmedFile(now, title)) {
                if (PutBackFrom(AT_FDCWD, inTrash, dir.get(), bare)) {
                    DropTrashInfo(trashed);
                }
                doubt();
                result.error = changed;
                return result;
            }
            fsync(dir.get());
            result.ok = true;
            result.deleted.trashedPath = trashed.path;
            result.deleted.trashInfoPath = trashed.infoPath;
            result.deleted.stamp = now;
            return result;
        }
    }

    // Removed outright. The file is moved to a name of its own before it is
    // checked, so that what was checked is what gets removed even if another
    // program puts a new file under the entry's name meanwhile.
    QByteArray held;
    int err = EEXIST;
    for (int attempt = 0; attempt < kTempNameAttempts && err == EEXIST; ++attempt) {
        held = TemporaryName(kTempPrefix);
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
    if (!confirmedFile(now, title)) {
        if (moved)
            PutBack(dir.get(), held, bare);
        doubt();
        result.error = changed;
        return result;
    }
    // Its content stays in memory, so that the delete can be undone.
    result.deleted.bytes =
        ReadEntryFile(dir.get(), held.constData(), kEntryReadLimit, ReadUntil::Limit);
    result.deleted.bytesKept = result.deleted.bytes.size() == now.size;
    if (unlinkat(dir.get(), held.constData(), 0) != 0) {
        err = errno;
        if (moved)
            PutBack(dir.get(), held, bare);
        result.error = DeleteFailure(FileErrorReason(FileTask::DeleteEntry, err));
        result.deleted = {};
        return result;
    }
    result.deleted.stamp = now;
    result.ok = true;
    return result;
}

WriteResult EntryStore::ReplaceEntry(const QString& name, const QByteArray& bytes,
                                     const EntryStamp& expected, bool* changed) {
    WriteResult result;
    *changed = false;
    const QByteArray folder = QFile::encodeName(FolderPrefix());
    const QByteArray bare = LocalPath(name).mid(folder.size());
    if (name.isEmpty() || bare.isEmpty() || bare.contains('/')) {
        result.error = WriteFailure(QStringLiteral("保存する日記が選ばれていません"));
        return result;
    }
    const UniqueFd dir = OpenFolder(folder);
    if (!dir.valid()) {
        result.error = WriteFailure(FileErrorReason(FileTask::WriteEntry, errno));
        return result;
    }
    // A link is never written through nor replaced by a file.
    if (IsLink(dir.get(), bare.constData())) {
        *changed = true;
        return result;
    }
    SafeWriteOptions options;
    options.tempPrefix = kTempPrefix.toByteArray();
    options.expected = expected;
    const SafeWriteResult written = ReplaceFile(dir.get(), bare, bytes, options);
    if (written.targetChanged) {
        *changed = true;
        return result;
    }
    if (!written.Ok()) {
        result.error = WriteFailure(FileErrorReason(FileTask::WriteEntry, written.error));
        return result;
    }
    result.ok = true;
    result.fileName = name;
    return result;
}

RestoreResult EntryStore::RestoreEntry(const DeletedEntry& entry) {
    RestoreResult result;
    const QByteArray own = entry.diskName;
    if (!entry.Valid() || own.isEmpty() || own.contains('/')) {
        result.error = RestoreFailure(QStringLiteral("元に戻す日記がありません"));
        return result;
    }
    const UniqueFd dir = OpenFolder(QFile::encodeName(folder_));
    if (!dir.valid()) {
        result.error = RestoreFailure(FileErrorReason(FileTask::WriteEntry, errno));
        return result;
    }
    int err = EEXIST;
    if (entry.Trashed()) {
        const QByteArray inTrash = QFile::encodeName(entry.trashedPath);
        const EntryStamp now = StampEntryFile(AT_FDCWD, inTrash.constData());
        if (!now.valid() || !SameFileAndContent(now, entry.stamp)) {
            result.error = RestoreFailure(
                QStringLiteral("削除した日記はもうごみ箱にありません。ごみ箱が空にされたか、"
                               "ほかのプログラムで元に戻されています"));
            return result;
        }
        for (int attempt = 0; attempt < kMaxSecondsAhead && err == EEXIST; ++attempt) {
            const QByteArray name = RestoreName(own, attempt);
            err = MoveNoReplace(AT_FDCWD, inTrash.constData(), dir.get(), name.constData());
            if (err == 0) {
                DropTrashInfo(TrashedFile{entry.trashedPath, entry.trashInfoPath});
                result.fileName = QFile::decodeName(name);
            }
        }
    } else if (entry.bytesKept) {
        SafeWriteOptions options;
        options.tempPrefix = kTempPrefix.toByteArray();
        const SafeWriteResult written = WriteNewFile(
            dir.get(), entry.bytes, [&own](int attempt) { return RestoreName(own, attempt); },
            kMaxSecondsAhead, options);
        err = written.error;
        result.fileName = QFile::decodeName(written.name);
    } else {
        result.error = RestoreFailure(
            QStringLiteral("この日記は大きすぎたため、削除したときに内容を残せませんでした"));
        return result;
    }
    if (err != 0) {
        result.error =
            err == EEXIST
                ? RestoreFailure(QStringLiteral("この日記の名前に使える時刻がすべて使われています"))
                : RestoreFailure(FileErrorReason(FileTask::WriteEntry, err));
        return result;
    }
    fsync(dir.get());
    result.ok = true;
    return result;
}
