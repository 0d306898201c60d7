#include "cli/import_headings.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

#include "cli/import_clock.h"

namespace {

// One stamp; the year has four digits, the rest one or two. A date alone
// is midnight, as jrnl reads it.
const QString kStampPattern =
    QStringLiteral(R"(([0-9]{4})[-/]([0-9]{1,2})[-/]([0-9]{1,2}))"
                   R"((?:[ T]([0-9]{1,2}):([0-9]{2})(?::([0-9]{2}))?(?: ?([AaPp])[Mm])?)?)");

std::optional<HeadingStamp> StampOf(const QRegularExpressionMatch& m, int first) {
    HeadingStamp stamp;
    int hour = m.captured(first + 3).toInt();
    const QString half = m.captured(first + 6);
    if (!half.isEmpty()) {
        // 12 AM is midnight, 12 PM noon.
        if (hour < 1 || hour > 12) {
            return stamp;
        }
        hour = hour % 12 + (half.compare(u"p", Qt::CaseInsensitive) == 0 ? 12 : 0);
    }
    stamp.hasSeconds = m.hasCaptured(first + 5);
    const QDate date(m.captured(first).toInt(), m.captured(first + 1).toInt(),
                     m.captured(first + 2).toInt());
    const QTime time(hour, m.captured(first + 4).toInt(),
                     stamp.hasSeconds ? m.captured(first + 5).toInt() : 0);
    stamp.when = WallSeconds(date, time);
    return stamp;
}

// A title and jrnl's star at its end: "T *" (as jrnl writes it) or "T*".
void TakeStar(QString& title, bool& starred) {
    static const QRegularExpression star(QStringLiteral(R"(\s*\*\s*$)"));
    const QRegularExpressionMatch m = star.match(title);
    if (m.hasMatch()) {
        starred = true;
        title.truncate(m.capturedStart());
    }
}

}  // namespace

std::optional<HeadingStamp> ParseHeadingStamp(QStringView text) {
    static const QRegularExpression pattern(u'^' + kStampPattern + u'$');
    const QRegularExpressionMatch m = pattern.match(text);
    return m.hasMatch() ? StampOf(m, 1) : std::nullopt;
}

std::optional<JrnlHeader> ParseJrnlHeader(QStringView line) {
    if (!line.startsWith(u'[')) {
        return std::nullopt;
    }
    const qsizetype close = line.indexOf(QStringLiteral("] "));
    if (close < 0) {
        return std::nullopt;
    }
    const QStringView inside = line.sliced(1, close - 1);
    const std::optional<HeadingStamp> stamp = ParseHeadingStamp(inside);
    if (!stamp) {
        return std::nullopt;
    }
    JrnlHeader header;
    header.stamp = *stamp;
    header.stampText = inside.toString();
    header.title = line.sliced(close + 2).toString();
    TakeStar(header.title, header.starred);
    return header;
}

std::optional<FileHeading> ParseFileHeading(QStringView line) {
    if (const std::optional<JrnlHeader> jrnl = ParseJrnlHeader(line)) {
        FileHeading heading;
        heading.stamp = jrnl->stamp;
        heading.title = jrnl->title;
        heading.starred = jrnl->starred;
        return heading;
    }
    // jrnl's Markdown of one entry ("#") or of a whole journal ("###"),
    // then this program's own exports, which show minutes only.
    static const QRegularExpression jrnlMarkdown(QStringLiteral("^(#|###) ") + kStampPattern +
                                                 QStringLiteral("(?: (.*))?$"));
    static const QRegularExpression own(QStringLiteral(
        R"(^(■|##) ([0-9]{4})/([0-9]{2})/([0-9]{2}) ([0-9]{2}):([0-9]{2})(?: (.*))?$)"));
    if (const QRegularExpressionMatch m = jrnlMarkdown.match(line); m.hasMatch()) {
        FileHeading heading;
        heading.stamp = *StampOf(m, 2);
        heading.title = m.captured(9);
        heading.markdown = true;
        heading.jrnlMarkdown = m.captured(1) == u"#";
        return heading;
    }
    if (const QRegularExpressionMatch m = own.match(line); m.hasMatch()) {
        FileHeading heading;
        heading.stamp.when =
            WallSeconds(QDate(m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt()),
                        QTime(m.captured(5).toInt(), m.captured(6).toInt()));
        heading.title = m.captured(7);
        heading.markdown = m.captured(1) == u"##";
        return heading;
    }
    return std::nullopt;
}

QString StarredTitle(const QString& title) {
    return u'★' + title;
}
