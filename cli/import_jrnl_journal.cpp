// jrnl's own journal file: each entry begins with a line "[stamp] title"
// (a starred one's ends in " *"), the body follows line for line, and a
// blank line stands between two entries.
#include <QRegularExpression>
#include <QStringList>

#include "cli/import_clock.h"
#include "cli/import_headings.h"
#include "cli/import_source.h"
#include "diary/text/line_breaks.h"

namespace {

QString Lines(int first, int last) {
    return first == last ? QStringLiteral("%1行目").arg(first)
                         : QStringLiteral("%1〜%2行目").arg(first).arg(last);
}

}  // namespace

bool LooksLikeJrnlJournal(const QString& text) {
    static const QRegularExpression header(QStringLiteral(R"((?:^|\n)\[[0-9]{4}[-/][^\]\n]*\] )"));
    return header.match(text).hasMatch();
}

void ReadJrnlJournal(const QString& fileText, const QString& fileName, ImportSource& source) {
    QStringList lines = ToLineBreaks(fileText).split(u'\n');
    // The line end of the last line ends no line of its own.
    if (lines.size() > 1 && lines.last().isEmpty()) {
        lines.removeLast();
    }
    struct Found {
        qsizetype line;
        JrnlHeader header;
    };
    std::vector<Found> headers;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (std::optional<JrnlHeader> header = ParseJrnlHeader(lines.at(i))) {
            headers.push_back({i, std::move(*header)});
        }
    }
    if (headers.empty()) {
        source.error = QStringLiteral(
                           "jrnl の日記の見出し（[2024-01-02 09:00:00 AM] のような行）が"
                           "見つかりません: %1")
                           .arg(fileName);
        return;
    }
    // jrnl itself passes over what stands before the first header.
    const qsizetype first = headers.front().line;
    for (qsizetype i = 0; i < first; ++i) {
        if (!lines.at(i).trimmed().isEmpty()) {
            source.leftOut.push_back(
                {Lines(1, int(first)),
                 QStringLiteral(
                     "最初の日記の見出しより前にあり、jrnl も日記として読まない文です")});
            break;
        }
    }
    for (size_t k = 0; k < headers.size(); ++k) {
        const Found& found = headers[k];
        const int lineNumber = int(found.line) + 1;
        const QString where =
            QStringLiteral("%1行目（%2）").arg(lineNumber).arg(found.header.stampText);
        if (!found.header.stamp.when) {
            source.problems.push_back({where, QStringLiteral("日付か時刻が読めません")});
            continue;
        }
        const qsizetype end = k + 1 < headers.size() ? headers[k + 1].line : lines.size();
        QStringList body = lines.mid(found.line + 1, end - found.line - 1);
        // The blank line between two entries belongs to neither.
        if (k + 1 < headers.size() && !body.isEmpty() && body.last().isEmpty()) {
            body.removeLast();
        }
        ImportEntry entry;
        entry.when = *found.header.stamp.when;
        entry.where = where;
        entry.title = found.header.starred ? StarredTitle(found.header.title) : found.header.title;
        entry.body = body.join(u'\n');
        entry.bodyless = body.isEmpty();
        entry.titleLine = lineNumber;
        entry.bodyLine = lineNumber + 1;
        if (entry.title.trimmed().isEmpty() && entry.body.trimmed().isEmpty()) {
            ++source.emptySkipped;
            continue;
        }
        source.entries.push_back(std::move(entry));
    }
}
