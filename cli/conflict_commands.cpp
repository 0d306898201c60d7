// conflicts and resolve: the copies sync tools leave when two computers
// change one entry before they meet.
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include "cli/arguments.h"
#include "cli/cli_context.h"
#include "cli/entry_text.h"
#include "cli/terminal.h"
#include "diary/store/entry_conflicts.h"
#include "diary/store/entry_store.h"

namespace {

QString IsoTime(qint64 seconds) {
    return seconds > 0
               ? QDateTime::fromSecsSinceEpoch(seconds)
                     .toOffsetFromUtc(QDateTime::fromSecsSinceEpoch(seconds).offsetFromUtc())
                     .toString(Qt::ISODate)
               : QString();
}

QJsonObject TextJson(const ConflictText& text) {
    QJsonObject object{
        {QStringLiteral("name"), text.name},
        {QStringLiteral("exists"), text.exists},
        {QStringLiteral("title"), text.title},
        {QStringLiteral("written"),
         text.written > 0 ? QJsonValue(IsoTime(text.written)) : QJsonValue(QJsonValue::Null)},
    };
    if (text.copy) {
        object.insert(QStringLiteral("tool"), SyncToolName(text.copy->tool).toLower());
        object.insert(QStringLiteral("computer"),
                      text.copy->computer.isEmpty()
                          ? QJsonValue(QJsonValue::Null)
                          : QJsonValue(QString::fromUtf8(text.copy->computer)));
        object.insert(QStringLiteral("user"), text.copy->user.isEmpty()
                                                  ? QJsonValue(QJsonValue::Null)
                                                  : QJsonValue(QString::fromUtf8(text.copy->user)));
        object.insert(QStringLiteral("marked"), QString::fromUtf8(text.copy->marked));
    }
    return object;
}

// "  <copy name>  Syncthing、2026/01/03 10:11:12 に書いた版（端末 ABCDEFG の版と競合）  title"
QString CopyLine(const ConflictText& copy) {
    QString line = QStringLiteral("  ") + copy.name + QStringLiteral("  ");
    if (copy.copy) {
        line += SyncToolName(copy.copy->tool) + QStringLiteral("、");
    }
    line += ConflictTextLabel(copy);
    if (!copy.title.isEmpty()) {
        line += QStringLiteral("  ") + copy.title;
    }
    return line;
}

}  // namespace

int RunConflicts(CliContext& context, const CommandArgs& commandArgs) {
    const Arguments args(commandArgs, {{"--json", false}});
    if (!args.Error().isEmpty()) {
        return UsageError(context, args.Error(), "conflicts");
    }
    if (!args.Positional().empty()) {
        return UsageError(context, QStringLiteral("余分な引数があります"), "conflicts");
    }
    context.store.SetScanMode(EntryStore::ScanMode::FullRescan);
    const std::vector<EntryConflict> conflicts = ListConflicts(context.store);
    if (args.Has("--json")) {
        QJsonArray array;
        for (const EntryConflict& conflict : conflicts) {
            QJsonObject object = TextJson(conflict.entry);
            QJsonArray copies;
            for (const ConflictText& copy : conflict.copies) {
                copies.append(TextJson(copy));
            }
            object.insert(QStringLiteral("copies"), copies);
            array.append(object);
        }
        context.io.Print(
            QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented)).trimmed());
        return kExitOk;
    }
    if (conflicts.empty()) {
        context.io.Print(QStringLiteral("競合している日記はありません。"));
        return kExitOk;
    }
    for (const EntryConflict& conflict : conflicts) {
        if (conflict.entry.exists) {
            context.io.Print(ListLine(conflict.entry.name, conflict.entry.title) +
                             QStringLiteral("  （") + ConflictTextLabel(conflict.entry) +
                             QStringLiteral("）"));
        } else {
            context.io.Print(conflict.entry.name +
                             QStringLiteral("  （この名前の日記はありません）"));
        }
        for (const ConflictText& copy : conflict.copies) {
            context.io.Print(CopyLine(copy));
        }
    }
    return kExitOk;
}
