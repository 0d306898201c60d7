/*
 * Puts an export at a path given as raw bytes, for names Qt's own strings would change.
 * WriteExportFileAt hands its ready bytes to StreamExportFileAt, which resolves the path to an
 * open folder and a name in it, refuses unsuitable targets, and only then lets the caller's put()
 * fill the file. Checks and replacement share the one folder descriptor, so both act on the same
 * folder even if its path is renamed meanwhile.
 */
#include "cli/export_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "diary/files/file_errors.h"
#include "diary/files/folder_stream.h"
#include "diary/files/posix_write.h"
#include "diary/files/safe_write.h"
#include "diary/listing/folder_listing.h"
#include "diary/store/entry_store.h"

namespace {

// The page writer's own hidden names, so that its sweep finds ours too.
constexpr QByteArrayView kTempPrefix = ".penlark-page-";

ExportFileResult Failed(const QString& reason) {
    ExportFileResult result;
    result.ok = false;
    result.reason = reason;
    return result;
}

ExportFileResult Failed(int err) {
    return Failed(FileErrorReason(FileTask::WritePage, err));
}

}  // namespace

bool ExportFileNameCarried(const QByteArray& path) {
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    // Bytes that are not UTF-8 do not survive the round trip: a lone 0xFF decodes to U+FFFD and
    // comes back as EF BF BD, so the names differ.
    return QFile::encodeName(QFile::decodeName(name)) == name;
}

ExportFileResult WriteExportFileAt(const EntryStore& store, const QByteArray& path,
                                   const QByteArray& bytes) {
    return StreamExportFileAt(store, path, [&bytes](int fd) { return WriteAll(fd, bytes); });
}

ExportFileResult StreamExportFileAt(const EntryStore& store, const QByteArray& path,
                                    const std::function<int(int fd)>& put) {
    QByteArray target = path;
    struct stat st {};
    const bool exists = stat(target.constData(), &st) == 0;
    // Tested before the trailing slash, so "out/" naming an existing folder is reported as a
    // folder, not as a missing file name.
    if (exists && S_ISDIR(st.st_mode)) {
        return Failed(EISDIR);
    }
    if (target.endsWith('/')) {
        return Failed(QStringLiteral("ファイル名が入力されていません"));
    }
    // A link is followed: the file it leads to is replaced, as for a page.
    struct stat link {};
    if (exists && lstat(target.constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
        const std::unique_ptr<char, decltype(&std::free)> real(
            realpath(target.constData(), nullptr), &std::free);
        if (!real) {
            return Failed(errno);
        }
        target = real.get();
    }
    // "/a.txt" has its slash at 0, where left() would give an empty folder, hence "/".
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folderPath = slash <= 0 ? QByteArray("/") : target.left(slash);
    const QByteArray name = target.mid(slash + 1);
    const UniqueFd folder = OpenFolder(folderPath);
    if (!folder.Valid()) {
        return Failed(errno);
    }
    // Replacing a file takes write permission on its folder alone, so the file's own is asked for
    // too; otherwise a read-only file would be replaced.
    if (faccessat(folder.Get(), ".", W_OK | X_OK, 0) != 0 ||
        (exists && faccessat(folder.Get(), name.constData(), W_OK, 0) != 0)) {
        return Failed(errno);
    }
    if (exists && !S_ISREG(st.st_mode)) {
        return Failed(QStringLiteral("同じ名前の特殊なファイルがあります"));
    }
    // A file named like an entry in the diary folder would be one.
    struct stat here {};
    struct stat diary {};
    // Device and inode are compared because the same folder can be reached by differently spelled
    // paths.
    if (HasEntryExtension(name) && fstat(folder.Get(), &here) == 0 &&
        stat(QFile::encodeName(store.Folder()).constData(), &diary) == 0 &&
        here.st_dev == diary.st_dev && here.st_ino == diary.st_ino) {
        return Failed(exists ? QStringLiteral("同じ名前の日記があります")
                             : QStringLiteral("日記フォルダーの中に「.drf」で終わる名前のファイルを"
                                              "作ると、日記として読まれてしまいます"));
    }
    // Swept only after every refusal above, so a refused export removes nothing.
    RemoveStaleTemporaries(folder.Get(), kTempPrefix, 3600);
    SafeWriteOptions options;
    options.tempPrefix = kTempPrefix.toByteArray();
    // Exports are made to be shared: the umask decides, as for any new file.
    const SafeWriteResult written =
        ReplaceFileWith(folder.Get(), name, put, FileMode::Shared().KeepingReplaced(), options);
    if (!written.Ok()) {
        return Failed(written.error);
    }
    return {};
}
