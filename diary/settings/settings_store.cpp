#include "diary/settings/settings_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <optional>
#include <thread>
#include <utility>

#include "diary/files/clock.h"
#include "diary/files/folder_stream.h"
#include "diary/files/safe_write.h"
#include "diary/files/unique_fd.h"

namespace {

using namespace std::chrono_literals;

const QString kSection = QStringLiteral("sv");
constexpr QByteArrayView kTempPrefix = ".penlark-settings-";
// Another copy of the program holds the folder's lock for a few milliseconds
// per write; a lock held longer is not one of those.
constexpr std::chrono::milliseconds kLockWait = 1000ms;
constexpr std::chrono::milliseconds kLockPoll = 1ms;
// A store that writes again at once first leaves the lock free this long,
// so that a copy waiting for it gets its turn.
constexpr std::chrono::milliseconds kTurn = 5ms;

QString SettingKey(const QString& key) {
    return kSection + QLatin1Char('/') + key;
}

// What lies at the settings file's path.
struct SettingsFile {
    enum class State { Missing, Read, Unusable };
    State state = State::Unusable;
    QByteArray bytes;
};

// Reads name in folder dirfd (or a path, with AT_FDCWD), a link followed.
// Only a regular file of at most kReadLimit bytes can hold the values:
// reading a FIFO would wait for a writer, and a device such as /dev/zero
// never ends. The file is opened non-blocking and checked on the open
// descriptor, so nothing swapped in meanwhile can hang the read.
SettingsFile ReadSettingsFile(int dirfd, const char* name) {
    SettingsFile file;
    const UniqueFd fd(openat(dirfd, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.Valid()) {
        // A dangling link is something at the path all the same.
        struct stat st {};
        if (errno == ENOENT && fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 &&
            errno == ENOENT) {
            file.state = SettingsFile::State::Missing;
        }
        return file;
    }
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size > SettingsStore::kReadLimit) {
        return file;
    }
    // One byte more than the file, to see the end (or that it grew).
    QByteArray bytes(qsizetype(st.st_size) + 1, Qt::Uninitialized);
    qsizetype used = 0;
    while (used < bytes.size()) {
        const ssize_t n = read(fd.Get(), bytes.data() + used, size_t(bytes.size() - used));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return file;
        }
        if (n == 0) {
            break;
        }
        used += n;
        if (used == bytes.size() && used <= SettingsStore::kReadLimit) {
            bytes.resize(std::min(used * 2, SettingsStore::kReadLimit + 1));
        }
    }
    if (used > SettingsStore::kReadLimit) {
        return file;
    }
    bytes.truncate(used);
    file.state = SettingsFile::State::Read;
    file.bytes = std::move(bytes);
    return file;
}

// Where the private copies go: the user's runtime folder, which lives in
// memory, when the session has one; the temporary folder otherwise.
QString CopiesRoot() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QFileInfo info(runtime);
    return !runtime.isEmpty() && info.isDir() && info.isWritable() ? runtime : QDir::tempPath();
}

// QSettings reads and writes the INI format, here only on a copy in a
// private folder of its own: the real file is read and replaced by the
// store's bounded reads and safe writes. So nothing QSettings does on disk
// (its lock file beside the file, its way of replacing it) reaches the
// user's folders, and its cache of parsed files never serves an old state.
class IniCopy {
  public:
    explicit IniCopy(const QByteArray& bytes)
        : folder_(CopiesRoot() + QStringLiteral("/penlark-settings-XXXXXX")) {
        if (!folder_.isValid()) {
            return;
        }
        path_ = folder_.filePath(QStringLiteral("at.ini"));
        QFile file(path_);
        valid_ = file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                           QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                 file.write(bytes) == bytes.size() && file.flush();
    }

    bool Valid() const { return valid_; }
    QString Path() const { return path_; }
    // The copy as QSettings left it; false when it cannot be read back.
    bool Take(QByteArray& bytes) const {
        QFile file(path_);
        if (!file.open(QIODevice::ReadOnly)) {
            return false;
        }
        bytes = file.readAll();
        return file.error() == QFileDevice::NoError;
    }

