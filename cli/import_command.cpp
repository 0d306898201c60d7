// import: entries of another diary program, each written as a new entry
// file named from its own date and time, never replacing anything.
#include <QFile>

#include "cli/cli_context.h"
#include "cli/command_options.h"
#include "cli/import_plan.h"
#include "cli/terminal.h"
#include "diary/entry_store.h"

namespace {

// Day only, without the time: used for the range in the report and to name the entry at which
// writing stopped.
QString ShownDate(const QDateTime& when) {
    return when.toString(QStringLiteral("yyyy/MM/dd"));
}

// Takes back the entries this import wrote, when a later one failed.
int RemoveWritten(const EntryStore& store, const QStringList& names) {
    // Counts the files that were really deleted, not those asked for; RunImport compares the count
    // with the length of names to tell whether the undo was complete.
    int removed = 0;
    for (const QString& name : names) {
        if (QFile::remove(QFile::decodeName(store.LocalPath(name)))) {
            ++removed;
        }
    }
    return removed;
}

}  // namespace

// Runs in stages: check the arguments, read the source, plan, report, and only then write. Until
// the write loop the diary is only read, so an earlier return needs no undo.
int RunImport(CliContext& context, const CommandArgs& commandArgs) {
    const Arguments args(
        commandArgs, {{"--from", true}, {"--dry-run", false}, {"--replace-unencodable", false}});
    if (!args.Error().isEmpty()) {
        return UsageError(context, args.Error(), "import");
    }
    const QByteArray kind = args.Value("--from");
    // The choice of reader below relies on this check, since it takes whatever is neither
    // "rednotebook" nor "jrnl" to be a text folder.
    if (kind != "rednotebook" && kind != "jrnl" && kind != "text") {
        return UsageError(
            context, QStringLiteral("--from には rednotebook、jrnl、text のどれかを書いてください"),
            "import");
    }
    if (args.Positional().size() != 1) {
        return UsageError(
            context, QStringLiteral("取り込むフォルダーかファイルを1つ書いてください"), "import");
    }
    const QString path = PathArgument(args.Positional().front(), context.workingFolder);
    const ImportSource source = kind == "rednotebook" ? ReadRedNotebook(path)
                                : kind == "jrnl"      ? ReadJrnlJson(path)
                                                      : ReadTextFolder(path);
    // error means the source as a whole could not be read, so there is nothing to plan. Troubles
    // with single entries are in source.problems instead and are reported further down.
    if (!source.error.isEmpty()) {
        context.io.Error(source.error + QStringLiteral("\n何も取り込んでいません。"));
        return kExitFailed;
    }
    const bool replace = args.Has("--replace-unencodable");
    const ImportPlan plan = PlanImport(context.store, context.store.ReadListing(), source, replace);

    // The report before anything is written.
    Terminal& io = context.io;
    // front() and back() need a list that is not empty. As toAdd is sorted oldest first, they give
    // the first and last day of the range.
    if (plan.toAdd.empty()) {
        io.Print(QStringLiteral("追加する日記: 0 件"));
    } else {
        io.Print(QStringLiteral("追加する日記: %1 件（%2 〜 %3）")
                     .arg(plan.toAdd.size())
                     .arg(ShownDate(plan.toAdd.front().when), ShownDate(plan.toAdd.back().when)));
    }
    if (plan.alreadyThere > 0) {
        io.Print(QStringLiteral("取り込み済みのため飛ばす日記: %1 件").arg(plan.alreadyThere));
    }
    if (source.emptySkipped > 0) {
        io.Print(QStringLiteral("中身が空のため飛ばす日記: %1 件").arg(source.emptySkipped));
    }
    if (plan.replaced > 0) {
        io.Print(QStringLiteral("〓 に置き換える文字: %1 文字").arg(plan.replaced));
    }
    // Problems found while reading come first, then entries the plan refused. A single one of
    // either kind stops the whole import, including the entries that could have been written.
    std::vector<ImportProblem> refused = source.problems;
    refused.insert(refused.end(), plan.refused.begin(), plan.refused.end());
    if (!refused.empty()) {
        io.Error(QStringLiteral("取り込めない日記: %1 件").arg(refused.size()));
        for (const ImportProblem& problem : refused) {
            io.Error(QStringLiteral("  %1: %2").arg(problem.where, problem.what));
        }
        QString advice = QStringLiteral("取り込めない日記があるため、何も書き込んでいません。");
        // The option helps only with characters that cannot be encoded, so it is mentioned only
        // when the plan refused something. An unreadable date or file would stay a problem with
        // it.
        if (!plan.refused.empty()) {
            advice += QStringLiteral(
                "文字を直すか、--replace-unencodable を付けるとその文字を 〓 にして取り込めます。");
        }
        io.Error(advice);
        return kExitFailed;
    }
    // Tested after the refusals, so a dry run over a source with problems fails just as the real
    // import would.
    if (args.Has("--dry-run")) {
        io.Print(QStringLiteral("調べただけで、何も書き込んでいません（--dry-run）。"));
        return kExitOk;
    }
    // Having nothing to add counts as success, for example when the same source is imported a
    // second time.
    if (plan.toAdd.empty()) {
        io.Print(QStringLiteral("新しく取り込む日記はありません。"));
        return kExitOk;
    }

    QStringList written;
    for (const ImportPlan::Entry& entry : plan.toAdd) {
        const WriteResult result = context.store.WriteEntryAt(entry.when, entry.title, entry.body);
        if (!result.ok) {
            // If the third entry fails, written holds two names. With both removed the diary is as
            // before; with one removed the message says that 1 of 2 could not be taken back.
            const int removed = RemoveWritten(context.store, written);
            io.Error(QStringLiteral("%1 の日記で止まりました: %2")
                         .arg(ShownDate(entry.when), result.error));
            if (written.isEmpty()) {
                io.Error(QStringLiteral("何も取り込んでいません。"));
            } else if (removed == written.size()) {
                io.Error(QStringLiteral("この取り込みで書いた %1 件の日記は取り除きました。"
                                        "何も取り込んでいません。")
                             .arg(written.size()));
            } else {
                io.Error(
                    QStringLiteral("この取り込みで書いた %1 件のうち %2 件を取り除けませんでした。"
                                   "もう一度取り込むと、残りだけが追加されます。")
                        .arg(written.size())
                        .arg(written.size() - removed));
            }
            return kExitFailed;
        }
        // Added only after a successful write, under the name the store returned, so the undo
        // touches nothing but files this run has written.
        written.append(result.fileName);
    }
    io.Print(QStringLiteral("%1 件の日記を取り込みました。").arg(written.size()));
    return kExitOk;
}
