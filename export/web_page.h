#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

class EntryStore;

// The diary as one page for today's browsers and phones: HTML5 in UTF-8,
// every text escaped, every line of a body kept, no script. It stands beside
// the HTML diary page (html_diary.h), which keeps its own old form.

struct WebPageResult {
    int count = 0;          // entries written; 0 with ok true: the listing was empty
    bool ok = true;         // false: the page was not written (see error, declined)
    bool declined = false;  // an existing file was kept at the caller's word
    QString error;          // Japanese, ready to show to the user; empty when declined
};

// Text made safe for HTML element content and attribute values: & < > " '
// become references, and the control characters HTML does not allow in text
// (all below U+0020 but tab, LF and form feed, and U+007F to U+009F) become
// U+FFFD, so that the reader sees that something was there.
QString EscapeWebText(QStringView text);

// The whole page, UTF-8, newest entry first (listing is ascending, as
// EntryStore::ReadListing gives it). Each entry is an <article> with its
// title, its date and time (<time datetime="yyyy-mm-ddThh:mm:ss"> for a name
// of the program's own form, the file name for any other) and its body in a
// block that keeps its lines and spaces; blank lines at the end of a body
// are left out. An empty page title leaves the heading out.
QByteArray BuildWebPage(const EntryStore& store, const QString& pageTitle,
                        const QStringList& listing);
// The page in its three parts, for a writer that streams it: the head up
// to <main>, one entry's <article> from its listing name and its file's
// bytes (at most kEntryReadLimit of them), and the rest. Any thread may
// make them.
QByteArray WebPageHead(const QString& pageTitle);
QByteArray WebPageEntry(const QString& name, const QByteArray& bytes);
QByteArray WebPageTail();

// Writes the page to outputPath (relative paths are taken inside the diary
// folder) with the HTML diary page's checks and safe replacement: never
// over a folder, a special file or an entry, never a new ".drf" name in the
// diary folder, whole or not at all, a replaced file's permissions kept and
// a new one's from the umask. An empty listing writes nothing. When a file
// is there already and mayReplace is given, it is asked first (with the
// file's absolute path); false keeps the file and gives declined.
WebPageResult WriteWebPage(const EntryStore& store, const QString& outputPath,
                           const QString& pageTitle, const QStringList& listing,
                           const std::function<bool(const QString&)>& mayReplace = {});
