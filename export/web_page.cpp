/*
 * Turns diary entries into one HTML page and writes it to disk with copies of the pictures it
 * shows. Each entry's CP932 bytes are split into title and body, decoded, escaped and wrapped in
 * an article; the articles are joined from the end of the listing to its start, between a head and
 * a tail that open and close the same elements. WriteWebPage builds the page in the callback it
 * gives WriteExportFile, and copies pictures only after that has succeeded. Links and copies meet
 * because both take their folder from WebPagePictureFolder.
 */
#include "export/web_page.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QUrl>
#include <cstdio>

#include "diary/files/safe_write.h"
#include "diary/store/entry_pictures.h"
#include "diary/store/entry_store.h"
#include "diary/text/cp932.h"
#include "diary/text/entry_name.h"
#include "diary/text/line_reader.h"
#include "export/html_diary.h"

namespace {

// Reads well from a phone to a wide screen, light or dark as the reader's
// system is; nothing is loaded from elsewhere. The body keeps its lines and
// runs of spaces (pre-wrap) yet wraps at the window's edge, long words and
// addresses too.
constexpr char kStyle[] = R"(:root { color-scheme: light dark; }
html { -webkit-text-size-adjust: 100%; text-size-adjust: 100%; }
body {
  margin: 0 auto; max-width: 40rem; padding: 1.5rem 1rem 3rem;
  font-family: system-ui, sans-serif; line-height: 1.8;
  color: #222; background: #fcfcfa; overflow-wrap: anywhere;
}
h1 { font-size: 1.6rem; line-height: 1.4; margin: 0 0 1.5rem; }
article { border-top: 1px solid #ddd; padding: 1.25rem 0; }
h2 { font-size: 1.2rem; line-height: 1.5; margin: 0; }
.when { margin: 0.1rem 0 0.6rem; color: #666; font-size: 0.9rem; }
.text { margin: 0; white-space: pre-wrap; tab-size: 4; }
footer { border-top: 1px solid #ddd; padding-top: 1rem; color: #666; font-size: 0.85rem; }
a { color: #1a5fb4; }
@media (prefers-color-scheme: dark) {
  body { color: #e4e4e4; background: #1b1c1e; }
  article, footer { border-color: #3c3d40; }
  .when, footer { color: #a6a6a6; }
  a { color: #8ab4f8; }
}
)";

// CR counts as refused here, so text must reach the escaping already split into lines: a CR left
// in it would show as U+FFFD.
bool ControlHtmlRefuses(char16_t c) {
    if (c < 0x20) {
        return c != u'\t' && c != u'\n' && c != u'\f';
    }
    return c >= 0x7F && c <= 0x9F;
}

// Appends to out and leaves out each part that has nothing to show: no heading for an empty title,
// no text block for a blank body, no picture paragraph without pictures. The date line is written
// in every case.
void AppendEntry(QString& out, const QString& name, const QByteArray& bytes,
                 const QList<WebPicture>& pictures) {
    const QString title = DecodeCp932(FirstLine(bytes));
    QList<QByteArrayView> lines = SplitLines(AfterFirstLine(bytes));
    // Blank lines at the end of a body would only leave a gap before the
    // next entry; those within it stay.
    while (!lines.isEmpty() && DecodeCp932(lines.constLast()).trimmed().isEmpty()) {
        // Blankness is judged on the decoded text, so a line holding just a full-width space (two
        // bytes in CP932) is dropped too.
        lines.removeLast();
    }

    out += QStringLiteral("<article>\n");
    if (!title.isEmpty()) {
        out += QStringLiteral("<h2>") + EscapeWebText(title) + QStringLiteral("</h2>\n");
    }
    out += QStringLiteral("<p class=\"when\">");
    // An empty result means the name holds no date to give a machine, so the name itself stands
    // in. It can be any file name and therefore needs the escaping.
    if (const QString machine = EntryIsoDateTime(name); !machine.isEmpty()) {
        out += QStringLiteral("<time datetime=\"") + machine + QStringLiteral("\">") +
               EntryDisplayDate(name) + QStringLiteral("</time>");
    } else {
        out += EscapeWebText(name);
    }
    out += QStringLiteral("</p>\n");
    if (!lines.isEmpty()) {
        // The block's text starts right after its tag: a line break there
        // would show as a blank first line (only <pre> drops it).
        out += QStringLiteral("<div class=\"text\">");
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // The break goes between lines, not after each: "a", "" and "b" give "a\n\nb", and the
            // last line adds no empty one under pre-wrap.
            if (i > 0) {
                out += u'\n';
            }
            out += EscapeWebText(DecodeCp932(lines.at(i)));
        }
        out += QStringLiteral("</div>\n");
    }
    if (!pictures.isEmpty()) {
        out += QStringLiteral("<p class=\"pictures\">");
        for (const WebPicture& picture : pictures) {
            // Percent-encoding alone is not enough inside an attribute: the path of a file: URL
            // may still hold a bare &, which has to become a reference.
            const QString href = EscapeWebText(picture.href);
            out += QStringLiteral("<a href=\"") + href + QStringLiteral("\"><img src=\"") + href +
                   QStringLiteral("\" alt=\"") + EscapeWebText(picture.name) +
                   QStringLiteral("\" height=\"160\" loading=\"lazy\"></a>\n");
        }
        out += QStringLiteral("</p>\n");
    }
    out += QStringLiteral("</article>\n");
}

// Adds the closing "。" itself, so the reason must come without one, as WriteExportFile and
// CopyWebPagePictures give it.
QString WebPageFailure(const QString& reason) {
    return QStringLiteral("ページを作成できませんでした。%1。").arg(reason);
}

}  // namespace

// Works in a single pass and does not recognise references already there: "a<b" becomes "a&lt;b",
// and escaping that again would give "a&amp;lt;b". Each text must therefore pass through here
// exactly once.
QString EscapeWebText(QStringView text) {
    QString out;
    // The extra eighth is room for some references; a text that needs more still fits, as the
    // string grows.
    out.reserve(text.size() + text.size() / 8);
    // Goes by UTF-16 units. The halves of a surrogate pair match no case and pass unchanged, so
    // characters beyond U+FFFF survive.
    for (const QChar ch : text) {
        switch (ch.unicode()) {
            case u'&':
                out += QLatin1String("&amp;");
                break;
            case u'<':
                out += QLatin1String("&lt;");
                break;
            case u'>':
                out += QLatin1String("&gt;");
                break;
            case u'"':
                out += QLatin1String("&quot;");
                break;
            case u'\'':
                out += QLatin1String("&#39;");
                break;
            default:
                out += ControlHtmlRefuses(ch.unicode()) ? QChar(QChar::ReplacementCharacter) : ch;
                break;
        }
    }
    return out;
}

QByteArray WebPageHead(const QString& pageTitle, bool withPictures) {
    const QString title = EscapeWebText(pageTitle);
    QString page;
    // The charset comes first, well within the bytes a browser looks at
    // before it guesses.
    page += QStringLiteral(
        "<!DOCTYPE html>\n"
        "<html lang=\"ja\">\n"
        "<head>\n"
        "<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<meta name=\"color-scheme\" content=\"light dark\">\n"
        // Should anything ever slip through the escaping, the browser still
        // runs no script and loads nothing: the page needs only its style.
        "<meta http-equiv=\"Content-Security-Policy\" "
        "content=\"default-src 'none'; style-src 'unsafe-inline'");
    // The policy's default-src 'none' covers images too, so without this source the browser would
    // block every picture. 'self' serves a page fetched from a server, file: one opened from disk.
    // The content attribute is still open here; the next piece closes it.
    if (withPictures) {
        page += QStringLiteral("; img-src 'self' file:");
    }
    page += QStringLiteral("\">\n<meta name=\"generator\" content=\"Penlark\">\n");
    page += QStringLiteral("<title>") + title + QStringLiteral("</title>\n");
    page += QStringLiteral("<style>\n") + QString::fromUtf8(kStyle) + QStringLiteral("</style>\n");
    page += QStringLiteral("</head>\n<body>\n");
    // The title element above is written even when empty; it is just the visible heading that
    // goes.
    if (!title.isEmpty()) {
        page += QStringLiteral("<header>\n<h1>") + title + QStringLiteral("</h1>\n</header>\n");
    }
    page += QStringLiteral("<main>\n");
    return page.toUtf8();
}

QByteArray WebPageEntry(const QString& name, const QByteArray& bytes,
                        const QList<WebPicture>& pictures) {
    QString out;
    AppendEntry(out, name, bytes, pictures);
    return out.toUtf8();
}

// Closes main, body and html, which WebPageHead left open, so a change to the elements there needs
// its match here.
QByteArray WebPageTail() {
    return (QStringLiteral("</main>\n<footer>\n<p>Made with <a href=\"") +
            EscapeWebText(HomePageAddress()) +
            QStringLiteral("\">Penlark</a>.</p>\n</footer>\n</body>\n</html>\n"))
        .toUtf8();
}

QByteArray BuildWebPage(const EntryStore& store, const QString& pageTitle,
                        const QStringList& listing, const WebPagePictures* pictures) {
    const WebPagePictures inDiary(store);
    // Without pictures from the caller the links are file: URLs into the diary folder, which work
    // only where that folder can be reached.
    const WebPagePictures& linked = pictures != nullptr ? *pictures : inDiary;
    QByteArray page = WebPageHead(pageTitle, linked.Any());
    // A guess that saves regrowing, not a limit: 100 entries reserve 2048 + 51200 = 53248 bytes,
    // and longer pages still grow.
    page.reserve(2048 + listing.size() * 512);
    // The index has to be signed: it ends the loop by reaching -1, and an empty listing starts
    // there and gives head and tail alone.
    for (qsizetype i = listing.size() - 1; i >= 0; --i) {
        page += WebPageEntry(listing.at(i), store.ReadEntryBytes(listing.at(i)),
                             linked.Of(listing.at(i)));
    }
    page += WebPageTail();
    return page;
}

WebPageResult WriteWebPage(const EntryStore& store, const QString& outputPath,
                           const QString& pageTitle, const QStringList& listing,
                           const std::function<bool(const QString&)>& mayReplace) {
    WebPageResult result;
    if (listing.isEmpty()) {
        return result;
    }
    // An absolute outputPath comes through unchanged. The picture folder is worked out from this
    // full path, so it lands beside the page whatever the current directory is.
    const QString pagePath = QDir(store.Folder()).absoluteFilePath(outputPath);
    // Just the folder's last part goes into the links: a page at /a/diary.html links to
    // diary.files/..., so page and folder can be moved together.
    const WebPagePictures pictures(store, QFileInfo(WebPagePictureFolder(pagePath)).fileName());
    const ExportFileResult written = WriteExportFile(
        store, outputPath, [&] { return BuildWebPage(store, pageTitle, listing, &pictures); },
        mayReplace);
    // When the user declined, error stays empty, so the caller can tell a choice from a failure
    // and show no message.
    if (!written.ok) {
        result.ok = false;
        result.declined = written.declined;
        if (!written.declined) {
            result.error = WebPageFailure(written.reason);
        }
        return result;
    }
    // The page is in place from here on. A picture that cannot be copied turns ok false but leaves
    // the page and this count as they are.
    result.count = int(listing.size());
    if (pictures.Any()) {
        const QString why = CopyWebPagePictures(store, listing, pagePath);
        if (!why.isEmpty()) {
            result.ok = false;
            result.error = WebPageFailure(why);
        }
    }
    return result;
}

// The store is kept by reference and must outlive this object. The folder names are read once
// here; a picture folder added later is not noticed.
WebPagePictures::WebPagePictures(const EntryStore& store, QString folderHref)
    : store_(store),
      folderHref_(std::move(folderHref)),
      folders_(PictureFolderNames(store.Folder())) {}

QList<WebPicture> WebPagePictures::Of(const QString& name) const {
    return folders_.isEmpty() ? QList<WebPicture>() : OfFile(store_.DiskName(name));
}

// The look in the set comes first, so an entry without pictures costs no directory read. For the
// others the pictures are listed afresh on each call.
QList<WebPicture> WebPagePictures::OfFile(const QByteArray& disk) const {
    QList<WebPicture> pictures;
    const QByteArray folder = PictureFolderName(disk);
    if (!folders_.contains(folder)) {
        return pictures;
    }
    for (const EntryPicture& picture : EntryPictures(store_.Folder(), disk).List()) {
        WebPicture linked;
        linked.name = QFile::decodeName(picture.fileName);
        if (folderHref_.isEmpty()) {
            linked.href = QString::fromLatin1(QUrl::fromLocalFile(picture.path).toEncoded());
        } else {
            // Each part is encoded by itself and the slashes are put in afterwards, since encoding
            // the joined path would turn them into %2F. A folder "my diary.files" becomes
            // "my%20diary.files".
            linked.href = QString::fromLatin1(QUrl::toPercentEncoding(folderHref_) + '/' +
                                              QUrl::toPercentEncoding(QFile::decodeName(folder)) +
                                              '/' + QUrl::toPercentEncoding(linked.name));
        }
        pictures.append(linked);
    }
    return pictures;
}

QStringList WebPagePictures::PathsOfFile(const QByteArray& disk) const {
    QStringList paths;
    if (!folders_.contains(PictureFolderName(disk))) {
        return paths;
    }
    for (const EntryPicture& picture : EntryPictures(store_.Folder(), disk).List()) {
        paths.append(picture.path);
    }
    return paths;
}

// Only the last extension is cut: "a.b.html" gives "a.b.files". A relative path would be resolved
// against the current directory, so pass the full one.
QString WebPagePictureFolder(const QString& pagePath) {
    const QFileInfo page(pagePath);
    return page.absolutePath() + u'/' + page.completeBaseName() + QStringLiteral(".files");
}

// Stops at the first failure and leaves the pictures copied so far. Pictures from an earlier
// export that are no longer in the diary are not removed.
QString CopyWebPagePictures(const EntryStore& store, const QStringList& listing,
                            const QString& pagePath) {
    const QString top = WebPagePictureFolder(pagePath);
    const QSet<QByteArray> folders = PictureFolderNames(store.Folder());
    for (const QString& name : listing) {
        const QByteArray disk = store.DiskName(name);
        const QByteArray folder = PictureFolderName(disk);
        if (!folders.contains(folder)) {
            continue;
        }
        // This name must stay the one OfFile puts in the links, or the page would point at missing
        // files.
        const QString target = top + u'/' + QFile::decodeName(folder);
        // mkpath also succeeds when the folder is already there, so exporting again to the same
        // place works.
        if (!QDir().mkpath(target)) {
            return QStringLiteral("写真のフォルダー %1 を作れません").arg(target);
        }
        for (const EntryPicture& picture : EntryPictures(store.Folder(), disk).List()) {
            const QString copy = target + u'/' + QFile::decodeName(picture.fileName);
            // The temporary file sits in the target folder so that the rename stays within one
            // file system. std::rename is used because it replaces an existing picture on POSIX
            // systems, where QFile::rename would refuse.
            const QString temp = target + u'/' + QFile::decodeName(TemporaryName(".penlark-"));
            if (!QFile::copy(picture.path, temp) ||
                std::rename(QFile::encodeName(temp).constData(),
                            QFile::encodeName(copy).constData()) != 0) {
                QFile::remove(temp);
                return QStringLiteral("写真 %1 を %2 に写せません").arg(picture.path, target);
            }
        }
    }
    return {};
}
