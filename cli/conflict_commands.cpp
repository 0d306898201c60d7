// conflicts and resolve: the copies sync tools leave when two computers
// change one entry before they meet.
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/arguments.h"
#include "cli/cli_context.h"
#include "cli/command_options.h"
#include "cli/entry_text.h"
#include "cli/find_entry.h"
#include "cli/terminal.h"
#include "diary/store/conflict_resolve.h"
#include "diary/store/entry_conflicts.h"
#include "diary/store/entry_store.h"

namespace {

// The local time with its offset from UTC, as ISO 8601 gives it.
QString IsoTime(qint64 seconds) {
    // Qt writes a plain local time in ISO 8601 without an offset, so the time is first moved to a
    // fixed one, giving for example 2026-01-03T10:11:12+09:00.
    const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds);
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

// Serves both the entry and its copies. A written time of zero or less becomes null, so the key is
// there either way.
QJsonObject TextJson(const ConflictText& text) {
    QJsonObject object{
        {QStringLiteral("name"), text.name},
        {QStringLiteral("exists"), text.exists},
        {QStringLiteral("title"), text.title},
        {QStringLiteral("written"),
         text.written > 0 ? QJsonValue(IsoTime(text.written)) : QJsonValue(QJsonValue::Null)},
    };
    // These keys appear only for a text that carries copy details. An empty computer or user is
    // given as null, not as an empty string.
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
    // The title comes last and takes its separating blanks with it, so a copy without one leaves
    // no trailing space.
    if (!copy.title.isEmpty()) {
        line += QStringLiteral("  ") + copy.title;
    }
    return line;
}

// The conflict that text names: its entry (as show finds it, or by the name
// of an entry whose file is gone) or one of its copies.
const EntryConflict* FindConflict(CliContext& context, const std::vector<EntryConflict>& conflicts,
                                  const QString& text, const QString& shown, QString& error) {
    // The names in the conflicts are compared before the store is asked, because an entry whose
    // file is gone can be found only here. The entry's name may be given without .drf, a copy's
    // only in full. The pointer returned points into conflicts, so the caller must keep that
    // vector unchanged while using it.
    for (const EntryConflict& conflict : conflicts) {
        if (conflict.entry.name == text || conflict.entry.name == text + QStringLiteral(".drf")) {
            return &conflict;
        }
        for (const ConflictText& copy : conflict.copies) {
            if (copy.name == text) {
                return &conflict;
            }
        }
    }
    // Reached when no name matched outright. When nothing is found, the error FindEntry was given
    // to fill is what the user sees.
    const QString found = FindEntry(context.store.ReadListing(), text, shown, error);
    if (found.isEmpty()) {
        return nullptr;
    }
    // The entry found may well have no conflict, which gets an error of its own below.
    for (const EntryConflict& conflict : conflicts) {
        if (conflict.entry.name == found) {
            return &conflict;
        }
    }
    error = QStringLiteral("「%1」に競合はありません。").arg(found);
    return nullptr;
}

}  // namespace

