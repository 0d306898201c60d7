#include "diary/store/entry_trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>
#include <cerrno>

#include "diary/files/file_errors.h"
#include "diary/files/posix_write.h"
#include "diary/files/safe_write.h"
#include "diary/files/unique_fd.h"

namespace {

// Names tried in the trash: the file's own, then "<stem>.2<ext>" and on. A
// trash that has all of them is treated as one that cannot take the file.
constexpr int kTrashNameAttempts = 100;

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

// One of the trash's folders, opened for the *at calls once it is known to
// be a real folder of the user's, on the file's device, that can be written.
struct TrashFolder {
    UniqueFd fd;
    QString reason;  // why it cannot be used; empty when fd is valid
};

TrashFolder OpenTrashFolder(int parent, const char* name, dev_t device, const QString& shown) {
    TrashFolder folder;
    // A trash folder is its owner's alone, as desktops make it.
    const bool made = mkdirat(parent, name, 0700) == 0;
    if (!made && errno != EEXIST) {
        const int err = errno;
        folder.reason = QStringLiteral("ごみ箱のフォルダー %1 を作れません（%2）")
                            .arg(shown, FileErrorReason(FileTask::WritePage, err));
        return folder;
    }
    // O_NOFOLLOW: a link in the trash's place is never followed, so nothing
    // ends up where it leads.
    UniqueFd fd(openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.Valid()) {
        const int err = errno;
        struct stat st {};
        if (err == ELOOP || err == ENOTDIR) {
            const bool link =
                fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
            folder.reason =
                link ? QStringLiteral("%1 がリンクで、ふつうのフォルダーではありません").arg(shown)
                     : QStringLiteral("%1 がフォルダーではありません").arg(shown);
        } else {
            folder.reason = QStringLiteral("%1 を開けません（%2）")
                                .arg(shown, FileErrorReason(FileTask::WritePage, err));
        }
        return folder;
    }
    // mkdirat took the umask off; a strict one would leave a folder that
    // cannot be written.
    if (made) {
        fchmod(fd.Get(), 0700);
    }
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0) {
        folder.reason = QStringLiteral("%1 を調べられません").arg(shown);
    } else if (st.st_uid != geteuid()) {
        folder.reason = QStringLiteral("%1 がほかのユーザーのものです").arg(shown);
    } else if (st.st_dev != device) {
        folder.reason = QStringLiteral("%1 が日記と別のドライブにあります").arg(shown);
    } else if (faccessat(fd.Get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
        folder.reason = QStringLiteral("%1 に書き込めません").arg(shown);
    } else {
        folder.fd = std::move(fd);
    }
    return folder;
}

// The attempt-th name the file may take in the trash.
QByteArray TrashName(const QByteArray& name, int attempt) {
    if (attempt == 0) {
        return name;
    }
    const qsizetype dot = name.lastIndexOf('.');
    const QByteArray number = '.' + QByteArray::number(attempt + 1);
    return dot > 0 ? name.left(dot) + number + name.mid(dot) : name + number;
}

// The information file's text: where the file came from, as a URL path of
// its bytes, and when it was deleted, in local time.
QByteArray TrashInfo(const QByteArray& absolutePath) {
    return "[Trash Info]\nPath=" + absolutePath.toPercentEncoding("/") + "\nDeletionDate=" +
           QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() +
           "\n";
}

TrashMove Refused(TrashRefusal refusal, QString reason) {
    TrashMove move;
    move.refusal = refusal;
    move.reason = std::move(reason);
    return move;
}

}  // namespace

QString HomeTrashFor(const QString& folder) {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty()) {
        return {};
    }
    // Only the home folder's storage has its trash in the data folder; the
    // trash of any other storage would be at its top.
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

