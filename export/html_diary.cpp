#include "export/html_diary.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <unistd.h>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <system_error>
#include <thread>

#include "diary/files/entry_file.h"
#include "diary/files/file_errors.h"
#include "diary/files/folder_stream.h"
#include "diary/files/posix_write.h"
#include "diary/files/safe_write.h"
#include "diary/listing/folder_listing.h"
#include "diary/search/entry_search.h"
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

// The date part of a title bar. A name of ASCII characters alone (every
// name the program gives) is its own CP932, sliced as EntryPageDate slices.
void AppendPageDate(QByteArray& out, const QString& name) {
    const bool ascii =
        std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (!ascii) {
        out.append(EncodeCp932WithReferences(EntryPageDate(name)));
        return;
    }
    auto slice = [&](qsizetype from, qsizetype length) {
        for (qsizetype i = from; i < std::min(name.size(), from + length); ++i) {
            out.append(char(name.at(i).unicode()));
        }
    };
    slice(0, 4);
    out.append('/');
    slice(4, 2);
    out.append('/');
    slice(6, 2);
}

// Appends what LinesWithCrLf gives for data: the CR LF runs of an entry
// file are copied whole, and only a lone CR or LF is rewritten.
void AppendLinesWithCrLf(QByteArray& out, QByteArrayView data) {
    const char* const p = data.data();
    const qsizetype n = data.size();
    auto find = [p, n](char c, qsizetype from) {
        const void* at = from < n ? std::memchr(p + from, c, size_t(n - from)) : nullptr;
        return at ? qsizetype(static_cast<const char*>(at) - p) : n;
    };
    qsizetype run = 0;  // the start of the bytes still to be copied as they are
    qsizetype cr = find('\r', 0);
    qsizetype lf = find('\n', 0);
    while (std::min(cr, lf) < n) {
        if (lf < n && cr + 1 == lf) {
            cr = find('\r', lf + 1);
            lf = find('\n', lf + 1);
            continue;
        }
        const qsizetype end = std::min(cr, lf);
        out.append(p + run, end - run);
        out.append(kCrLf);
        run = end + 1;
        if (end == cr) {
            cr = find('\r', run);
        } else {
            lf = find('\n', run);
        }
    }
    out.append(p + run, n - run);
    const bool ended = n - run >= 2 && p[n - 2] == '\r' && p[n - 1] == '\n';
    if (run < n && !ended) {
        out.append(kCrLf);
    }
}

void AppendEntryBlock(QByteArray& out, const QString& name, QByteArrayView data) {
    out.append(
        "<TABLE BORDER=0 CELLSPACING=0 WIDTH=80%><TR><TD BGCOLOR=#888888>"
        "<FONT COLOR=#FFFFFF><B>");
    out.append(kBlackSquare);
    out.append(FirstLine(data));
    out.append("</B> <FONT SIZE=2>(");
    AppendPageDate(out, name);
    out.append(")</FONT></FONT></TD></TR><TR><TD>");
    AppendLinesWithCrLf(out, AfterFirstLine(data));
    out.append("</TD></TR></TABLE><BR>");
}

// Reads the listing's entry files, from any thread: each through the diary
// folder's descriptor, at the path the store gives for its name.
class EntryFiles {
  public:
    EntryFiles(const EntryStore& store, const QStringList& listing)
        : source_(SearchSourceOf(store, listing)), dir_(OpenFolder(source_.folder)) {}

    qsizetype Count() const { return source_.names.size(); }
    const QString& Name(qsizetype index) const { return source_.names.at(index); }

    // What store.ReadEntryBytes gives for the name at index.
    QByteArray Read(qsizetype index) const {
        const QString& name = Name(index);
        const auto raw = source_.rawByName.constFind(name);
        const QByteArray file = raw == source_.rawByName.cend()
                                    ? QFile::encodeName(name) + source_.diskSuffix
                                    : raw.value();
        // A name that leads out of the folder is taken as the store takes it.
        if (!dir_.Valid() || file.contains('/')) {
            return OpenEntryFile(AT_FDCWD, (source_.folder + file).constData(), kEntryReadLimit,
                                 ReadUntil::Limit, source_.sealing)
                .bytes;
        }
        // An encrypted diary's, decrypted in memory.
        return OpenEntryFile(dir_.Get(), file.constData(), kEntryReadLimit, ReadUntil::Limit,
                             source_.sealing)
            .bytes;
    }

  private:
    const SearchSource source_;
    const UniqueFd dir_;
};

