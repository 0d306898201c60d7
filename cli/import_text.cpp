// A folder of text files, one entry each, in UTF-8 or CP932.
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include "cli/import_source.h"
#include "diary/cp932.h"

namespace {

// The date and time a file's name holds: 2003-05-14, 2003_05_14,
// 2003.05.14, 20030514, 2003年5月14日, each perhaps followed by a time
// (21-07, 2107, 21:07:09, 210709), as in Penlark's own 20030514210709.drf.
QDateTime NameTime(const QString& baseName) {
    // The \2 asks for the same separator twice, so 2003-05.14 is not a date. The digit checks at
    // both ends keep a match from starting or ending inside a longer number. Month and day are in
    // groups 3 and 4, 5 and 6, or 7 and 8, depending on the form; the time is in 9 to 11.
    static const QRegularExpression pattern(QStringLiteral(
        R"((?<![0-9])([0-9]{4})(?:([-_.])([0-9]{1,2})\2([0-9]{1,2})|([0-9]{2})([0-9]{2})|)"
        R"(年([0-9]{1,2})月([0-9]{1,2})日)(?:[T _-]?([0-9]{2})[-:.h時]?([0-9]{2})(?:[-:.m分]?([0-9]{2}))?)?(?![0-9]))"));
    // NFKC turns full-width digits into ASCII ones, which is all that [0-9] matches.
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
        // An impossible date such as 20031399 is passed over and the search goes on; the first
        // real date in the name wins.
        if (!date.isValid()) {
            continue;
        }
        QTime time(0, 0);
        if (m.hasCaptured(9)) {
            time = QTime(m.captured(9).toInt(), m.captured(10).toInt(),
                         m.hasCaptured(11) ? m.captured(11).toInt() : 0);
            // An impossible time doesn't spoil the date: "2003-05-14 99-99" gives that day at
            // midnight.
            if (!time.isValid()) {
                time = QTime(0, 0);
            }
        }
        return QDateTime(date, time);
    }
    return {};
}

// The file's text, from UTF-8 (a byte-order mark is dropped) or else CP932;
// a null string when it is neither.
QString DecodeText(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    // UTF-8 goes first because its strict rules rarely fit CP932 text, while the reverse is less
    // clear. The conversion to QString is what runs the decoder, so hasError() means something
    // only after it.
    const QString text = utf8(bytes);
    if (!utf8.hasError()) {
        return text;
    }
    const QString cp932 = DecodeCp932(bytes);
    return cp932.contains(QChar::ReplacementCharacter) ? QString() : cp932;
}

}  // namespace

ImportSource ReadTextFolder(const QString& path) {
    ImportSource source;
    const QFileInfo info(path);
    if (!info.isDir()) {
        source.error = QStringLiteral("テキストファイルのフォルダーが見つかりません: %1").arg(path);
        return source;
    }
    const QFileInfoList files = QDir(path).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& file : files) {
        const QString name = file.fileName();
        const std::optional<QByteArray> read = ReadSourceFile(
            file.filePath(), name, QStringLiteral("日記にするには大きすぎます"), source);
        if (!read) {
            continue;
        }
        const QByteArray& bytes = *read;
        // A NUL is valid in UTF-8, so without this test binary data could pass as text.
        const QString text = bytes.contains('\0') ? QString() : DecodeText(bytes);
        // An empty file may also give a null string; the size test sends it on to be counted as
        // empty rather than as a problem.
        if (text.isNull() && !bytes.isEmpty()) {
            source.problems.push_back(
                {name,
                 QStringLiteral(
                     "UTF-8 のテキストとしても Shift_JIS (CP932) のテキストとしても読めません")});
            continue;
        }
        if (text.trimmed().isEmpty()) {
            ++source.emptySkipped;
            continue;
        }
        ImportEntry entry;
        entry.where = name;
        // Only the last suffix is dropped, so 2003.05.14.txt still gives the whole date.
        entry.when = NameTime(file.completeBaseName());
        if (!entry.when.isValid()) {
            entry.when = file.lastModified().toLocalTime();
            // Milliseconds are cut off, leaving whole seconds as in times taken from names.
            entry.when.setTime(QTime(entry.when.time().hour(), entry.when.time().minute(),
                                     entry.when.time().second()));
        }
        SplitTitleAndBody(text, 1, entry);
        source.entries.push_back(std::move(entry));
    }
    // Concerns a folder without files; one whose files are all blank gives no error, just a count
    // in emptySkipped.
    if (files.isEmpty()) {
        source.error = QStringLiteral("フォルダーにテキストファイルがありません: %1").arg(path);
    }
    return source;
}
