#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "cli/entry_stream.h"
#include "cli/entry_text.h"

class EntryStore;
class WebPagePictures;

// The UTF-8 exports, newest entry first, every line ended by LF; names is a
// listing (ascending), and each entry gives its date and time, title and
// body.
enum class ExportFormat {
    // An entry's pictures follow its body as images linked by their paths.
    // "# <page title>", then for each entry a blank line, "## yyyy/mm/dd
    // hh:mm <title>" (no space after the time for an empty title), a blank line and the body (blank
    // lines at its end left
    // out).
    Markdown,
    // For each entry "■ yyyy/mm/dd hh:mm <title>" and the body (blank lines
    // at its end left out), a blank line between entries.
    Text,
    // {"entries": [{"name", "date", "time", "title", "body"}, ...]}; date
    // and time are null for a name that holds none, body for a file of its
    // title line alone; an entry with pictures also has "pictures", their
    // full paths.
    Json,
    // The web page of web_page.h, as BuildWebPage makes it (every entry
    // read up to kEntryReadLimit; none is too large for it).
    Web,
};

// Gives the export to write() piece by piece, in order, as the entries are
// read (several at a time, a bounded window of them ahead); write() gives
// false to end it there. An entry whose file is larger than kEntrySizeLimit
// is added to tooLarge, and from the first one on nothing more goes to
// write(): what it was given is then not to be used. The rest are still
// looked at, so that tooLarge names them all. pictures links the web
// page's pictures (none given: where they are in the diary).
void StreamExport(ExportFormat format, const EntryStore& store, const QString& pageTitle,
                  const QStringList& names, std::vector<TooLargeEntry>& tooLarge,
                  const std::function<bool(QByteArrayView bytes)>& write,
                  const StreamOptions& options = {}, const WebPagePictures* pictures = nullptr);
