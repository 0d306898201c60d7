#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class EntryStore;

struct HtmlResult {
    int count = 0;   // entries written; 0 with ok true: the listing was empty
    bool ok = true;  // false: the page could not be written (see error)
    QString error;   // Japanese, ready to show to the user
};

// The web address the page's footer links to (the HomePageAddress build
// setting).
QString HomePageAddress();

// How the page's entries are read: on helper threads, a run of entries at a
// time, each run's blocks kept apart until the page is put together in the
// listing's order.
struct HtmlReadOptions {
    int threads = 0;  // 0: one per processor core (never more than the runs)
    // Entries a helper reads in one go: enough that handing out the runs
    // costs little beside the reads, few enough to share a small diary.
    qsizetype runSize = 64;
};

// The whole page read into memory, in pieces: the head (writes 1 to 5),
// the entry blocks of write 6 in runs, newest first, and the end (the CR LF
// of write 6, the footer and write 8). The pieces, in order, are the page.
struct HtmlPage {
    std::vector<QByteArray> pieces;

    qsizetype Size() const;
    QByteArray Joined() const;
    // Writes the pieces to fd in order: 0 or the errno of the failure.
    int WriteTo(int fd) const;
};

// The whole page, CP932 bytes, newest entry first. Entry titles and bodies
// are copied from the files' own bytes, line ends made CR LF; the page title
// is converted, a character CP932 cannot hold becoming &#NNNN;. Every entry
// file is opened, read and closed before it gives.
HtmlPage ReadHtmlDiary(const EntryStore& store, const QString& pageTitle,
                       const QStringList& listing, const HtmlReadOptions& options = {});
// The same page in one piece.
QByteArray BuildHtmlDiary(const EntryStore& store, const QString& pageTitle,
                          const QStringList& listing, const HtmlReadOptions& options = {});

// Writes the page to outputPath (relative paths are taken inside the diary
// folder). An empty listing writes nothing. An existing page is replaced
// whole or not at all, once every entry has been read.
HtmlResult WriteHtmlDiary(const EntryStore& store, const QString& outputPath,
                          const QString& pageTitle, const QStringList& listing,
                          const HtmlReadOptions& options = {});

struct ExportFileResult {
    bool ok = true;
    // mayReplace said no: nothing was written (ok is false, reason empty).
    bool declined = false;
    QString reason;  // Japanese, without a final "。", on failure
};

// Puts what build() gives at outputPath (relative paths are taken inside
// the diary folder) with the checks of the page: never over a folder, a
// special file or an entry of the diary; an existing file is replaced
// whole or not at all. build() runs only once the path has passed. When a
// file is already there and mayReplace is given, it is asked first (with
// the file's absolute path, links followed); false leaves the file as it is.
ExportFileResult WriteExportFile(const EntryStore& store, const QString& outputPath,
                                 const std::function<QByteArray()>& build,
                                 const std::function<bool(const QString&)>& mayReplace = {});
// The same, the file's bytes written by put() to the new file's descriptor
// as they are made (0 or an errno): nothing is held whole, and the file at
// outputPath is replaced only once put() has succeeded.
ExportFileResult StreamExportFile(const EntryStore& store, const QString& outputPath,
                                  const std::function<int(int fd)>& put,
                                  const std::function<bool(const QString&)>& mayReplace = {});
