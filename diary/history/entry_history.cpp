/*
 * Stores replaced entry texts as time-stamped files in one folder per entry, and lists, reads and
 * prunes them. KeepFile and KeepBytes share one path: take the settings, open or make the entry's
 * folder, put the file in under a free name, stat it for the returned version, then prune. Listing
 * goes through ListVersions, which trusts only names that ParseVersionFileName accepts; Versions
 * filters its result, and FindVersion and DeletedEntries build on Versions. The folder on disk is
 * the only record of versions, so each call reads it afresh. The computer id and retention are the
 * state that the settings replace, on the first keep or prune.
 */
#include "diary/history/entry_history.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

#include "diary/files/clock.h"
#include "diary/files/folder_stream.h"
#include "diary/files/posix_write.h"
#include "diary/files/safe_write.h"
#include "diary/files/unique_fd.h"
#include "diary/listing/entry_list.h"
#include "diary/settings/settings_store.h"
#include "diary/text/cp932.h"
#include "diary/text/entry_name.h"
#include "diary/text/line_reader.h"

namespace {

constexpr qsizetype kStampDigits = 17;  // yyyymmddhhmmsszzz
constexpr qsizetype kMaxIdLength = 16;
// Each attempt moves the stamp on by one millisecond, so a name can carry a time up to 63 ms after
// the moment of keeping.
constexpr int kNameAttempts = 64;
// A version that is still the file at its entry's name was kept by a change
// that has not renamed its new file over the entry yet (well under a
// second), or that was cut short; only an old one is taken for a leftover.
constexpr qint64 kLeftoverMs = qint64(10) * 60 * 1000;
constexpr qint64 kDayMs = qint64(24) * 3600 * 1000;

bool IsIdChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The id becomes part of a file name, so it may hold no slash, dot or dash. For example pc1
// passes, while PC1 and an empty id fail.
bool ValidId(QByteArrayView id) {
    return !id.isEmpty() && id.size() <= kMaxIdLength &&
           std::all_of(id.begin(), id.end(), IsIdChar);
}

// An entry's folder in the history: its bare file name, one component.
bool ValidEntry(QByteArrayView entry) {
    // A slash or a dot name would lead out of the entry's own folder, and a NUL would cut the path
    // short in the system calls.
    return !entry.isEmpty() && entry != "." && entry != ".." && !entry.contains('/') &&
           !entry.contains('\0');
}

qint64 NowMs() {
    return DiaryClock::WallNs() / 1000000;
}

// Links that say nothing of the file system's support give up the link and
// take a copy.
bool LinkUnsupported(int err) {
    // EEXIST must stay out of this list: KeepFile answers it with the next name, not with a copy.
    // Errors such as ENOSPC are reported as they are.
    return err == EPERM || err == EXDEV || err == EMLINK || err == ENOTSUP || err == EOPNOTSUPP ||
           err == ENOSYS || err == EACCES;
}

// O_NOFOLLOW covers only the last component of path; links in the folders before it are still
// followed.
UniqueFd OpenDir(int at, const char* path) {
    return UniqueFd(openat(at, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
}

// The whole of the regular file path of dirfd (links followed), with its
// stamp; false when it is no regular file or cannot be read whole.
bool ReadWhole(int dirfd, const char* path, QByteArray* bytes, struct stat* st) {
    // O_NONBLOCK keeps the open from waiting on a FIFO, which the type check below then turns
    // away.
    const UniqueFd fd(openat(dirfd, path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.Valid() || fstat(fd.Get(), st) != 0 || !S_ISREG(st->st_mode)) {
        return false;
    }
    bytes->clear();
    // The size only saves reallocations. The loop reads until end of file, so a file that grew
    // meanwhile is still taken to its end.
    bytes->reserve(qsizetype(st->st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd.Get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        bytes->append(buffer, qsizetype(got));
    }
}

// A folder of the history, made owner only (0700) when it is not there;
// nothing is followed through a link.
UniqueFd OpenOrMakeFolder(int at, const char* name, int* err) {
    // Making the folder first and handling EEXIST after leaves no gap between a check and the
    // making, so two processes can both arrive here and end up with the same folder.
    if (mkdirat(at, name, 0700) == 0) {
        UniqueFd made = OpenDir(at, name);
        // mkdir takes the umask off, which may leave a folder its owner
        // cannot use.
        if (made.Valid() && fchmod(made.Get(), 0700) != 0) {
            *err = errno;
            // With a umask of 0277, for instance, mkdirat would leave 0500, in which the owner
            // could create nothing.
            return UniqueFd();
        }
        if (!made.Valid()) {
            *err = errno;
        }
        return made;
    }
    if (errno != EEXIST) {
        *err = errno;
        return UniqueFd();
    }
    // A folder that was already there keeps the permissions it has.
    UniqueFd there = OpenDir(at, name);
    // A link at the name may be reported as ELOOP; the caller gets ENOTDIR, the same as for a
    // plain file there.
    if (!there.Valid()) {
        *err = errno == ELOOP ? ENOTDIR : errno;
    }
    return there;
}

// The folder of entry's versions in the diary folder's history, made when
// it is not there.
UniqueFd OpenEntryFolder(const QByteArray& diary, const QByteArray& entry, int* err) {
    // Each folder is opened relative to the descriptor of the one above it. The entry must have
    // passed ValidEntry before, as it does in KeepFile and KeepBytes.
    const UniqueFd top = OpenFolder(diary);
    if (!top.Valid()) {
        *err = errno;
        return UniqueFd();
    }
    const UniqueFd history = OpenOrMakeFolder(top.Get(), kHistoryFolderName, err);
    if (!history.Valid()) {
        return UniqueFd();
    }
    return OpenOrMakeFolder(history.Get(), entry.constData(), err);
}

// Pairs a version with whether the entry still uses that file: Versions hides such a version,
// while Prune decides on it by age.
struct Listed {
    HistoryVersion version;
    bool live = false;  // the very file at the entry's name
};

}  // namespace

QByteArray HistoryComputerId(SettingsStore& settings) {
    const QByteArray kept = settings.ReadSetting(kSettingHistoryId, QString()).toLatin1();
    // The setting is checked as well as read, since anything may stand there. A character outside
    // Latin-1 has become a question mark by now and fails too.
    if (ValidId(kept)) {
        return kept;
    }
    static constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray id;
    for (int i = 0; i < 8; ++i) {
        // sizeof counts the closing NUL, so the - 1 leaves 36 characters, and bounded gives an
        // index from 0 to 35.
        id += kDigits[QRandomGenerator::system()->bounded(int(sizeof kDigits - 1))];
    }
    // A random id is used only once it is stored. Otherwise a new one would be drawn each time and
    // one computer would appear as many.
    if (settings.WriteSetting(kSettingHistoryId, QString::fromLatin1(id))) {
        return id;
    }
    return ThisComputerTag().left(8);
}

HistoryRetention ReadHistoryRetention(const SettingsStore& settings) {
    HistoryRetention retention;
    bool ok = false;
    // Each number stands alone, so a bad one leaves only its own default. Days of -5 become 0, a
    // keep of 0 becomes 1, and text that is no number leaves 90 or 20.
    const int days = settings.ReadSetting(kSettingHistoryDays, QString()).toInt(&ok);
    if (ok) {
        retention.days = std::max(days, 0);
    }
    const int keep = settings.ReadSetting(kSettingHistoryKeep, QString()).toInt(&ok);
    if (ok) {
        retention.atLeast = std::max(keep, 1);
    }
    return retention;
}

EntryHistory::EntryHistory(QString diaryFolder, QByteArray computerId)
    : diaryFolder_(std::move(diaryFolder)), computerId_(std::move(computerId)) {
    // An id of another form would make version names that ParseVersionFileName refuses, and such
    // versions would not be listed.
    if (!ValidId(computerId_)) {
        computerId_ = ThisComputerTag().left(8);
    }
}

// Runs its body once after each UseSettings. What it reads replaces values given through
// SetComputerId and SetRetention before that moment. It may write a new id to the settings, so
// only the keeping and pruning methods call it.
void EntryHistory::TakeSettings() {
    if (settings_ && !settingsTaken_) {
        settingsTaken_ = true;
        computerId_ = HistoryComputerId(*settings_);
        retention_ = ReadHistoryRetention(*settings_);
    }
}

QByteArray EntryHistory::FolderPath() const {
    return QFile::encodeName(diaryFolder_) + '/' + kHistoryFolderName;
}

// Zero padding keeps the stamp at 17 digits, so the dash has a fixed place and names sort by time.
// For computer abc12345, 1700000000123 gives 20231114221320123-abc12345.drf.
QByteArray EntryHistory::VersionFileName(qint64 replacedMs, QByteArrayView computer) {
    // The calendar of entry names, counted in UTC seconds here.
    const qint64 seconds = std::clamp(replacedMs / 1000, FirstNameSeconds(), LastNameSeconds());
    return EntryFileName(seconds).chopped(4) +
           QByteArray::number(replacedMs % 1000).rightJustified(3, '0') + '-' +
           computer.toByteArray() + ".drf";
}

bool EntryHistory::ParseVersionFileName(QByteArrayView name, qint64* replacedMs,
                                        QString* computer) {
    // The shortest name has 23 bytes: 17 digits, the dash, one id character and the extension. The
    // length is tested before name[kStampDigits] is read.
    if (!name.endsWith(".drf") || name.size() < kStampDigits + 6 || name[kStampDigits] != '-') {
        return false;
    }
    const QByteArrayView digits = name.first(kStampDigits);
    // Takes off the stamp, the dash and the four bytes of the extension: a name of 30 bytes leaves
    // an id of 8.
    const QByteArrayView id = name.sliced(kStampDigits + 1, name.size() - kStampDigits - 5);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        !ValidId(id)) {
        return false;
    }
    // The leading digits are put back into the form of an entry name so that the entry calendar
    // judges them; the digits after them are the milliseconds.
    const std::optional<qint64> seconds = EntryNameSeconds(
        QString::fromLatin1(digits.first(kEntryNameDigits)) + QStringLiteral(".drf"));
    if (!seconds) {
        return false;
    }
    // The outputs are written only after every check has passed, and either may be null, as
    // FindVersion and Size pass them.
    if (replacedMs) {
        *replacedMs = *seconds * 1000 + digits.sliced(kEntryNameDigits).toInt();
    }
    if (computer) {
        *computer = QString::fromLatin1(id);
    }
    return true;
}

// Tries a hard link under successive stamps, turns to a copy where links do not work, and fills in
// the version from a stat of the kept name. On an error the returned version stays empty.
KeepResult EntryHistory::KeepFile(int dirfd, const QByteArray& file, const QByteArray& entry,
                                  const EntryStamp& expected) {
    KeepResult result;
    TakeSettings();
    if (!ValidEntry(entry)) {
        result.error = EINVAL;
        return result;
    }
    int err = 0;
    const UniqueFd dir = OpenEntryFolder(QFile::encodeName(diaryFolder_), entry, &err);
    if (!dir.Valid()) {
        result.error = err;
        return result;
    }
    // One reading of the clock serves the name, the version's time and the pruning, so the new
    // version has an age of about zero when Prune judges it.
    const qint64 now = NowMs();
    struct stat st {};
    if (fstatat(dirfd, file.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        result.error = errno;
        return result;
    }
    // linkat with no flags would link the symbolic link itself, not the text it leads to, so a
    // link goes straight to the copy.
    bool copy = S_ISLNK(st.st_mode);
    if (!copy && !S_ISREG(st.st_mode)) {
        result.error = EINVAL;
        return result;
    }
    // EEXIST lets the loop start. It goes on only while names are taken; 64 taken names leave
    // EEXIST as the reported error, and another failure ends it at once, with or without a copy.
    err = EEXIST;
    QByteArray name;
    for (int attempt = 0; !copy && attempt < kNameAttempts && err == EEXIST; ++attempt) {
        name = VersionFileName(now + attempt, computerId_);
        err = linkat(dirfd, file.constData(), dir.Get(), name.constData(), 0) == 0 ? 0 : errno;
        copy = err != 0 && LinkUnsupported(err);
    }
    if (copy) {
        QByteArray bytes;
        // st is filled anew from the opened file, so the identity check and the permissions below
        // belong to the bytes that were read.
        if (!ReadWhole(dirfd, file.constData(), &bytes, &st)) {
            result.error = errno != 0 ? errno : EIO;
            return result;
        }
        // Compared before anything is written, so a mismatch leaves no file to take away.
        if (expected.Valid() && (std::uint64_t(st.st_dev) != expected.device ||
                                 std::uint64_t(st.st_ino) != expected.inode)) {
            result.error = ESTALE;
            return result;
        }
        const SafeWriteResult written = WriteNewFile(
            dir.Get(), bytes,
            [&](int attempt) { return VersionFileName(now + attempt, computerId_); }, kNameAttempts,
            FileMode::Exactly(st.st_mode & 0777));
        err = written.error;
        name = written.name;
    } else if (err == 0) {
        result.linked = true;
    }
    if (err != 0) {
        result.error = err;
        return result;
    }
    struct stat kept {};
    if (fstatat(dir.Get(), name.constData(), &kept, AT_SYMLINK_NOFOLLOW) != 0) {
        result.error = errno;
        return result;
    }
    // Only a link shares its inode with the source. A copy is a file of its own, and its source
    // was compared before the write.
    if (result.linked && expected.Valid() &&
        (std::uint64_t(kept.st_dev) != expected.device ||
         std::uint64_t(kept.st_ino) != expected.inode)) {
        // The name led to another file by the time it was linked.
        unlinkat(dir.Get(), name.constData(), 0);
        result.error = ESTALE;
        return result;
    }
    result.version.entry = entry;
    result.version.fileName = name;
    result.version.id = QString::fromLatin1(name.chopped(4));
    result.version.replacedMs = now;
    result.version.computer = QString::fromLatin1(computerId_);
    result.version.stamp = StampOf(kept);
    // A version just linked may still be the file at the entry's name. Prune leaves it there
    // because its age is far below kLeftoverMs.
    Prune(entry, now);
    return result;
}

// Always writes a new file, since there is none to link to. The version therefore has an inode of
// its own and counts as a text in the pruning right away.
KeepResult EntryHistory::KeepBytes(const QByteArray& entry, QByteArrayView bytes, unsigned mode) {
    KeepResult result;
    TakeSettings();
    if (!ValidEntry(entry)) {
        result.error = EINVAL;
        return result;
    }
    int err = 0;
    const UniqueFd dir = OpenEntryFolder(QFile::encodeName(diaryFolder_), entry, &err);
    if (!dir.Valid()) {
        result.error = err;
        return result;
    }
    const qint64 now = NowMs();
    const SafeWriteResult written = WriteNewFile(
        dir.Get(), bytes, [&](int attempt) { return VersionFileName(now + attempt, computerId_); },
        kNameAttempts, FileMode::Exactly(mode & 0777));
    if (!written.Ok()) {
        result.error = written.error;
        return result;
    }
    struct stat kept {};
    if (fstatat(dir.Get(), written.name.constData(), &kept, AT_SYMLINK_NOFOLLOW) != 0) {
        result.error = errno;
        return result;
    }
    result.version.entry = entry;
    result.version.fileName = written.name;
    result.version.id = QString::fromLatin1(written.name.chopped(4));
    result.version.replacedMs = now;
    result.version.computer = QString::fromLatin1(computerId_);
    result.version.stamp = StampOf(kept);
    Prune(entry, now);
    return result;
}

// Takes away one name only: if the version was a link, the entry's file lives on under its other
// name. A failed unlink is not reported.
void EntryHistory::Discard(const HistoryVersion& version) {
    if (!version.Valid() || !ValidEntry(version.entry)) {
        return;
    }
    const QByteArray path = FolderPath() + '/' + version.entry + '/' + version.fileName;
    unlink(path.constData());
}

namespace {

// Every version of entry in the history folder history, newest first, each
// marked when it is the file at the entry's name in the diary folder.
QList<Listed> ListVersions(const QByteArray& history, const QByteArray& diary,
                           const QByteArray& entry) {
    QList<Listed> listed;
    if (!ValidEntry(entry)) {
        return listed;
    }
    const UniqueFd dir = OpenDir(AT_FDCWD, (history + '/' + entry).constData());
    if (!dir.Valid()) {
        return listed;
    }
    struct stat live {};
    // stat follows a link at the entry's name, so the file it leads to is the one compared. With
    // no entry there, no version is marked live.
    const bool hasLive = stat((diary + '/' + entry).constData(), &live) == 0;
    FolderStream stream(dir.Get());
    while (const dirent* e = stream.Next()) {
        const QByteArrayView name(e->d_name);
        Listed item;
        if (!EntryHistory::ParseVersionFileName(name, &item.version.replacedMs,
                                                &item.version.computer)) {
            continue;
        }
        struct stat st {};
        if (fstatat(dir.Get(), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
            continue;
        }
        item.version.entry = entry;
        item.version.fileName = name.toByteArray();
        item.version.id = QString::fromLatin1(name.chopped(4));
        item.version.stamp = StampOf(st);
        // Both numbers are needed, because an inode number is unique only within one file system.
        item.live = hasLive && st.st_dev == live.st_dev && st.st_ino == live.st_ino;
        listed.append(std::move(item));
    }
    // Equal times, possible with two computers, are ordered by file name, so the result does not
    // depend on the order of the folder.
    std::sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
        return a.version.replacedMs != b.version.replacedMs
                   ? a.version.replacedMs > b.version.replacedMs
                   : a.version.fileName > b.version.fileName;
    });
    return listed;
}

// The colon keeps pairs apart: device 1 with inode 23 gives 1:23, device 12 with inode 3 gives
// 12:3.
QByteArray FileKey(const EntryStamp& stamp) {
    return QByteArray::number(stamp.device) + ':' + QByteArray::number(stamp.inode);
}

}  // namespace

QList<HistoryVersion> EntryHistory::Versions(const QByteArray& entry) const {
    QList<HistoryVersion> versions;
    QSet<QByteArray> seen;
    for (Listed& item : ListVersions(FolderPath(), QFile::encodeName(diaryFolder_), entry)) {
        const QByteArray key = FileKey(item.version.stamp);
        // The list runs newest first, so the first name seen for a file is its newest and later
        // ones are dropped.
        if (item.live || seen.contains(key)) {
            continue;
        }
        seen.insert(key);
        versions.append(std::move(item.version));
    }
    return versions;
}

HistoryVersion EntryHistory::FindVersion(const QByteArray& entry, const QString& id) const {
    const QByteArray name = id.toLatin1() + ".drf";
    if (!ValidEntry(entry) || !ParseVersionFileName(name, nullptr, nullptr)) {
        return {};
    }
    // Searching Versions, rather than opening the name, means an id that Versions hides, such as a
    // live file or an older second name, is not found.
    for (HistoryVersion& version : Versions(entry)) {
        if (version.fileName == name) {
            return std::move(version);
        }
    }
    return {};
}

// Gives the stored bytes without decrypting them. A read that breaks off gives nothing rather than
// a part, so only ok tells a failure from an empty version.
QByteArray EntryHistory::ReadVersion(const HistoryVersion& version, bool* ok) const {
    QByteArray bytes;
    struct stat st {};
    const bool whole =
        version.Valid() && ValidEntry(version.entry) &&
        ReadWhole(AT_FDCWD,
                  (FolderPath() + '/' + version.entry + '/' + version.fileName).constData(), &bytes,
                  &st);
    if (ok) {
        *ok = whole;
    }
    return whole ? bytes : QByteArray();
}

QString EntryHistory::VersionTitle(const HistoryVersion& version) const {
    if (!version.Valid() || !ValidEntry(version.entry)) {
        return {};
    }
    const QByteArray path = FolderPath() + '/' + version.entry + '/' + version.fileName;
    // A sealed version has to be opened before its first line can be read; the read limit is the
    // one for titles, not for whole entries.
    if (sealing_.sealed) {
        return DecodeCp932(FirstLine(
            OpenEntryFile(AT_FDCWD, path.constData(), kTitleReadLimit, ReadUntil::Limit, sealing_)
                .bytes));
    }
    return ReadEntryTitleAt(AT_FDCWD, path.constData());
}

OpenedEntry EntryHistory::OpenVersion(const HistoryVersion& version) const {
    OpenedEntry opened;
    if (!version.Valid() || !ValidEntry(version.entry)) {
        return opened;
    }
    const QByteArray path = FolderPath() + '/' + version.entry + '/' + version.fileName;
    return OpenEntryFile(AT_FDCWD, path.constData(), kEntryReadLimit, ReadUntil::Limit, sealing_);
}

QList<DeletedHistoryEntry> EntryHistory::DeletedEntries() const {
    QList<DeletedHistoryEntry> deleted;
    const QByteArray history = FolderPath();
    const UniqueFd dir = OpenDir(AT_FDCWD, history.constData());
    if (!dir.Valid()) {
        return deleted;
    }
    // If the diary folder cannot be opened, every name is skipped below and the result is empty,
    // rather than showing all entries as deleted.
    const UniqueFd diary = OpenDir(AT_FDCWD, QFile::encodeName(diaryFolder_).constData());
    FolderStream stream(dir.Get());
    while (const dirent* e = stream.Next()) {
        const QByteArrayView name(e->d_name);
        // ".files@": a picture's versions (diary/store/entry_pictures.h),
        // not an entry's.
        if (name.startsWith('.') || name.contains(".files@")) {
            continue;
        }
        struct stat st {};
        // Only ENOENT proves that the entry is gone. A link at its name counts as present even
        // when it leads nowhere, since it is not followed.
        if (!diary.Valid() || fstatat(diary.Get(), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 ||
            errno != ENOENT) {
            continue;
        }
        QList<HistoryVersion> versions = Versions(name.toByteArray());
        if (versions.isEmpty()) {
            continue;
        }
        DeletedHistoryEntry item;
        item.entry = name.toByteArray();
        item.versions = int(versions.size());
        // Versions sorts newest first and the list is not empty here. The count is taken before
        // the element is moved out.
        item.newest = std::move(versions.first());
        deleted.append(std::move(item));
    }
    std::sort(deleted.begin(), deleted.end(),
              [](const DeletedHistoryEntry& a, const DeletedHistoryEntry& b) {
                  return a.newest.replacedMs != b.newest.replacedMs
                             ? a.newest.replacedMs > b.newest.replacedMs
                             : a.entry > b.entry;
              });
    return deleted;
}

HistorySize EntryHistory::Size() const {
    HistorySize size;
    const QByteArray history = FolderPath();
    const UniqueFd dir = OpenDir(AT_FDCWD, history.constData());
    if (!dir.Valid()) {
        return size;
    }
    // Shared by all entry folders, so a file with names under two entries adds its bytes once,
    // while each name adds to versions.
    QSet<QByteArray> seen;
    FolderStream stream(dir.Get());
    while (const dirent* e = stream.Next()) {
        if (e->d_name[0] == '.') {
            continue;
        }
        const UniqueFd entryDir = OpenDir(dir.Get(), e->d_name);
        if (!entryDir.Valid()) {
            continue;
        }
        bool any = false;
        FolderStream files(entryDir.Get());
        while (const dirent* f = files.Next()) {
            struct stat st {};
            // Names are counted straight from the folder, so live files and second names, which
            // Versions leaves out, are included.
            if (!ParseVersionFileName(QByteArrayView(f->d_name), nullptr, nullptr) ||
                fstatat(entryDir.Get(), f->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISREG(st.st_mode)) {
                continue;
            }
            any = true;
            ++size.versions;
            if (const QByteArray key = FileKey(StampOf(st)); !seen.contains(key)) {
                seen.insert(key);
                size.bytes += st.st_size;
            }
        }
        size.entries += any ? 1 : 0;
    }
    return size;
}

// Walks the versions from newest to oldest, with texts counting the different files kept so far.
// Retention applies to these texts and not to names, so second names use up none of the allowance.
int EntryHistory::Prune(const QByteArray& entry, qint64 nowMs) {
    TakeSettings();
    if (!ValidEntry(entry)) {
        return 0;
    }
    const qint64 now = nowMs < 0 ? NowMs() : nowMs;
    const QByteArray folder = FolderPath() + '/' + entry;
    const QList<Listed> listed = ListVersions(FolderPath(), QFile::encodeName(diaryFolder_), entry);
    QSet<QByteArray> kept;
    int texts = 0;
    int removed = 0;
    // Counts only names that were really removed; one that fails to go is met again at the next
    // pruning.
    auto remove = [&](const HistoryVersion& version) {
        if (unlink((folder + '/' + version.fileName).constData()) == 0) {
            ++removed;
        }
    };
    for (const Listed& item : listed) {
        const QByteArray key = FileKey(item.version.stamp);
        if (item.live) {
            // The entry itself holds this file; a recent one belongs to a
            // change under way.
            if (now - item.version.replacedMs > kLeftoverMs) {
                // Removes just the extra name; the entry still holds the file. An age of exactly
                // ten minutes stays.
                remove(item.version);
            }
            continue;
        }
        if (kept.contains(key)) {
            remove(item.version);  // a second name of a file kept under a newer one
            continue;
        }
        // A stamp ahead of this clock, as another computer may leave, gives a negative age and
        // counts as recent.
        const bool recent = now - item.version.replacedMs <= qint64(retention_.days) * kDayMs;
        // The test for zero keeps the newest text even if SetRetention gave an atLeast of 0. With
        // atLeast 2, days 0 and four old versions, the first two raise texts to 2 and the other
        // two are removed.
        if (texts == 0 || texts < retention_.atLeast || recent) {
            kept.insert(key);
            ++texts;
            continue;
        }
        remove(item.version);
    }
    // What a copy cut short by a kill left, where nameless files cannot be had.
    if (const UniqueFd dir = OpenDir(AT_FDCWD, folder.constData()); dir.Valid()) {
        // These names start with the given prefix and not with digits, so the loop above never saw
        // them. They count in the result as well.
        removed += RemoveStaleTemporaries(dir.Get(), ".penlark-", 3600);
    }
    return removed;
}
