#include "diary/settings_store.h"

#include <sys/stat.h>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSettings>
#include <QStandardPaths>

namespace {

const QString kSection = QStringLiteral("sv");

QString SettingKey(const QString& key) {
    return kSection + QLatin1Char('/') + key;
}

// Which state of a file on disk: changes whenever the file is rewritten.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long mtimeNs = 0;
    bool operator==(const FileStamp&) const = default;
};

bool StampOf(const QString& path, FileStamp& stamp) {
    struct stat st {};
    if (stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    stamp = {st.st_dev, st.st_ino, st.st_size,
             static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
    return true;
}

// QSettings keeps parsed files per process; when it serves an unchanged file
// again it reports NoError even if the file could not be parsed the first
// time. So the files found unparsable are remembered here, by state.
class UnparsableFiles {
  public:
    void Note(const QString& path) {
        FileStamp stamp;
        if (!StampOf(path, stamp))
            return;
        const QMutexLocker lock(&mutex_);
        files_.insert(path, stamp);
    }
    bool Contains(const QString& path) {
        const QMutexLocker lock(&mutex_);
        const auto found = files_.constFind(path);
        if (found == files_.cend())
            return false;
        FileStamp now;
        if (StampOf(path, now) && now == *found)
            return true;
        files_.erase(found);
        return false;
    }

  private:
    QMutex mutex_;
    QHash<QString, FileStamp> files_;
};

UnparsableFiles& Unparsable() {
    static UnparsableFiles files;
    return files;
}

// Only a regular file (or nothing yet) can hold the values. Reading a FIFO
// would wait for a writer forever, and a device such as /dev/zero never ends.
bool UsableSettingsPath(const QString& path) {
    if (path.isEmpty())
        return false;
    struct stat st {};
    if (stat(QFile::encodeName(path).constData(), &st) != 0)
        return true;  // missing: reads give the defaults, a write creates it
    return S_ISREG(st.st_mode);
}

}  // namespace

SettingsStore::SettingsStore(QString iniPath) : path_(std::move(iniPath)) {}

QString SettingsStore::DefaultPath() {
    // The file is named after the application name "at" that the values
    // are kept under.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/penlark/at.ini");
}

QString SettingsStore::ReadSetting(const QString& key, const QString& defaultValue) const {
    if (!UsableSettingsPath(path_))
        return defaultValue;
    if (Unparsable().Contains(path_))
        return defaultValue;
    const QSettings settings(path_, QSettings::IniFormat);
    // A file that cannot be read or parsed counts as holding nothing.
    if (settings.status() == QSettings::FormatError)
        Unparsable().Note(path_);
    if (settings.status() != QSettings::NoError)
        return defaultValue;
    const QVariant value = settings.value(SettingKey(key));
    if (!value.isValid())
        return defaultValue;
    // An unquoted value with commas in a hand-edited file reads as a list.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(u',');
    if (!value.canConvert<QString>())
        return defaultValue;
    return value.toString();
}

bool SettingsStore::WriteSetting(const QString& key, const QString& value) {
    if (!UsableSettingsPath(path_))
        return false;
    QSettings settings(path_, QSettings::IniFormat);
    if (settings.status() == QSettings::FormatError)
        Unparsable().Note(path_);
    settings.setValue(SettingKey(key), value);
    // A file that cannot be replaced (no write access, a missing folder that
    // cannot be made, a full disk) shows as AccessError after sync().
    settings.sync();
    switch (settings.status()) {
        case QSettings::NoError:
            return true;
        case QSettings::AccessError:
            return false;
        case QSettings::FormatError:
            break;
    }
    // The old file could not be parsed; the status stays FormatError even
    // though the file has been rewritten, so read the value back.
    return ReadSetting(key, QString()) == value && !Unparsable().Contains(path_);
}
