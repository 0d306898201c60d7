#include "cli/export_formats.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "diary/store/entry_store.h"
#include "diary/text/entry_name.h"

namespace {

template <typename Append>
void NewestFirst(const EntryStore& store, const QStringList& names,
                 std::vector<TooLargeEntry>& tooLarge, const Append& append) {
    for (qsizetype i = names.size() - 1; i >= 0; --i) {
        const EntryText entry = ReadEntryText(store, names.at(i));
        if (entry.tooLarge > 0) {
            tooLarge.push_back({entry.name, entry.tooLarge});
        } else {
            append(entry);
        }
    }
}

// The body's lines; blank lines at its end are left out.
void AppendBody(QString& out, const EntryText& entry) {
    qsizetype end = entry.bodyLines.size();
    while (end > 0 && entry.bodyLines.at(end - 1).trimmed().isEmpty()) {
        --end;
    }
    for (qsizetype i = 0; i < end; ++i) {
        out += entry.bodyLines.at(i) + u'\n';
    }
}

}  // namespace

QByteArray BuildMarkdownExport(const EntryStore& store, const QString& pageTitle,
                               const QStringList& names, std::vector<TooLargeEntry>& tooLarge) {
    QString out = QStringLiteral("# ") + pageTitle + u'\n';
    NewestFirst(store, names, tooLarge, [&out](const EntryText& entry) {
        out += QStringLiteral("\n## ") + EntryDisplayDate(entry.name) + u' ' + entry.title +
               QStringLiteral("\n\n");
        AppendBody(out, entry);
    });
    return out.toUtf8();
}

QByteArray BuildTextExport(const EntryStore& store, const QStringList& names,
                           std::vector<TooLargeEntry>& tooLarge) {
    QString out;
    NewestFirst(store, names, tooLarge, [&out](const EntryText& entry) {
        if (!out.isEmpty()) {
            out += u'\n';
        }
        out += QStringLiteral("■ ") + EntryDisplayDate(entry.name) + u' ' + entry.title + u'\n';
        AppendBody(out, entry);
    });
    return out.toUtf8();
}

QByteArray BuildJsonExport(const EntryStore& store, const QStringList& names,
                           std::vector<TooLargeEntry>& tooLarge) {
    QJsonArray entries;
    NewestFirst(store, names, tooLarge, [&entries](const EntryText& entry) {
        QJsonObject object = EntryJson(entry.name, entry.title);
        object.insert(QStringLiteral("body"), entry.Body());
        entries.append(object);
    });
    QJsonObject root;
    root.insert(QStringLiteral("entries"), entries);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}
