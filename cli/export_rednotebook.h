#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QtGlobal>
#include <optional>

#include "cli/entry_stream.h"
#include "cli/entry_text.h"
#include "cli/export_remarks.h"

class EntryStore;

// RedNotebook keeps a day's text, with no time and no title of its own. In
// that text each entry of the day stands after a line with its time and
// title, a heading of RedNotebook's markup: "=== 21:07:09 夜 ===" (an empty
// title gives "=== 21:07:09 ==="). A blank line stands between two entries.
QString RedNotebookHeading(const QTime& time, const QString& title);
struct RedNotebookHeadingLine {
    QTime time;
    QString title;
};
std::optional<RedNotebookHeadingLine> ParseRedNotebookHeading(QStringView line);

// A body line that would read as such a heading, which the export writes
// with a space before it.
bool LooksLikeRedNotebookHeading(QStringView line);

// The month files YYYY-MM.txt of RedNotebook's data folder for the entries
// names (ascending) of store, written into the folder folderPath (made when
// it is missing): YAML that maps each day of the month to {"text": ...}, as
// RedNotebook 2.29 reads it. Each month's entries are read oldest first on
// helper threads and go into its file as they are read, so that memory
// follows a window of entries rather than a month or the diary; the file
// takes its name once it is whole. A month file already in the folder is
// never replaced: such months are named before anything is written. When
// something fails, the month files this export wrote are removed again.
struct RedNotebookExport {
    bool ok = false;
    QString error;          // why nothing (more) was written
    QStringList written;    // month files written, in order
    int entries = 0;        // entries written
    ExportRemarks remarks;  // what RedNotebook's files cannot hold
};
RedNotebookExport WriteRedNotebookExport(const EntryStore& store, const QStringList& names,
                                         const QByteArray& folderPath,
                                         std::vector<TooLargeEntry>& tooLarge,
                                         const StreamOptions& options = {});
