#include "export/web_page.h"

#include <QList>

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

bool ControlHtmlRefuses(char16_t c) {
    if (c < 0x20) {
        return c != u'\t' && c != u'\n' && c != u'\f';
    }
    return c >= 0x7F && c <= 0x9F;
}

void AppendEntry(QString& out, const QString& name, const QByteArray& bytes) {
    const QString title = DecodeCp932(FirstLine(bytes));
    QList<QByteArrayView> lines = SplitLines(AfterFirstLine(bytes));
    // Blank lines at the end of a body would only leave a gap before the
    // next entry; those within it stay.
    while (!lines.isEmpty() && DecodeCp932(lines.constLast()).trimmed().isEmpty()) {
        lines.removeLast();
    }

    out += QStringLiteral("<article>\n");
    if (!title.isEmpty()) {
        out += QStringLiteral("<h2>") + EscapeWebText(title) + QStringLiteral("</h2>\n");
    }
    out += QStringLiteral("<p class=\"when\">");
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
            if (i > 0) {
                out += u'\n';
            }
            out += EscapeWebText(DecodeCp932(lines.at(i)));
        }
        out += QStringLiteral("</div>\n");
    }
    out += QStringLiteral("</article>\n");
}

QString WebPageFailure(const QString& reason) {
    return QStringLiteral("ページを作成できませんでした。%1。").arg(reason);
}

}  // namespace

QString EscapeWebText(QStringView text) {
    QString out;
    out.reserve(text.size() + text.size() / 8);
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

QByteArray WebPageHead(const QString& pageTitle) {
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
        "content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
        "<meta name=\"generator\" content=\"Penlark\">\n");
    page += QStringLiteral("<title>") + title + QStringLiteral("</title>\n");
    page += QStringLiteral("<style>\n") + QString::fromUtf8(kStyle) + QStringLiteral("</style>\n");
    page += QStringLiteral("</head>\n<body>\n");
    if (!title.isEmpty()) {
        page += QStringLiteral("<header>\n<h1>") + title + QStringLiteral("</h1>\n</header>\n");
    }
    page += QStringLiteral("<main>\n");
    return page.toUtf8();
}

QByteArray WebPageEntry(const QString& name, const QByteArray& bytes) {
    QString out;
    AppendEntry(out, name, bytes);
    return out.toUtf8();
}

QByteArray WebPageTail() {
    return (QStringLiteral("</main>\n<footer>\n<p>Made with <a href=\"") +
            EscapeWebText(HomePageAddress()) +
            QStringLiteral("\">Penlark</a>.</p>\n</footer>\n</body>\n</html>\n"))
        .toUtf8();
}

QByteArray BuildWebPage(const EntryStore& store, const QString& pageTitle,
                        const QStringList& listing) {
    QByteArray page = WebPageHead(pageTitle);
    page.reserve(2048 + listing.size() * 512);
    for (qsizetype i = listing.size() - 1; i >= 0; --i) {
        page += WebPageEntry(listing.at(i), store.ReadEntryBytes(listing.at(i)));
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
    const ExportFileResult written = WriteExportFile(
        store, outputPath, [&] { return BuildWebPage(store, pageTitle, listing); }, mayReplace);
    if (!written.ok) {
        result.ok = false;
        result.declined = written.declined;
        if (!written.declined) {
            result.error = WebPageFailure(written.reason);
        }
        return result;
    }
    result.count = int(listing.size());
    return result;
}