TrashMove MoveToTrash(int dirfd, const QByteArray& name, const QByteArray& absolutePath,
                      bool folder) {
    struct stat file {};
    if (fstatat(dirfd, name.constData(), &file, AT_SYMLINK_NOFOLLOW) != 0) {
        return Refused(TrashRefusal::NotMoved, FileErrorReason(FileTask::DeleteEntry, errno));
    }
    if (!(S_ISREG(file.st_mode) || (folder && S_ISDIR(file.st_mode)))) {
        return Refused(TrashRefusal::NoTrashHere, QStringLiteral("ふつうのファイルではありません"));
    }
    // The trash's paths are handed back as text: a name that does not
    // survive the way there and back would lead to another file, or none.
    if (QFile::encodeName(QFile::decodeName(name)) != name) {
        return Refused(TrashRefusal::NoTrashHere,
                       QStringLiteral("ファイル名にこのシステムで表せない文字があります"));
    }
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty()) {
        return Refused(TrashRefusal::NoTrashHere, QStringLiteral("ごみ箱の場所がわかりません"));
    }
    const QString trash = data + QStringLiteral("/Trash");
    if (DeviceOfNearest(trash) != qint64(file.st_dev)) {
        return Refused(TrashRefusal::NoTrashHere,
                       QStringLiteral("ごみ箱が日記と別のドライブにあります"));
    }
    // The data folder is made owner only, as the base directory rules ask.
    if (MakePrivateFolders(QFile::encodeName(data)) != 0) {
        return Refused(TrashRefusal::Unusable, QStringLiteral("%1 を作れません").arg(data));
    }
    // The data folder itself is the user's to place (a link to another disk
    // is fine); the device check below still holds every folder inside it.
    const UniqueFd dataFd(
        open(QFile::encodeName(data).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dataFd.Valid()) {
        return Refused(TrashRefusal::Unusable, QStringLiteral("%1 を開けません").arg(data));
    }
    const TrashFolder top = OpenTrashFolder(dataFd.Get(), "Trash", file.st_dev, trash);
    if (!top.fd.Valid()) {
        return Refused(TrashRefusal::Unusable, top.reason);
    }
    const QString filesPath = trash + QStringLiteral("/files");
    const QString infoPath = trash + QStringLiteral("/info");
    const TrashFolder files = OpenTrashFolder(top.fd.Get(), "files", file.st_dev, filesPath);
    if (!files.fd.Valid()) {
        return Refused(TrashRefusal::Unusable, files.reason);
    }
    const TrashFolder info = OpenTrashFolder(top.fd.Get(), "info", file.st_dev, infoPath);
    if (!info.fd.Valid()) {
        return Refused(TrashRefusal::Unusable, info.reason);
    }

    const QByteArray text = TrashInfo(absolutePath);
    for (int attempt = 0; attempt < kTrashNameAttempts; ++attempt) {
        const QByteArray trashed = TrashName(name, attempt);
        const QByteArray infoName = trashed + ".trashinfo";
        // The information file claims the name: whoever makes it first owns
        // it, so two deletes never share one.
        UniqueFd infoFile(openat(info.fd.Get(), infoName.constData(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!infoFile.Valid()) {
            const int err = errno;
            if (err == EEXIST) {
                continue;
            }
            return Refused(TrashRefusal::Unusable,
                           QStringLiteral("%1 に書き込めません（%2）")
                               .arg(infoPath, FileErrorReason(FileTask::WritePage, err)));
        }
        int err = fchmod(infoFile.Get(), 0600) == 0 ? 0 : errno;
        if (err == 0) {
            err = WriteAll(infoFile.Get(), text);
        }
        if (err == 0 && fsync(infoFile.Get()) != 0) {
            err = errno;
        }
        if (err == 0) {
            err = infoFile.CloseChecked();
        }
        if (err != 0) {
            unlinkat(info.fd.Get(), infoName.constData(), 0);
            return Refused(TrashRefusal::Unusable,
                           QStringLiteral("%1 に書き込めません（%2）")
                               .arg(infoPath, FileErrorReason(FileTask::WritePage, err)));
        }
        err = MoveNoReplace(dirfd, name.constData(), files.fd.Get(), trashed.constData());
        if (err == 0) {
            fsync(files.fd.Get());
            TrashMove move;
            move.file.path = filesPath + u'/' + QFile::decodeName(trashed);
            move.file.infoPath = infoPath + u'/' + QFile::decodeName(infoName);
            return move;
        }
        unlinkat(info.fd.Get(), infoName.constData(), 0);
        if (err == EEXIST) {
            continue;
        }
        if (err == EXDEV) {
            return Refused(TrashRefusal::Unusable,
                           QStringLiteral("%1 が日記と別のドライブにあります").arg(filesPath));
        }
        return Refused(TrashRefusal::NotMoved, FileErrorReason(FileTask::DeleteEntry, err));
    }
    return Refused(TrashRefusal::Unusable,
                   QStringLiteral("ごみ箱に同じ名前のファイルが多すぎます"));
}

void DropTrashInfo(const TrashedFile& file) {
    if (!file.infoPath.isEmpty()) {
        QFile::remove(file.infoPath);
    }
}
