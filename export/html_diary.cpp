#include "export/html_diary.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>

#include "diary/files/file_errors.h"
#include "diary/files/folder_stream.h"
#include "diary/files/posix_write.h"
#include "diary/files/safe_write.h"
#include "diary/listing/folder_listing.h"
#include "diary/store/entry_store.h"
#include "diary/text/cp932.h"
#include "diary/text/entry_name.h"
#include "diary/text/line_reader.h"

#ifndef PENLARK_HOME_PAGE_ADDRESS
#error "PENLARK_HOME_PAGE_ADDRESS must be defined by the build"
#endif

namespace {

constexpr QByteArrayView kCrLf = "\r\n";
constexpr QByteArrayView kBlackSquare = "\x81\xA1";  // ■ U+25A0 in CP932

void AppendEntryBlock(QByteArray& out, const EntryStore& store, const QString& name) {
    const QByteArray data = store.ReadEntryBytes(name);
    out.append(
        "<TABLE BORDER=0 CELLSPACING=0 WIDTH=80%><TR><TD BGCOLOR=#888888>"
        "<FONT COLOR=#FFFFFF><B>");
    out.append(kBlackSquare);
    out.append(FirstLine(data));
    out.append("</B> <FONT SIZE=2>(");
    out.append(EncodeCp932WithReferences(EntryPageDate(name)));
    out.append(")</FONT></FONT></TD></TR><TR><TD>");
    out.append(LinesWithCrLf(AfterFirstLine(data)));
    out.append("</TD></TR></TABLE><BR>");
}

const QString kEntryNameReason = QStringLiteral(
    "日記フォルダーの中に「.drf」で終わる名前のファイルを作ると、日記として読まれてしまいます");

// Hidden names of pages being written.
constexpr QByteArrayView kTempPrefix = ".penlark-page-";

// The file the page goes to: target itself, or where a link at target leads.
QString PagePath(const QString& target) {
    const QFileInfo info(target);
    return info.isSymLink() && info.exists() ? info.canonicalFilePath() : target;
}

bool SameFolder(const QString& a, const QString& b) {
    struct stat sa {};
    struct stat sb {};
    return stat(QFile::encodeName(a).constData(), &sa) == 0 &&
           stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Whether a file at path (after links) would be one of the store's entries:
// a name ending in ".drf" directly in the diary folder, however the folder
// is reached.
bool TakesEntryName(const EntryStore& store, const QString& path) {
    const QFileInfo info(path);
    return HasEntryExtension(QFile::encodeName(info.fileName())) &&
           SameFolder(info.absolutePath(), store.Folder());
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

// Puts what put() writes at path (links already followed) whole or not at all, keeping
// an existing page's permissions. Gives 0 or the errno of the failure; on
// failure nothing is left behind.
int ReplaceWhole(const QString& path, const std::function<int(int fd)>& put) {
    const QFileInfo info(path);
    const UniqueFd folder = OpenFolder(QFile::encodeName(info.absolutePath()));
    if (!folder.Valid()) {
        return errno;
    }
    // A page writer killed where the file system has no nameless files left
    // its temporary here; pages are written rarely, so it goes now.
    RemoveStaleTemporaries(folder.Get(), kTempPrefix, 3600);
    SafeWriteOptions options;
    options.tempPrefix = kTempPrefix.toByteArray();
    // A page is made to be shared: the umask decides, as for any new file.
    return ReplaceFileWith(folder.Get(), QFile::encodeName(info.fileName()), put,
                           FileMode::Shared().KeepingReplaced(), options)
        .error;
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
    // Browsers that guess read a page with little Japanese as windows-1252.
    page.append(
            "<HTML><HEAD><META HTTP-EQUIV=\"Content-Type\" "
            "CONTENT=\"text/html; charset=Shift_JIS\"><TITLE>")
        .append(kCrLf);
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

namespace {

// The checks of an export's target: pagePath gets the file the export goes
// to (links followed) when it passes; otherwise the result says why not.
ExportFileResult CheckExportTarget(const EntryStore& store, const QString& outputPath,
                                   const std::function<bool(const QString&)>& mayReplace,
                                   QString& pagePath) {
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
    if (targetInfo.isDir()) {
        return fail(FileErrorReason(FileTask::WritePage, EISDIR));
    }
    if (outputPath.endsWith(QLatin1Char('/'))) {
        return fail(QStringLiteral("ファイル名が入力されていません"));
    }
    const QFileInfo folderInfo(targetInfo.absolutePath());
    if (!folderInfo.exists()) {
        return fail(FileErrorReason(FileTask::WritePage, ENOENT));
    }
    if (!folderInfo.isDir()) {
        return fail(FileErrorReason(FileTask::WritePage, ENOTDIR));
    }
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
    // Nor an entry: a page written over an entry file would lose the entry,
    // and a new page with an entry's name would be listed as one.
    pagePath = PagePath(target);
    if (TakesEntryName(store, pagePath)) {
        return fail(targetInfo.exists() ? QStringLiteral("同じ名前の日記があります")
                                        : kEntryNameReason);
    }
    // A dangling link there is replaced too, so it is asked about as well.
    const QFileInfo pageInfo(pagePath);
    if (mayReplace && (pageInfo.exists() || pageInfo.isSymLink()) && !mayReplace(pagePath)) {
        result.ok = false;
        result.declined = true;
        return result;
    }
    return result;
}

}  // namespace

ExportFileResult WriteExportFile(const EntryStore& store, const QString& outputPath,
                                 const std::function<QByteArray()>& build,
                                 const std::function<bool(const QString&)>& mayReplace) {
    QString pagePath;
    ExportFileResult result = CheckExportTarget(store, outputPath, mayReplace, pagePath);
    if (!result.ok) {
        return result;
    }

    // Every entry is read before the page file is touched.
    const QByteArray page = build();

    const int err = ReplaceWhole(pagePath, [&page](int fd) { return WriteAll(fd, page); });
    if (err != 0) {
        result.ok = false;
        result.reason = WriteFailureReason(pagePath, page.size(), err);
    }
    return result;
}

ExportFileResult StreamExportFile(const EntryStore& store, const QString& outputPath,
                                  const std::function<int(int fd)>& put,
                                  const std::function<bool(const QString&)>& mayReplace) {
    QString pagePath;
    ExportFileResult result = CheckExportTarget(store, outputPath, mayReplace, pagePath);
    if (!result.ok) {
        return result;
    }
    qint64 written = 0;
    const int err = ReplaceWhole(pagePath, [&put, &written](int fd) {
        const int putErr = put(fd);
        written = std::max<qint64>(0, lseek(fd, 0, SEEK_CUR));
        return putErr;
    });
    if (err != 0) {
        result.ok = false;
        result.reason = WriteFailureReason(pagePath, qsizetype(written), err);
    }
    return result;
}

HtmlResult WriteHtmlDiary(const EntryStore& store, const QString& outputPath,
                          const QString& pageTitle, const QStringList& listing) {
    HtmlResult result;
    if (listing.isEmpty()) {
        return result;
    }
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
