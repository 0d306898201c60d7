#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

class EntryStore;

// One picture of an entry as a page links it.
struct WebPicture {
    QString href;  // where the page finds it, escaped for a URL
    QString name;  // its file name
};

// The entries' pictures as an export links them: beside the page in a
// folder of its own, folderHref/<entry>/<picture> (WebPagePictureFolder),
// or, with folderHref empty, where they are in the diary (file: URLs).
// Made once per export, it reads the diary folder once; Of may be asked
// from any thread.
class WebPagePictures {
  public:
    WebPagePictures(const EntryStore& store, QString folderHref = {});
    bool Any() const { return !folders_.isEmpty(); }
    // The pictures of the entry listed as name, by file name.
    QList<WebPicture> Of(const QString& name) const;
    // The same for the entry's bare file name (any thread).
    QList<WebPicture> OfFile(const QByteArray& diskName) const;
    // Their full paths in the diary, by the entry's bare file name.
    QStringList PathsOfFile(const QByteArray& diskName) const;

  private:
    const EntryStore& store_;
    QString folderHref_;
    QSet<QByteArray> folders_;
};

// The folder beside a page at pagePath that holds its pictures: the page's
// name without its extension, then ".files" ("diary.html": "diary.files").
QString WebPagePictureFolder(const QString& pagePath);
// Copies the pictures of the listed entries into that folder, one folder
// per entry, each file written whole under a hidden name and then given its
// own; gives the error, empty when all went well (or there were none).
QString CopyWebPagePictures(const EntryStore& store, const QStringList& listing,
                            const QString& pagePath);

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
// are left out. An empty page title leaves the heading out. An entry with
// pictures shows them under its text, each linked to the full picture, as
// pictures gives them (none given: where they are in the diary).
QByteArray BuildWebPage(const EntryStore& store, const QString& pageTitle,
                        const QStringList& listing, const WebPagePictures* pictures = nullptr);
// The page in its three parts, for a writer that streams it: the head up
// to <main>, one entry's <article> from its listing name and its file's
// bytes (at most kEntryReadLimit of them), and the rest. Any thread may
// make them.
// A page with pictures lets the browser load images beside it (and only
// those: the page still loads nothing else).
QByteArray WebPageHead(const QString& pageTitle, bool withPictures = false);
QByteArray WebPageEntry(const QString& name, const QByteArray& bytes,
                        const QList<WebPicture>& pictures = {});
QByteArray WebPageTail();

// Writes the page to outputPath (relative paths are taken inside the diary
// folder) with the HTML diary page's checks and safe replacement: never
// over a folder, a special file or an entry, never a new ".drf" name in the
// diary folder, whole or not at all, a replaced file's permissions kept and
// a new one's from the umask. An empty listing writes nothing. When a file
// is there already and mayReplace is given, it is asked first (with the
// file's absolute path); false keeps the file and gives declined. The
// entries' pictures go beside it (CopyWebPagePictures).
WebPageResult WriteWebPage(const EntryStore& store, const QString& outputPath,
                           const QString& pageTitle, const QStringList& listing,
                           const std::function<bool(const QString&)>& mayReplace = {});
