// A folder of text files, one entry each, in UTF-8 or CP932.
#include <fcntl.h>
#include <sys/stat.h>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>
#include <algorithm>

#include "cli/import_clock.h"
#include "cli/import_headings.h"
#include "cli/import_source.h"
#include "diary/files/folder_stream.h"
#include "diary/text/cp932.h"

namespace {

// The date and time a file's name holds: 2003-05-14, 2003_05_14,
// 2003.05.14, 20030514, 2003年5月14日, each perhaps followed by a time
// (21-07, 2107, 21:07:09, 210709), as in Penlark's own 20030514210709.drf.
std::optional<qint64> NameTime(const QString& baseName) {
    static const QRegularExpression pattern(QStringLiteral(
        R"((?<![0-9])([0-9]{4})(?:([-_.])([0-9]{1,2})\2([0-9]{1,2})|([0-9]{2})([0-9]{2})|)"
        R"(年([0-9]{1,2})月([0-9]{1,2})日)(?:[T _-]?([0-9]{2})[-:.h時]?([0-9]{2})(?:[-:.m分]?([0-9]{2}))?)?(?![0-9]))"));
    const QString form = baseName.normalized(QString::NormalizationForm_KC);
    for (auto it = pattern.globalMatch(form); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        auto pick = [&m](std::initializer_list<int> groups) {
            for (const int g : groups) {
                if (m.hasCaptured(g)) {
                    return m.captured(g).toInt();
                }
            }
            return 0;
        };
        const QDate date(m.captured(1).toInt(), pick({3, 5, 7}), pick({4, 6, 8}));
        if (!date.isValid()) {
            continue;
        }
        QTime time(0, 0);
        if (m.hasCaptured(9)) {
            time = QTime(m.captured(9).toInt(), m.captured(10).toInt(),
                         m.hasCaptured(11) ? m.captured(11).toInt() : 0);
            if (!time.isValid()) {
                time = QTime(0, 0);
            }
        }
        return WallSeconds(date, time);
    }
    return std::nullopt;
}

// UTF-8 text without its byte-order mark; a null string when bytes are not
// UTF-8.
QString DecodeUtf8(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    return utf8.hasError() ? QString() : text;
}

// CP932 text; a null string when bytes are not CP932.
QString DecodeStrictCp932(const QByteArray& bytes) {
    const QString text = DecodeCp932(bytes);
    return text.contains(QChar::ReplacementCharacter) ? QString() : text;
}

// A file name as it is shown and dated: UTF-8, else CP932 (names written on
// a Japanese Windows), else UTF-8 with each stray byte as U+FFFD.
QString ShownName(const QByteArray& raw) {
    QString name = DecodeUtf8(raw);
    if (name.isNull()) {
        name = DecodeStrictCp932(raw);
    }
    return name.isNull() ? QString::fromUtf8(raw) : name;
}

// The file's text, and a remark when it could be read in more than one way:
// UTF-8 (a byte-order mark is dropped) or CP932; a null string when it is
// neither. Of two readings the one the diary can hold wholly is taken, and
// UTF-8 when both (or neither) can be held.
QString DecodeText(const QByteArray& bytes, QString& remark) {
    const QString utf8 = DecodeUtf8(bytes);
    const QString cp932 = DecodeStrictCp932(bytes);
    if (utf8.isNull() || cp932.isNull() || bytes.startsWith("\xEF\xBB\xBF") || utf8 == cp932) {
        return utf8.isNull() ? cp932 : utf8;
    }
    if (!EncodeCp932(utf8).Ok() && EncodeCp932(cp932).Ok()) {
        remark = QStringLiteral(
            "UTF-8 としても Shift_JIS (CP932) としても読めるため、日記に保存できる Shift_JIS "
            "として読みました");
        return cp932;
    }
    remark = QStringLiteral(
        "UTF-8 としても Shift_JIS (CP932) としても読めるため、UTF-8 として読みました");
    return utf8;
}

// The entry's time: from the name, else the file's modification time.
qint64 FileTime(const QString& name, const struct stat& st) {
    const qsizetype dot = name.lastIndexOf(u'.');
    if (const std::optional<qint64> named = NameTime(dot > 0 ? name.left(dot) : name)) {
        return *named;
    }
    return LocalWallSeconds(st.st_mtime).value_or(0);
}

// A heading of jrnl's or this program's exports on the entry's first line
// gives its time and its title. This program's headings show minutes: the
// seconds come from the file's name when it names the same minute.
bool TakeHeading(const QString& name, ImportEntry& entry, ImportSource& source) {
    const std::optional<FileHeading> heading = ParseFileHeading(entry.title);
    if (!heading) {
        return true;
    }
    if (!heading->stamp.when) {
        source.problems.push_back(
            {name, QStringLiteral("1行目の見出しの日付か時刻が読めません: %1").arg(entry.title)});
        return false;
    }
    entry.when = *heading->stamp.when;
    const qsizetype dot = name.lastIndexOf(u'.');
    const std::optional<qint64> named = NameTime(dot > 0 ? name.left(dot) : name);
    if (!heading->stamp.hasSeconds && named && *named / 60 == entry.when / 60) {
        entry.when = *named;
    }
    entry.title = heading->starred ? StarredTitle(heading->title) : heading->title;
    QStringList lines = entry.body.isEmpty() ? QStringList() : entry.body.split(u'\n');
    // Markdown leaves a blank line after its heading.
    if (heading->markdown && !lines.isEmpty() && lines.first().trimmed().isEmpty()) {
        lines.removeFirst();
        ++entry.bodyLine;
    }
    if (heading->jrnlMarkdown) {
        // jrnl's Markdown gave each heading of the body one level more.
        static const QRegularExpression deeper(QStringLiteral("^#(#+ )"));
        for (QString& line : lines) {
            if (deeper.match(line).hasMatch()) {
                line.remove(0, 1);
            }
        }
    }
    entry.body = lines.join(u'\n');
    return true;
}

void ReadOne(int dirfd, const QByteArray& raw, ImportSource& source) {
    const QString name = ShownName(raw);
    if (raw.startsWith('.')) {
        source.leftOut.push_back({name, QStringLiteral("隠しファイルは読みません")});
        return;
    }
    struct stat st {};
    if (fstatat(dirfd, raw.constData(), &st, 0) != 0) {
        const int err = errno;
        struct stat link {};
        const bool dangling = err == ENOENT &&
                              fstatat(dirfd, raw.constData(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
                              S_ISLNK(link.st_mode);
        source.problems.push_back({name, dangling ? QStringLiteral("リンク先のファイルがありません")
                                                  : ReadErrorReason(err)});
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        source.leftOut.push_back({name, FileKindReason(st.st_mode)});
        return;
    }
    const std::optional<QByteArray> read = ReadSourceFile(
        dirfd, raw, name, kTextFileLimit, QStringLiteral("日記にするには大きすぎます"), source);
    if (!read) {
        return;
    }
    const QByteArray& bytes = *read;
    ImportEntry entry;
    entry.where = name;
    // One of this program's own entries is one already, in CP932 whatever
    // else its bytes could be read as: it is taken exactly as it is.
    if (const std::optional<qint64> own = EntryNameSeconds(name)) {
        entry.when = *own;
        entry.fileBytes = bytes;
        source.entries.push_back(std::move(entry));
        return;
    }
    QString remark;
    const QString text = bytes.contains('\0') ? QString() : DecodeText(bytes, remark);
    if (text.isNull() && !bytes.isEmpty()) {
        source.problems.push_back(
            {name, QStringLiteral(
                       "UTF-8 のテキストとしても Shift_JIS (CP932) のテキストとしても読めません")});
        return;
    }
    if (text.trimmed().isEmpty()) {
        ++source.emptySkipped;
        return;
    }
    if (!remark.isEmpty()) {
        source.notes.push_back({name, remark});
    }
    entry.when = FileTime(name, st);
    SplitTitleAndBody(text, 1, entry);
    if (!TakeHeading(name, entry, source)) {
        return;
    }
    if (entry.title.trimmed().isEmpty() && entry.body.trimmed().isEmpty()) {
        ++source.emptySkipped;
        return;
    }
    source.entries.push_back(std::move(entry));
}

}  // namespace

ImportSource ReadTextFolder(const QString& path) {
    ImportSource source;
    const UniqueFd dir = OpenFolder(QFile::encodeName(path));
    if (!dir.Valid()) {
        source.error = QStringLiteral("テキストファイルのフォルダーが見つかりません: %1").arg(path);
        return source;
    }
    // Names as the folder holds them, whatever their encoding.
    std::vector<QByteArray> names;
    FolderStream stream(dir.Get());
    if (!stream.Valid()) {
        source.error = QStringLiteral("テキストファイルのフォルダーを読めません（%1）: %2")
                           .arg(ReadErrorReason(errno), path);
        return source;
    }
    while (const dirent* item = stream.Next()) {
        const QByteArray raw(item->d_name);
        if (raw != "." && raw != "..") {
            names.push_back(raw);
        }
    }
    std::sort(names.begin(), names.end());
    for (const QByteArray& raw : names) {
        ReadOne(dir.Get(), raw, source);
    }
    if (source.entries.empty() && source.problems.empty() && source.emptySkipped == 0) {
        source.error = QStringLiteral("フォルダーにテキストファイルがありません: %1").arg(path);
    }
    return source;
}
