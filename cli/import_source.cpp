/*
 * Reads source files for the importers under a size limit and turns failures into Japanese
 * messages. ReadSourceFile calls ReadBoundedFile and records a failure in the ImportSource it is
 * given, so a caller only has to stop when no bytes come back. ReadBoundedFile holds no state
 * between calls and gets its wording from the errno and file mode helpers. SplitTitleAndBody works
 * apart from the reading, on text that is already decoded.
 */
#include "cli/import_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QStringList>
#include <cerrno>
#include <cstring>

#include "diary/files/unique_fd.h"
#include "diary/text/line_breaks.h"

QString SizeLimitText(qsizetype limit) {
    // Whole MiB by integer division: 16777216 gives "16 MiB", but a limit under 1 MiB would show
    // as 0.
    return QStringLiteral("%1 MiB").arg(limit / (1024 * 1024));
}

QString ReadErrorReason(int err) {
    switch (err) {
        case EACCES:
        case EPERM:
            return QStringLiteral("読む権限がありません");
        case ENOENT:
        case ENOTDIR:
            return QStringLiteral("ファイルがありません");
        case ELOOP:
            return QStringLiteral("リンクをたどれません（輪になっているか、深すぎます）");
        case EIO:
            return QStringLiteral("ディスクの読み書きでエラーが起きました");
        case ENAMETOOLONG:
            return QStringLiteral("ファイル名が長すぎます");
        default:
            break;
    }
    return QStringLiteral("ファイルを読めません（%1）")
        .arg(QString::fromLocal8Bit(std::strerror(err)));
}

QString FileKindReason(unsigned mode) {
    if (S_ISREG(mode)) {
        return {};
    }
    if (S_ISDIR(mode)) {
        return QStringLiteral("フォルダーの中は読みません");
    }
    if (S_ISFIFO(mode)) {
        return QStringLiteral("名前付きパイプ (FIFO) は読みません");
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return QStringLiteral("デバイスは読みません");
    }
    if (S_ISSOCK(mode)) {
        return QStringLiteral("ソケットは読みません");
    }
    return QStringLiteral("普通のファイルではないので読みません");
}

SourceFile ReadBoundedFile(int dirfd, const QByteArray& path, qsizetype limit) {
    SourceFile file;
    // Looked at before it is opened: opening a device can do something.
    struct stat st {};
    // Flag 0 follows links, so the mode and size are those of the target, and a broken link ends
    // here with ENOENT.
    if (fstatat(dirfd, path.constData(), &st, 0) != 0) {
        file.error = ReadErrorReason(errno);
        return file;
    }
    file.error = FileKindReason(st.st_mode);
    if (!file.error.isEmpty()) {
        return file;
    }
    if (st.st_size > limit) {
        file.tooLarge = true;
        return file;
    }
    // O_NONBLOCK keeps the open from waiting for a writer if a FIFO has taken the name since the
    // check above.
    const UniqueFd fd(
        openat(dirfd, path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.Valid()) {
        file.error = ReadErrorReason(errno);
        return file;
    }
    // The name may lead somewhere else by now.
    if (fstat(fd.Get(), &st) != 0) {
        file.error = ReadErrorReason(errno);
        return file;
    }
    file.error = FileKindReason(st.st_mode);
    if (!file.error.isEmpty()) {
        return file;
    }
    // One byte more than the reported size leaves room for the read that returns 0: a 10-byte file
    // gets 11 bytes and needs no resize. The size is only a first guess, as the file may still
    // change.
    QByteArray bytes(qMin<qsizetype>(qMax<qsizetype>(st.st_size, 0), limit) + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (filled > limit) {
                file.tooLarge = true;  // it grew since
                return file;
            }
            // Growth stops at limit + 1, and that extra byte is what tells a file over the limit
            // from one exactly at it.
            bytes.resize(qMin(limit + 1, filled * 2 + 4096));
        }
        const ssize_t got = read(fd.Get(), bytes.data() + filled, size_t(bytes.size() - filled));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            file.error = ReadErrorReason(errno);
            return file;
        }
        if (got == 0) {
            break;
        }
        filled += got;
    }
    if (filled > limit) {
        file.tooLarge = true;
        return file;
    }
    bytes.truncate(filled);
    file.error.clear();
    file.bytes = std::move(bytes);
    return file;
}

std::optional<QByteArray> ReadSourceFile(int dirfd, const QByteArray& path, const QString& where,
                                         qsizetype limit, const QString& tooLarge,
                                         ImportSource& source) {
    SourceFile file = ReadBoundedFile(dirfd, path, limit);
    if (file.tooLarge) {
        source.problems.push_back(
            {where, QStringLiteral("%1（上限 %2）").arg(tooLarge, SizeLimitText(limit))});
    } else if (!file.bytes) {
        // An empty file has bytes, though none in number, so it is no problem here.
        source.problems.push_back({where, file.error});
    }
    return std::move(file.bytes);
}

void SplitTitleAndBody(const QString& text, int firstLine, ImportEntry& entry) {
    QStringList lines = ToLineBreaks(text).split(u'\n');
    int skipped = 0;
    while (!lines.isEmpty() && lines.first().trimmed().isEmpty()) {
        lines.removeFirst();
        ++skipped;
    }
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty()) {
        lines.removeLast();
    }
    entry.title = lines.isEmpty() ? QString() : lines.takeFirst();
    entry.body = lines.join(u'\n');
    entry.titleLine = firstLine + skipped;
    entry.bodyLine = entry.titleLine + 1;
}