// The entry blocks of write 6, newest first, one piece per run of entries.
std::vector<QByteArray> ReadEntryBlocks(const EntryStore& store, const QStringList& listing,
                                        const HtmlReadOptions& options) {
    const EntryFiles files(store, listing);
    const qsizetype count = files.Count();
    const qsizetype runSize = std::max<qsizetype>(1, options.runSize);
    const qsizetype runs = (count + runSize - 1) / runSize;
    std::vector<QByteArray> blocks(static_cast<size_t>(runs));
    std::atomic<qsizetype> next{0};
    auto work = [&] {
        for (qsizetype r = next++; r < runs; r = next++) {
            QByteArray& out = blocks[size_t(r)];
            const qsizetype end = std::min(count, (r + 1) * runSize);
            // Position 0 is the newest entry, the last of the listing.
            for (qsizetype position = r * runSize; position < end; ++position) {
                const qsizetype index = count - 1 - position;
                AppendEntryBlock(out, files.Name(index), files.Read(index));
            }
            // The page is held whole until it is written: no room to spare.
            out.squeeze();
        }
    };
    const int helpers =
        int(std::min<qsizetype>(options.threads > 0 ? options.threads : UsableCores(), runs));
    std::vector<std::jthread> pool;
    try {
        for (int t = 1; t < helpers; ++t) {
            pool.emplace_back(work);
        }
    } catch (const std::system_error&) {
        // No more threads to be had: those started, and this one, do the work.
    }
    work();
    pool.clear();  // joins the helpers
    return blocks;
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

qsizetype HtmlPage::Size() const {
    qsizetype size = 0;
    for (const QByteArray& piece : pieces) {
        size += piece.size();
    }
    return size;
}

QByteArray HtmlPage::Joined() const {
    QByteArray page;
    page.reserve(Size());
    for (const QByteArray& piece : pieces) {
        page.append(piece);
    }
    return page;
}

int HtmlPage::WriteTo(int fd) const {
    std::vector<iovec> rest;
    rest.reserve(pieces.size());
    for (const QByteArray& piece : pieces) {
        if (!piece.isEmpty()) {
            rest.push_back({const_cast<char*>(piece.constData()), size_t(piece.size())});
        }
    }
    size_t first = 0;
    while (first < rest.size()) {
        const ssize_t n =
            writev(fd, rest.data() + first, int(std::min<size_t>(rest.size() - first, IOV_MAX)));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return errno;
        }
        if (n == 0) {
            return EIO;
        }
        // Past the pieces written whole, into the one cut short.
        auto left = size_t(n);
        while (first < rest.size() && left >= rest[first].iov_len) {
            left -= rest[first].iov_len;
            ++first;
        }
        if (left > 0) {
            rest[first].iov_base = static_cast<char*>(rest[first].iov_base) + left;
            rest[first].iov_len -= left;
        }
    }
    return 0;
}

HtmlPage ReadHtmlDiary(const EntryStore& store, const QString& pageTitle,
                       const QStringList& listing, const HtmlReadOptions& options) {
    const QByteArray title = EncodeCp932WithReferences(pageTitle);
    QByteArray head;
    // Browsers that guess read a page with little Japanese as windows-1252.
    head.append(
            "<HTML><HEAD><META HTTP-EQUIV=\"Content-Type\" "
            "CONTENT=\"text/html; charset=Shift_JIS\"><TITLE>")
        .append(kCrLf);
    head.append(title).append(kCrLf);
    head.append("</TITLE></HEAD><BODY><CENTER><H1>").append(kCrLf);
    head.append(title).append(kCrLf);
    head.append("</H1><HR>").append(kCrLf);

    HtmlPage page;
    std::vector<QByteArray> blocks = ReadEntryBlocks(store, listing, options);
    page.pieces.reserve(blocks.size() + 2);
    page.pieces.push_back(std::move(head));
    std::move(blocks.begin(), blocks.end(), std::back_inserter(page.pieces));

    QByteArray tail;
    tail.append(kCrLf);
    tail.append("<HR>Made with <A HREF=\"")
        .append(EncodeCp932WithReferences(HomePageAddress()))
        .append("\">Penlark</A>.")
        .append(kCrLf);
    tail.append("</CENTER></BODY></HTML>").append(kCrLf);
    page.pieces.push_back(std::move(tail));
    return page;
}

QByteArray BuildHtmlDiary(const EntryStore& store, const QString& pageTitle,
                          const QStringList& listing, const HtmlReadOptions& options) {
    return ReadHtmlDiary(store, pageTitle, listing, options).Joined();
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

namespace {

// WriteExportFile for a page read in pieces by build().
ExportFileResult WritePageFile(const EntryStore& store, const QString& outputPath,
                               const std::function<HtmlPage()>& build,
                               const std::function<bool(const QString&)>& mayReplace) {
    QString pagePath;
    ExportFileResult result = CheckExportTarget(store, outputPath, mayReplace, pagePath);
    if (!result.ok) {
        return result;
    }

    // Every entry is read before the page file is touched.
    const HtmlPage page = build();

    const int err = ReplaceWhole(pagePath, [&page](int fd) { return page.WriteTo(fd); });
    if (err != 0) {
        result.ok = false;
        result.reason = WriteFailureReason(pagePath, page.Size(), err);
    }
    return result;
}

}  // namespace

ExportFileResult WriteExportFile(const EntryStore& store, const QString& outputPath,
                                 const std::function<QByteArray()>& build,
                                 const std::function<bool(const QString&)>& mayReplace) {
    return WritePageFile(
        store, outputPath, [&build] { return HtmlPage{{build()}}; }, mayReplace);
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
                          const QString& pageTitle, const QStringList& listing,
                          const HtmlReadOptions& options) {
    HtmlResult result;
    if (listing.isEmpty()) {
        return result;
    }
    const ExportFileResult written = WritePageFile(
        store, outputPath, [&] { return ReadHtmlDiary(store, pageTitle, listing, options); }, {});
    if (!written.ok) {
        result.ok = false;
        result.error = PageFailure(written.reason);
        return result;
    }
    result.count = int(listing.size());
    return result;
}
