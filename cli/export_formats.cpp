#include "cli/export_formats.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "diary/files/entry_file.h"
#include "diary/search/entry_search.h"
#include "diary/store/entry_store.h"
#include "diary/text/entry_name.h"
#include "export/web_page.h"

namespace {

// The body's lines; blank lines at its end are left out.
void AppendBody(QString& out, const EntryText& entry) {
    qsizetype end = entry.bodyLines.size();
    while (end > 0 && entry.bodyLines.at(end - 1).trimmed().isEmpty()) {
        --end;
    }
    for (qsizetype i = 0; i < end; ++i) {
        out += entry.bodyLines.at(i);
        out += u'\n';
    }
}

// The JSON document around the entries, as QJsonDocument indents it.
constexpr QByteArrayView kJsonHead = "{\n    \"entries\": [\n";
constexpr QByteArrayView kJsonTail = "\n    ]\n}\n";
constexpr QByteArrayView kJsonBetween = ",\n";

// One entry of the JSON export exactly as it stands in the whole document:
// Qt's own writer makes a document of this entry alone, and its head and
// tail are cut off.
QByteArray JsonEntry(const EntryText& entry, const QStringList& pictures) {
    QJsonObject object = EntryJson(entry.name, entry.title);
    // An entry of its title line alone has no body at all, which null
    // tells from an empty one.
    object.insert(QStringLiteral("body"),
                  entry.bodyLines.isEmpty() ? QJsonValue() : QJsonValue(entry.Body()));
    if (!pictures.isEmpty()) {
        object.insert(QStringLiteral("pictures"), QJsonArray::fromStringList(pictures));
    }
    QJsonObject root;
    root.insert(QStringLiteral("entries"), QJsonArray{object});
    const QByteArray whole = QJsonDocument(root).toJson(QJsonDocument::Indented);
    return whole.sliced(kJsonHead.size(), whole.size() - kJsonHead.size() - kJsonTail.size());
}

QByteArray EntryBytes(ExportFormat format, const EntryText& entry, qsizetype position,
                      const QStringList& pictures) {
    if (format == ExportFormat::Json) {
        QByteArray bytes = JsonEntry(entry, pictures);
        return position > 0 ? kJsonBetween.toByteArray() + bytes : bytes;
    }
    QString out;
    if (format == ExportFormat::Markdown) {
        out += QStringLiteral("\n## ");
    } else {
        // Every entry gives a line, so only the newest has none before it.
        if (position > 0) {
            out += u'\n';
        }
        out += QStringLiteral("■ ");
    }
    out += EntryDisplayDate(entry.name);
    // No space ends the heading of an entry without a title.
    if (!entry.title.isEmpty()) {
        out += u' ';
        out += entry.title;
    }
    out += format == ExportFormat::Markdown ? QStringLiteral("\n\n") : QStringLiteral("\n");
    AppendBody(out, entry);
    if (format == ExportFormat::Markdown && !pictures.isEmpty()) {
        out += u'\n';
        for (const QString& path : pictures) {
            out += QStringLiteral("![%1](<%2>)\n").arg(QFileInfo(path).fileName(), path);
        }
    }
    return out.toUtf8();
}

}  // namespace

void StreamExport(ExportFormat format, const EntryStore& store, const QString& pageTitle,
                  const QStringList& names, std::vector<TooLargeEntry>& tooLarge,
                  const std::function<bool(QByteArrayView bytes)>& write,
                  const StreamOptions& options, const WebPagePictures* pictures) {
    const WebPagePictures inDiary(store);
    const WebPagePictures& linked = pictures != nullptr ? *pictures : inDiary;
    bool writing = true;
    auto put = [&](QByteArrayView bytes) {
        if (writing && tooLarge.empty() && !write(bytes)) {
            writing = false;
        }
        return writing;
    };
    if (format == ExportFormat::Web) {
        put(WebPageHead(pageTitle, linked.Any()));
    } else if (format == ExportFormat::Markdown) {
        put((QStringLiteral("# ") + pageTitle + u'\n').toUtf8());
    } else if (format == ExportFormat::Json) {
        if (names.isEmpty()) {
            QJsonObject root;
            root.insert(QStringLiteral("entries"), QJsonArray());
            put(QJsonDocument(root).toJson(QJsonDocument::Indented));
            return;
        }
        put(kJsonHead);
    }
    StreamEntries(
        SearchSourceOf(store, names),
        [format, &linked](const StreamEntry& at, StreamBlock& block) {
            if (format == ExportFormat::Web) {
                block.bytes += WebPageEntry(
                    at.name,
                    at.file.isEmpty() ? QByteArray()
                                      : OpenEntryFile(at.dirfd, at.file.constData(),
                                                      kEntryReadLimit, ReadUntil::Limit, at.sealing)
                                            .bytes,
                    linked.Any() && !at.file.isEmpty() ? linked.OfFile(at.file)
                                                       : QList<WebPicture>());
                return;
            }
            const EntryText entry = ReadEntryTextAt(at.dirfd, at.file, at.name, at.sealing);
            if (entry.tooLarge > 0) {
                block.tooLarge.push_back({entry.name, entry.tooLarge});
            } else {
                block.bytes +=
                    EntryBytes(format, entry, at.position,
                               linked.Any() && !at.file.isEmpty() ? linked.PathsOfFile(at.file)
                                                                  : QStringList());
            }
        },
        [&](StreamBlock& block) {
            tooLarge.insert(tooLarge.end(), block.tooLarge.begin(), block.tooLarge.end());
            if (!block.bytes.isEmpty()) {
                put(block.bytes);
            }
            // Once an entry is too large the rest are only looked at for
            // more of them.
            return writing;
        },
        options);
    if (format == ExportFormat::Json) {
        put(kJsonTail);
    } else if (format == ExportFormat::Web) {
        put(WebPageTail());
    }
}
