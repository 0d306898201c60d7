#include "diary/entry_trash.h"

#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>

namespace {

// The device of path, or of the nearest folder above it that exists; -1
// when none can be read.
qint64 DeviceOfNearest(QString path) {
    for (;;) {
        struct stat st {};
        if (stat(QFile::encodeName(path).constData(), &st) == 0) {
            return qint64(st.st_dev);
        }
        const QString parent = QFileInfo(path).path();
        if (parent == path || parent.isEmpty()) {
            return -1;
        }
        path = parent;
    }
}

// The data folder is made, as the base directory rules ask, when it is
// missing; Qt makes only the Trash folder itself.
bool MakeDataFolder(const QString& data) {
    if (QFileInfo(data).isDir()) {
        return true;
    }
    const QString parent = QFileInfo(data).path();
    if (parent == data || !MakeDataFolder(parent)) {
        return false;
    }
    return QDir().mkdir(data, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) ||
           QFileInfo(data).isDir();
}

}  // namespace

QString HomeTrashFor(const QString& folder) {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty()) {
        return {};
    }
    // QFile::moveToTrash takes the home trash only for files on the home
    // folder's storage; for any other it makes a trash at that storage's top.
    const QStorageInfo storage(folder);
    if (!storage.isValid() || storage != QStorageInfo(QDir::home())) {
        return {};
    }
    struct stat st {};
    if (stat(QFile::encodeName(folder).constData(), &st) != 0) {
        return {};
    }
    const QString trash = data + QStringLiteral("/Trash");
    if (DeviceOfNearest(trash) != qint64(st.st_dev)) {
        return {};
    }
    return trash;
}

TrashedFile MoveToTrash(const QByteArray& path) {
    const QString name = QFile::decodeName(path);
    // A name that does not survive the way to a QString and back would lead
    // Qt to another file, or to none.
    if (QFile::encodeName(name) != path) {
        return {};
    }
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty() || !MakeDataFolder(data)) {
        return {};
    }
    QString inTrash;
    if (!QFile::moveToTrash(name, &inTrash) || inTrash.isEmpty()) {
        return {};
    }
    const QFileInfo trashed(inTrash);
    TrashedFile file;
    file.path = trashed.absoluteFilePath();
    file.infoPath = trashed.dir().absoluteFilePath(QStringLiteral("../info/")) +
                    trashed.fileName() + QStringLiteral(".trashinfo");
    file.infoPath = QDir::cleanPath(file.infoPath);
    return file;
}

void DropTrashInfo(const TrashedFile& file) {
    if (!file.infoPath.isEmpty()) {
        QFile::remove(file.infoPath);
    }
}