// Settles the arguments, then the conflict, then the copy, and calls ResolveConflict only when all
// three are known. A command line that can't be understood gives kExitUsage; a name that fits
// nothing, or a copy left unchosen, gives kExitFailed.
int RunResolve(CliContext& context, const CommandArgs& commandArgs) {
    const Arguments args(commandArgs, {{"--keep", true}, {"--copy", true}});
    if (!args.Error().isEmpty()) {
        return UsageError(context, args.Error(), "resolve");
    }
    if (args.Positional().size() != 1) {
        return UsageError(context, QStringLiteral("競合を解決する日記を1つ書いてください"),
                          "resolve");
    }
    // Value is empty when --keep is missing, which matches none of the three words and ends in the
    // usage error. The option is therefore required, although keep starts out as Entry.
    const QByteArray keepText = args.Value("--keep");
    ConflictKeep keep = ConflictKeep::Entry;
    if (keepText == "entry") {
        keep = ConflictKeep::Entry;
    } else if (keepText == "copy") {
        keep = ConflictKeep::Copy;
    } else if (keepText == "both") {
        keep = ConflictKeep::Both;
    } else {
        return UsageError(context,
                          QStringLiteral("--keep には entry、copy、both のどれかを書いてください"),
                          "resolve");
    }
    // The mode has to be set before ListConflicts is given the store, or the listing would be made
    // in whatever mode was set before.
    context.store.SetScanMode(EntryStore::ScanMode::FullRescan);
    // Both conflict and copy below point into this vector, so it must stay alive and unchanged
    // until ResolveConflict has been given their names.
    const std::vector<EntryConflict> conflicts = ListConflicts(context.store);
    QString error;
    const QByteArray given = args.Positional().front();
    const EntryConflict* conflict = FindConflict(context, conflicts, TextArgument(context, given),
                                                 ShownArgument(context, given), error);
    if (conflict == nullptr) {
        context.io.Error(error);
        return kExitFailed;
    }
    const ConflictText* copy = nullptr;
    if (args.Has("--copy")) {
        const QString wanted = TextArgument(context, args.Value("--copy"));
        // The name must match in full, as the conflicts command prints it; .drf is not added here
        // as it is for the entry.
        for (const ConflictText& candidate : conflict->copies) {
            if (candidate.name == wanted) {
                copy = &candidate;
            }
        }
        if (copy == nullptr) {
            context.io.Error(
                QStringLiteral("「%1」は「%2」の競合コピーではありません。")
                    .arg(ShownArgument(context, args.Value("--copy")), conflict->entry.name));
            return kExitFailed;
        }
    } else if (conflict->copies.size() == 1) {
        // A single copy leaves nothing to choose, so --copy may be left out.
        copy = &conflict->copies.front();
    } else {
        // Naming a copy as the argument does not choose it: FindConflict gives back only the
        // conflict it belongs to. With two copies, --copy is needed even then, and the message
        // lists the names it takes.
        QStringList names;
        for (const ConflictText& candidate : conflict->copies) {
            names.append(candidate.name);
        }
        context.io.Error(
            QStringLiteral("「%1」には競合コピーが %2 件あります。--copy で1つ選んでください: %3")
                .arg(conflict->entry.name)
                .arg(names.size())
                .arg(names.join(QStringLiteral("、"))));
        return kExitFailed;
    }
    // Versions are named by this installation's id, as every change names them.
    context.store.History().UseSettings(&context.settings);
    // copy is never null here, since each branch above either sets it or returns.
    const ResolveResult result =
        ResolveConflict(context.store, conflict->entry.name, copy->name, keep);
    if (!result.ok) {
        context.io.Error(result.error);
        return kExitFailed;
    }
    // The names shown come from the result, not from what the user typed. Only Both reads
    // newEntry, the name under which the copy's text now stands.
    switch (keep) {
        case ConflictKeep::Entry:
            context.io.Print(QStringLiteral("「%1」を残しました。コピーの文章は履歴にあります。")
                                 .arg(result.entry));
            break;
        case ConflictKeep::Copy:
            context.io.Print(
                QStringLiteral("コピーの文章を「%1」にしました。前の文章は履歴にあります。")
                    .arg(result.entry));
            break;
        case ConflictKeep::Both:
            context.io.Print(QStringLiteral("両方を残しました。コピーの文章は「%1」になりました。")
                                 .arg(result.newEntry));
            break;
    }
    return kExitOk;
}

// Finding conflicts is not a failure: the status is kExitOk with or without them, so a script has
// to look at the output to tell.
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
    // This comes before the check for an empty list, so that a program reading the JSON gets an
    // empty array and not the Japanese sentence.
    if (args.Has("--json")) {
        QJsonArray array;
        for (const EntryConflict& conflict : conflicts) {
            // Each conflict is the entry's own object with its copies added as an array, so entry
            // and copies share their basic keys.
            QJsonObject object = TextJson(conflict.entry);
            QJsonArray copies;
            for (const ConflictText& copy : conflict.copies) {
                copies.append(TextJson(copy));
            }
            object.insert(QStringLiteral("copies"), copies);
            array.append(object);
        }
        // The indented form ends with a line break of its own, which trimmed takes off before
        // printing.
        context.io.Print(
            QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented)).trimmed());
        return kExitOk;
    }
    if (conflicts.empty()) {
        context.io.Print(QStringLiteral("競合している日記はありません。"));
        return kExitOk;
    }
    for (const EntryConflict& conflict : conflicts) {
        // An entry whose file is gone has only its name to show. Its copies are still listed below
        // it, and that name can be given to resolve.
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
