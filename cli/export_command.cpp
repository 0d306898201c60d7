// export: the diary as the HTML page of the export dialog, as the web page
// of 読みやすいページを作る, or as Markdown, plain text or JSON in UTF-8.
#include <vector>

#include "cli/cli_context.h"
#include "cli/command_options.h"
#include "cli/export_file.h"
#include "cli/export_formats.h"
#include "cli/terminal.h"
#include "diary/search/entry_search.h"
#include "diary/store/entry_store.h"
#include "export/html_diary.h"
#include "export/web_page.h"

namespace {

// The export dialog's own first page title.
const QString kDefaultPageTitle = QStringLiteral("日記帳");

}  // namespace

int RunExport(CliContext& context, const CommandArgs& commandArgs) {
    const Arguments args(commandArgs, {{"--format", true},
                                       {"--from", true},
                                       {"--to", true},
                                       {"--title", true},
                                       {"-o", true},
                                       {"--output", true}});
    if (!args.Error().isEmpty()) {
        return UsageError(context, args.Error(), "export");
    }
    if (!args.Positional().empty()) {
        return UsageError(context, QStringLiteral("余分な引数があります"), "export");
    }
    const QByteArray format = args.Has("--format") ? args.Value("--format") : QByteArray("html");
    if (format != "html" && format != "web" && format != "markdown" && format != "text" &&
        format != "json") {
        return UsageError(
            context, QStringLiteral("--format は html、web、markdown、text、json のどれかです"),
            "export");
    }
    std::optional<DaySpan> from;
    std::optional<DaySpan> to;
    QString error;
    if (!DayRangeOptions(context, args, from, to, error)) {
        return UsageError(context, error, "export");
    }
    const QString pageTitle =
        args.Has("--title") ? TextArgument(context, args.Value("--title")) : kDefaultPageTitle;
    const QByteArray output = args.Has("-o") ? args.Value("-o") : args.Value("--output");

    const QStringList names = NamesWithin(context.store.ReadListing(), from, to);
    if (names.isEmpty()) {
        context.io.Error(QStringLiteral("書き出す日記がありません。何も書き出していません。"));
        return kExitFailed;
    }
    // An entry too large to be read whole is never given in part: nothing
    // is written. The files' states tell before anything is read; the
    // reads themselves tell of a file that grew meanwhile.
    std::vector<TooLargeEntry> tooLarge = TooLargeEntries(SearchSourceOf(context.store, names));
    auto refuseTooLarge = [&]() {
        context.io.Error(
            TooLargeEntriesText(context.store, tooLarge, QStringLiteral("書き出せません")) +
            QStringLiteral("\n何も書き出していません。"));
        return kExitFailed;
    };
    if (!tooLarge.empty()) {
        return refuseTooLarge();
    }
    auto build = [&]() -> QByteArray {
        if (format == "html") {
            return BuildHtmlDiary(context.store, pageTitle, names);
        }
        if (format == "web") {
            return BuildWebPage(context.store, pageTitle, names);
        }
        if (format == "markdown") {
            return BuildMarkdownExport(context.store, pageTitle, names, tooLarge);
        }
        if (format == "text") {
            return BuildTextExport(context.store, names, tooLarge);
        }
        return BuildJsonExport(context.store, names, tooLarge);
    };

    if (output.isEmpty() || output == "-") {
        const QByteArray bytes = build();
        if (!tooLarge.empty()) {
            return refuseTooLarge();
        }
        context.io.WriteOut(bytes);
        context.io.FinishOutput();
        // A reader that went away ends the export quietly, unfinished; any
        // other failure the command line reports.
        return context.io.OutputOk() ? kExitOk : kExitFailed;
    }
    const QByteArray pathBytes = PathBytes(output, context.workingFolder);
    const QString path = PathArgument(output, context.workingFolder);
    const QString failedText = format == "html"
                                   ? QStringLiteral("HTMLファイルを作成できませんでした。%1。")
                                   : QStringLiteral("書き出しファイルを作成できませんでした。%1。");
    if (format == "html" && ExportFileNameCarried(pathBytes)) {
        // The page exactly as the export dialog writes it.
        const HtmlResult result = WriteHtmlDiary(context.store, path, pageTitle, names);
        if (!result.ok) {
            context.io.Error(result.error);
            return kExitFailed;
        }
    } else if (format == "web" && ExportFileNameCarried(pathBytes)) {
        // As the window writes it, but a file at the path is replaced without
        // a question, as every export of the command line replaces.
        const WebPageResult result = WriteWebPage(context.store, path, pageTitle, names);
        if (!result.ok) {
            context.io.Error(result.error);
            return kExitFailed;
        }
    } else {
        // Built before the file is touched, so that an entry found too large
        // only now leaves it as it was.
        const QByteArray bytes = build();
        if (!tooLarge.empty()) {
            return refuseTooLarge();
        }
        // A file name Qt cannot carry is written by its bytes, with the
        // same checks.
        const ExportFileResult result =
            ExportFileNameCarried(pathBytes)
                ? WriteExportFile(context.store, path, [&bytes]() { return bytes; })
                : WriteExportFileAt(context.store, pathBytes, bytes);
        if (!result.ok) {
            context.io.Error(failedText.arg(result.reason));
            return kExitFailed;
        }
    }
    context.io.Print(QStringLiteral("%1を生成しました。（%2 件）")
                         .arg(ShownArgument(context, output))
                         .arg(names.size()));
    return kExitOk;
}