  private:
    QTemporaryDir folder_;
    QString path_;
    bool valid_ = false;
};

// Keeps two copies of the program from mixing their reading and replacing
// of the file: an flock on the settings folder itself, so that no lock file
// is needed or can be in the way. It waits kLockWait at most; on a file
// system without such locks the file is written without one.
class FolderLock {
  public:
    explicit FolderLock(int dirfd) {
        const auto deadline = DiaryClock::Monotonic() + kLockWait;
        while (flock(dirfd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno != EWOULDBLOCK) {
                mayWrite_ = true;
                return;
            }
            if (DiaryClock::Monotonic() >= deadline) {
                return;
            }
            std::this_thread::sleep_for(kLockPoll);
        }
        fd_ = dirfd;
        mayWrite_ = true;
    }
    ~FolderLock() {
        if (fd_ >= 0) {
            flock(fd_, LOCK_UN);
        }
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool MayWrite() const { return mayWrite_; }

  private:
    int fd_ = -1;
    bool mayWrite_ = false;
};

// A value or key made only of characters that QSettings writes as they are,
// with no quotes or escapes: letters, digits, a few marks, and spaces
// inside.
bool PlainIniText(QByteArrayView text, bool key) {
    if (text.isEmpty() || text.front() == ' ' || text.back() == ' ' || text.front() == '@') {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [key](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               (!key && ((c >= 'A' && c <= 'Z') || c == '/' || c == ':' || c == '-' || c == '.' ||
                         c == '_' || c == ' '));
    });
}

// The bytes of the file old with key set to value, through QSettings on a
// private copy; nothing when the copy cannot be made or read back.
std::optional<QByteArray> IniWithValue(const QByteArray& old, const QString& key,
                                       const QString& value) {
    if (std::optional<QByteArray> plain = PlainIniWithValue(old, key, value)) {
        return plain;
    }
    const IniCopy copy(old);
    if (!copy.Valid()) {
        return std::nullopt;
    }
    {
        QSettings settings(copy.Path(), QSettings::IniFormat);
        settings.setValue(SettingKey(key), value);
        settings.sync();
        // FormatError says only that part of the old file could not be read;
        // what could be read is written back with the new value.
        if (settings.status() == QSettings::AccessError) {
            return std::nullopt;
        }
    }
    QByteArray bytes;
    if (!copy.Take(bytes) || bytes.isEmpty()) {
        return std::nullopt;
    }
    return bytes;
}

// Whether the open folder dirfd is the folder at path, however reached.
bool IsFolder(int dirfd, const QString& path) {
    struct stat opened {};
    struct stat named {};
    return !path.isEmpty() && fstat(dirfd, &opened) == 0 &&
           stat(QFile::encodeName(path).constData(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// The write itself: the file at path replaced by the values it held and the
// new one.
bool WriteInFolder(const QString& path, const QString& keepOutOf, const QString& key,
                   const QString& value) {
    const QFileInfo info(path);
    // The settings' folders are made owner only, as the file is.
    if (path.isEmpty() || info.fileName().isEmpty() ||
        MakePrivateFolders(QFile::encodeName(info.absolutePath())) != 0) {
        return false;
    }
    const UniqueFd folder = OpenFolder(QFile::encodeName(info.absolutePath()));
    if (!folder.Valid() || IsFolder(folder.Get(), keepOutOf)) {
        return false;
    }
    const FolderLock lock(folder.Get());
    if (!lock.MayWrite()) {
        return false;
    }
    // The values already stored are kept; a file that cannot be read, or is
    // too large to be the program's own, is left as it is.
    const QByteArray name = QFile::encodeName(info.fileName());
    const SettingsFile old = ReadSettingsFile(folder.Get(), name.constData());
    if (old.state == SettingsFile::State::Unusable) {
        return false;
    }
    const std::optional<QByteArray> bytes = IniWithValue(old.bytes, key, value);
    if (!bytes) {
        return false;
    }
    RemoveStaleTemporaries(folder.Get(), kTempPrefix, 3600);
    SafeWriteOptions options;
    options.tempPrefix = kTempPrefix.toByteArray();
    // Owner only, also in place of an older file that was not.
    return ReplaceFile(folder.Get(), name, *bytes, FileMode::Private(), options).Ok();
}

}  // namespace

std::optional<QByteArray> PlainIniWithValue(const QByteArray& old, const QString& key,
                                            const QString& value) {
    const QByteArray newKey = key.toLatin1();
    const QByteArray newValue = value.toLatin1();
    if (QString::fromLatin1(newKey) != key || QString::fromLatin1(newValue) != value ||
        !PlainIniText(newKey, true) || !PlainIniText(newValue, false)) {
        return std::nullopt;
    }
    const QByteArray header = '[' + kSection.toLatin1() + "]\n";
    std::map<QByteArray, QByteArray> values;
    if (!old.isEmpty()) {
        if (!old.startsWith(header) || !old.endsWith('\n')) {
            return std::nullopt;
        }
        const QByteArray lines = old.sliced(header.size()).chopped(1);
        for (const QByteArray& line : lines.isEmpty() ? QList<QByteArray>() : lines.split('\n')) {
            const qsizetype equals = line.indexOf('=');
            if (equals < 0) {
                return std::nullopt;
            }
            const QByteArray k = line.first(equals);
            const QByteArray v = line.sliced(equals + 1);
            if (!PlainIniText(k, true) || !PlainIniText(v, false) || !values.emplace(k, v).second) {
                return std::nullopt;
            }
        }
        // Keys out of order are not as QSettings left them.
        QByteArray again = header;
        for (const auto& [k, v] : values) {
            again += k + '=' + v + '\n';
        }
        if (again != old) {
            return std::nullopt;
        }
    }
    values[newKey] = newValue;
    QByteArray bytes = header;
    for (const auto& [k, v] : values) {
        bytes += k + '=' + v + '\n';
    }
    return bytes;
}

SettingsStore::SettingsStore(QString iniPath, QString keepOutOf)
    : path_(std::move(iniPath)), keepOutOf_(std::move(keepOutOf)) {}

QString SettingsStore::DefaultPath() {
    // The file is named after the application name "at" that the values
    // are kept under.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/penlark/at.ini");
}

QString SettingsStore::ReadSetting(const QString& key, const QString& defaultValue) const {
    if (path_.isEmpty()) {
        return defaultValue;
    }
    const SettingsFile file = ReadSettingsFile(AT_FDCWD, QFile::encodeName(path_).constData());
    if (file.state != SettingsFile::State::Read || file.bytes.isEmpty()) {
        return defaultValue;
    }
    const IniCopy copy(file.bytes);
    if (!copy.Valid()) {
        return defaultValue;
    }
    const QSettings settings(copy.Path(), QSettings::IniFormat);
    // A file that cannot be parsed counts as holding nothing.
    if (settings.status() != QSettings::NoError) {
        return defaultValue;
    }
    const QVariant value = settings.value(SettingKey(key));
    if (!value.isValid()) {
        return defaultValue;
    }
    // An unquoted value with commas in a hand-edited file reads as a list.
    if (value.typeId() == QMetaType::QStringList) {
        return value.toStringList().join(u',');
    }
    if (!value.canConvert<QString>()) {
        return defaultValue;
    }
    return value.toString();
}

bool SettingsStore::WriteSetting(const QString& key, const QString& value) {
    if (const auto left = lastWrite_ + kTurn - DiaryClock::Monotonic(); left.count() > 0) {
        std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(left, kTurn));
    }
    const bool stored = WriteInFolder(path_, keepOutOf_, key, value);
    lastWrite_ = DiaryClock::Monotonic();
    return stored;
}
