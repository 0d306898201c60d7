#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

#include "cli/entry_text.h"

class EntryStore;

// The UTF-8 exports, newest entry first, every line ended by LF. names is a
// listing (ascending); each entry gives its date and time, title and body.
// An entry whose file is larger than kEntrySizeLimit is left out and added
// to tooLarge: the export is then not to be used.

// "# <page title>", then for each entry a blank line, "## yyyy/mm/dd hh:mm
// <title>", a blank line and the body (blank lines at its end left out).
QByteArray BuildMarkdownExport(const EntryStore& store, const QString& pageTitle,
                               const QStringList& names, std::vector<TooLargeEntry>& tooLarge);
// For each entry "■ yyyy/mm/dd hh:mm <title>" and the body (blank lines at
// its end left out), a blank line between entries.
QByteArray BuildTextExport(const EntryStore& store, const QStringList& names,
                           std::vector<TooLargeEntry>& tooLarge);
// {"entries": [{"name", "date", "time", "title", "body"}, ...]}; date and
// time are null for a name that holds none.
QByteArray BuildJsonExport(const EntryStore& store, const QStringList& names,
                           std::vector<TooLargeEntry>& tooLarge);
