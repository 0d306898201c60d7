#include "export/html_diary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>

#include "diary/cp932.h"
#include "diary/entry_store.h"
#include "diary/file_errors.h"
#include "diary/folder_listing.h"
#include "diary/line_reader.h"
#include "diary/posix_write.h"

#ifndef PENLARK_HOME_PAGE_ADDRESS
#error "PENLARK_HOME_PAGE_ADDRESS must be defined by the build"
#endif

namespace {

constexpr QByteArrayView kCrLf = "\r\n";
constexpr QByteArrayView kBlackSquare = "\x81\xA1";  // ■ U+25A0 in CP932

QString PageDate(const QString& name) {
    return EntryStore::NameSlice(name, 1, 4) + QLatin1Char('/') +
           EntryStore::NameSlice(name, 5, 2) + QLatin1Char('/') + EntryStore::NameSlice(name, 7, 2);
}

void AppendEntryBlock(QByteArray& out, const EntryStore& store, const QString& name) {
    const QByteArray data = store.ReadEntryBytes(name);
    out.append(
        "<TABLE BORDER=0 CELLSPACING=0 WIDTH=80%><TR><TD BGCOLOR=#888888>"
        "<FONT COLOR=#FFFFFF><B>");
    out.append(kBlackSquare);
    out.append(FirstLine(data));
    out.append("</B> <FONT SIZE=2>(");
    out.append(EncodeCp932WithReferences(PageDate(name)));
    out.append(")</FONT></FONT></TD></TR><TR><TD>");
    out.append(LinesWithCrLf(AfterFirstLine(data)));
    out.append("</TD></TR></TABLE><BR>");
}

// Whether the existing file at info (a link followed) is one of the store's
// entry files.
bool IsEntryFile(const EntryStore& store, const QFileInfo& info) {
    const QString real = info.canonicalFilePath();
    const QString diary = QFileInfo(store.Folder()).canonicalFilePath();
    if (real.isEmpty() || diary.isEmpty())
        return false;
    const QFileInfo realInfo(real);
    return realInfo.absolutePath() == diary &&
           HasEntryExtension(QFile::encodeName(realInfo.fileName()));
}

QString PageFailure(const QString& reason) {
    return QStringLiteral("HTMLファイルを作成できませんでした。%1。").arg(reason);
}

// Why a page of `size` bytes could not be written to target: the file
// system's own error, unless it is plain that the disk is full.
QString WriteFailureReason(const QString& target, qsizetype size, int err) {
    struct statvfs fs {};
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    if (statvfs(folder.constData(), &fs) == 0 &&
        quint64(fs.f_bavail) * quint64(fs.f_frsize) < quint64(size) + 4096) {
        return FileErrorReason(FileTask::WritePage, ENOSPC);
    }
    return FileErrorReason(FileTask::WritePage, err);
}

// Puts bytes at target whole or not at all: they go to a temporary file
// beside it, reach the disk, and only then replace target by a rename. A
// link at target is followed, and an existing page keeps its permissions.
// Gives 0 or the errno of the failure; on failure nothing is left behind.
int ReplaceWhole(const QString& target, const QByteArray& bytes) {
    const QFileInfo info(target);
    const QString finalPath = info.isSymLink() && info.exists() ? info.canonicalFilePath() : target;
    const QByteArray path = QFile::encodeName(finalPath);
    const QByteArray folder = QFile::encodeName(QFileInfo(finalPath).absolutePath());
    struct stat existing {};
    const bool replacing = stat(path.constData(), &existing) == 0;

    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = folder + "/.penlark-page-" +
               QByteArray::number(QRandomGenerator::system()->generate64(), 16) + ".tmp";
        fd = open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST)
            return errno;
    }
    if (fd < 0)
        return EEXIST;
    int err = replacing ? (fchmod(fd, existing.st_mode & 07777) == 0 ? 0 : errno) : 0;
    if (err == 0)
        err = WriteAll(fd, bytes);
    if (err == 0 && fsync(fd) != 0)
        err = errno;
    if (close(fd) != 0 && err == 0)
        err = errno;
    if (err == 0 && rename(temp.constData(), path.constData()) != 0)
        err = errno;
    if (err != 0) {
        unlink(temp.constData());
        return err;
    }
    const int dirFd = open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);  // the new name itself; best effort
        close(dirFd);
    }
    return 0;
}

}  // namespace

