// export: the diary as the HTML page of the export dialog, as the web page
// of 読みやすいページを作る, or as Markdown, plain text or JSON in UTF-8.
#include <QFile>

#include "cli/cli_context.h"
#include "cli/command_options.h"
#include "cli/export_formats.h"
#include "cli/terminal.h"
#include "diary/entry_store.h"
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
    if (!DayOption(context, args, "--from", from, error) ||
        !DayOption(context, args, "--to", to, error)) {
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
    auto build = [&]() -> QByteArray {
        if (format == "html") {
            return BuildHtmlDiary(context.store, pageTitle, names);
        }
        if (format == "web") {
            return BuildWebPage(context.store, pageTitle, names);
        }
        if (format == "markdown") {
            return BuildMarkdownExport(context.store, pageTitle, names);
        }
        if (format == "text") {
            return BuildTextExport(context.store, names);
        }
        return BuildJsonExport(context.store, names);
    };

    if (output.isEmpty() || output == "-") {
        context.io.WriteOut(build());
        if (!context.io.OutputOk()) {
            context.io.Error(QStringLiteral("標準出力に書き出せませんでした。"));
            return kExitFailed;
        }
        return kExitOk;
    }
    const QString shown = QFile::decodeName(output);
    const QString path = PathArgument(output, context.workingFolder);
    if (format == "html") {
        // The page exactly as the export dialog writes it.
        const HtmlResult result = WriteHtmlDiary(context.store, path, pageTitle, names);
        if (!result.ok) {
            context.io.Error(result.error);
            return kExitFailed;
        }
    } else if (format == "web") {
        // As the window writes it, but a file at the path is replaced without
        // a question, as every export of the command line replaces.
        const WebPageResult result = WriteWebPage(context.store, path, pageTitle, names);
        if (!result.ok) {
            context.io.Error(result.error);
            return kExitFailed;
        }
    } else {
        const ExportFileResult result = WriteExportFile(context.store, path, build);
        if (!result.ok) {
            context.io.Error(
                QStringLiteral("書き出しファイルを作成できませんでした。%1。").arg(result.reason));
            return kExitFailed;
        }
    }
    context.io.Print(QStringLiteral("%1を生成しました。（%2 件）").arg(shown).arg(names.size()));
    return kExitOk;
}
