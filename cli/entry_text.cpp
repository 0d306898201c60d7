/*
 * Reads an entry's CP932 bytes into a title and body lines, and shapes a name and title into a
 * JSON object or a list line. The date and time shown come from the entry's name, not from its
 * contents.
 */
#include "cli/entry_text.h"

#include <QJsonValue>

#include "cli/entry_dates.h"
#include "diary/cp932.h"
#include "diary/entry_store.h"
#include "diary/line_reader.h"

EntryText ReadEntryText(const EntryStore& store, const QString& name) {
    EntryText entry;
    entry.name = name;
    const QByteArray bytes = store.ReadEntryBytes(name);
    // The first line becomes the title and is skipped for the body, so it does not turn up in
    // bodyLines again.
    entry.title = DecodeCp932(FirstLine(bytes));
    for (const QByteArrayView line : SplitLines(AfterFirstLine(bytes))) {
        entry.bodyLines.append(DecodeCp932(line));
    }
    return entry;
}

QJsonObject EntryJson(const QString& name, const QString& title) {
    const QDateTime when = EntryNameTime(name);
    QJsonObject object;
    object.insert(QStringLiteral("name"), name);
    // A default QJsonValue is null, so the date and time keys are present even when the name holds
    // no time.
    object.insert(
        QStringLiteral("date"),
        when.isValid() ? QJsonValue(when.toString(QStringLiteral("yyyy-MM-dd"))) : QJsonValue());
    object.insert(
        QStringLiteral("time"),
        when.isValid() ? QJsonValue(when.toString(QStringLiteral("HH:mm:ss"))) : QJsonValue());
    object.insert(QStringLiteral("title"), title);
    return object;
}

QString ListLine(const QString& name, const QString& title) {
    return EntryStore::EntryDisplayDate(name) + QStringLiteral("  ") + title;
}