QString HomePageAddress() {
    return QString::fromUtf8(PENLARK_HOME_PAGE_ADDRESS);
}

QByteArray BuildHtmlDiary(const EntryStore& store, const QString& pageTitle,
                          const QStringList& listing) {
    const QByteArray title = EncodeCp932WithReferences(pageTitle);
    QByteArray page;
    page.reserve(1024 + listing.size() * 512);
    page.append("<HTML><HEAD><TITLE>").append(kCrLf);
    page.append(title).append(kCrLf);
    page.append("</TITLE></HEAD><BODY><CENTER><H1>").append(kCrLf);
    page.append(title).append(kCrLf);
    page.append("</H1><HR>").append(kCrLf);
    for (qsizetype i = listing.size() - 1; i >= 0; --i) {
        AppendEntryBlock(page, store, listing.at(i));
    }
    page.append(kCrLf);
    page.append("<HR>Made with <A HREF=\"")
        .append(EncodeCp932WithReferences(HomePageAddress()))
        .append("\">Penlark</A>.")
        .append(kCrLf);
    page.append("</CENTER></BODY></HTML>").append(kCrLf);
    return page;
}

ExportFileResult WriteExportFile(const EntryStore& store, const QString& outputPath,
                                 const std::function<QByteArray()>& build) {
    ExportFileResult result;
    auto fail = [&result](const QString& reason) {
        result.ok = false;
        result.reason = reason;
        return result;
    };
    if (outputPath.trimmed().isEmpty()) {
        return fail(QStringLiteral("ファイル名が入力されていません"));
    }
    // A relative path names a file in the diary folder; the process's
    // working folder is left alone.
    const QString target = QDir::cleanPath(QDir(store.Folder()).absoluteFilePath(outputPath));
    const QFileInfo targetInfo(target);
    if (targetInfo.isDir())
        return fail(FileErrorReason(FileTask::WritePage, EISDIR));
    if (outputPath.endsWith(QLatin1Char('/'))) {
        return fail(QStringLiteral("ファイル名が入力されていません"));
    }
    const QFileInfo folderInfo(targetInfo.absolutePath());
    if (!folderInfo.exists())
        return fail(FileErrorReason(FileTask::WritePage, ENOENT));
    if (!folderInfo.isDir())
        return fail(FileErrorReason(FileTask::WritePage, ENOTDIR));
    const QByteArray folderPath = QFile::encodeName(folderInfo.absoluteFilePath());
    if (access(folderPath.constData(), W_OK | X_OK) != 0) {
        return fail(FileErrorReason(FileTask::WritePage, errno));
    }
    if (targetInfo.exists() && access(QFile::encodeName(target).constData(), W_OK) != 0) {
        return fail(FileErrorReason(FileTask::WritePage, errno));
    }
    // The page replaces only a page: a device, a FIFO or a socket at that
    // path (or behind a link there) is never renamed over.
    if (targetInfo.exists() && !targetInfo.isFile()) {
        return fail(QStringLiteral("同じ名前の特殊なファイルがあります"));
    }
    // Nor an entry: a page written over an entry file would lose the entry.
    if (targetInfo.exists() && IsEntryFile(store, targetInfo)) {
        return fail(QStringLiteral("同じ名前の日記があります"));
    }

    // Every entry is read before the page file is touched.
    const QByteArray page = build();

    const int err = ReplaceWhole(target, page);
    if (err != 0)
        return fail(WriteFailureReason(target, page.size(), err));
    return result;
}

HtmlResult WriteHtmlDiary(const EntryStore& store, const QString& outputPath,
                          const QString& pageTitle, const QStringList& listing) {
    HtmlResult result;
    if (listing.isEmpty())
        return result;
    const ExportFileResult written = WriteExportFile(
        store, outputPath, [&] { return BuildHtmlDiary(store, pageTitle, listing); });
    if (!written.ok) {
        result.ok = false;
        result.error = PageFailure(written.reason);
        return result;
    }
    result.count = int(listing.size());
    return result;
}
