#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <optional>

// The lines with which other programs, and this program's own exports, head
// an entry with its date and time.

// A date and time as such a heading writes it: "2024-01-02 09:00:00 AM"
// (jrnl's default), "2024-01-02 21:00" or "2024-01-02 21:00:00" (its
// 24-hour forms), or the date alone (midnight, as jrnl takes it), with "-"
// or "/" between the parts of the date.
struct HeadingStamp {
    // Wall-clock seconds (cli/import_clock.h); nothing when the text has the
    // shape of a stamp but is no real date or time (2024-13-01).
    std::optional<qint64> when;
    bool hasSeconds = false;
};
std::optional<HeadingStamp> ParseHeadingStamp(QStringView text);

// The header of an entry in jrnl's journal file, "[stamp] title": a line
// beginning with "[", a stamp, "] " (jrnl reads no header without that
// space). A title that ends in "*" is jrnl's star, which the title loses.
struct JrnlHeader {
    HeadingStamp stamp;
    QString stampText;  // what stood between the brackets
    QString title;
    bool starred = false;
};
std::optional<JrnlHeader> ParseJrnlHeader(QStringView line);

// A heading found at the top of a text file of one entry: jrnl's header (its
// text export), jrnl's Markdown "# stamp title", this program's text export
// "■ yyyy/mm/dd hh:mm title" or its Markdown "## yyyy/mm/dd hh:mm title".
struct FileHeading {
    HeadingStamp stamp;
    QString title;
    bool starred = false;
    // A Markdown heading, after which a blank line opens the body.
    bool markdown = false;
    // jrnl's Markdown, which gives each heading of the body one "#" more.
    bool jrnlMarkdown = false;
};
std::optional<FileHeading> ParseFileHeading(QStringView line);

// The title a starred entry is given: ★ before it.
QString StarredTitle(const QString& title);
