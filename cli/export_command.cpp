// export: the diary as the HTML page of the export dialog, as the web page
// of 読みやすいページを作る, as Markdown, plain text or JSON in UTF-8, or in
// the files of another diary program: jrnl's journal file or its JSON, and
// RedNotebook's data folder.
#include <QFileInfo>
#include <cerrno>
#include <vector>

#include "cli/cli_context.h"
#include "cli/command_options.h"
#include "cli/encrypted_read.h"
#include "cli/export_file.h"
#include "cli/export_formats.h"
#include "cli/export_jrnl.h"
#include "cli/export_rednotebook.h"
#include "cli/terminal.h"
#include "diary/files/posix_write.h"
#include "diary/search/entry_search.h"
#include "diary/store/entry_store.h"
#include "export/html_diary.h"
#include "export/web_page.h"

namespace {

// The export dialog's own first page title.
const QString kDefaultPageTitle = QStringLiteral("日記帳");

// RedNotebook's data folder: a month file for each month of the entries.
int RunRedNotebookExport(CliContext& context, const QStringList& names, const QByteArray& output,
                         std::vector<TooLargeEntry>& tooLarge) {
    if (output.isEmpty() || output == "-") {
        return UsageError(context,
                          QStringLiteral("rednotebook の書き出しには -o で書き出すフォルダーを"
                                         "指定してください"),
                          "export");
    }
    const RedNotebookExport result = WriteRedNotebookExport(
        context.store, names, PathBytes(output, context.workingFolder), tooLarge);
    if (!tooLarge.empty()) {
        context.io.Error(
            TooLargeEntriesText(context.store, tooLarge, QStringLiteral("書き出せません")) +
            QStringLiteral("\n何も書き出していません。"));
        return kExitFailed;
    }
    if (!result.ok) {
        context.io.Error(QStringLiteral("RedNotebook のデータフォルダーに書き出せませんでした。%1。"
                                        "何も書き出していません。")
                             .arg(result.error));
        return kExitFailed;
    }
    context.io.Print(QStringLiteral("%1に RedNotebook の月のファイルを %2 個作りました。（%3 件）")
                         .arg(ShownArgument(context, output))
                         .arg(result.written.size())
                         .arg(result.entries));
    if (!result.remarks.Empty()) {
        context.io.Print(
            result.remarks.Text(QStringLiteral("RedNotebook の形式に収まらないところ:")));
    }
    return kExitOk;
}

}  // namespace

int RunExport(CliContext& context, const CommandArgs& commandArgs) {
    const Arguments args(commandArgs, {{"--format", true},
                                       {"--from", true},
                                       {"--to", true},
                                       {"--title", true},
                                       {"-o", true},
                                       {"--output", true},
                                       {"--plain", false}});
    if (!args.Error().isEmpty()) {
        return UsageError(context, args.Error(), "export");
    }
    if (!args.Positional().empty()) {
        return UsageError(context, QStringLiteral("余分な引数があります"), "export");
    }
    const QByteArray format = args.Has("--format") ? args.Value("--format") : QByteArray("html");
    const bool jrnl = format == "jrnl" || format == "jrnl-json";
    const bool rednotebook = format == "rednotebook";
    if (format != "html" && format != "web" && format != "markdown" && format != "text" &&
        format != "json" && !jrnl && !rednotebook) {
        return UsageError(context,
                          QStringLiteral("--format は html、web、markdown、text、json、jrnl、"
                                         "jrnl-json、rednotebook のどれかです"),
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
    // An encrypted entry that does not open is never written as an empty
    // one: every entry is opened (in memory) before anything is written.
    if (context.store.Encrypted()) {
        const SearchOutcome opened =
            SearchEntries(SearchSourceOf(context.store, names), EntryMatcher(QString()), {},
                          [](const QStringList&) {});
        if (ReportUnopened(context, opened.unopened)) {
            context.io.Error(QStringLiteral("何も書き出していません。"));
            return kExitFailed;
        }
    }
    if (rednotebook) {
        return RunRedNotebookExport(context, names, output, tooLarge);
    }
    const ExportFormat streamed = format == "markdown" ? ExportFormat::Markdown
                                  : format == "text"   ? ExportFormat::Text
                                  : format == "web"    ? ExportFormat::Web
                                                       : ExportFormat::Json;
    // Written as the entries are read: what a write to fd gives (0 or an
    // errno), and ECANCELED for an entry found too large, which leaves the
    // file as it was.
    const JrnlFormat jrnlFormat = format == "jrnl" ? JrnlFormat::Journal : JrnlFormat::Json;
    ExportRemarks remarks;
    auto stream = [&](const std::function<bool(QByteArrayView)>& write) {
        remarks = {};
        if (jrnl) {
            StreamJrnlExport(jrnlFormat, context.store, names, tooLarge, remarks, write);
        } else {
            StreamExport(streamed, context.store, pageTitle, names, tooLarge, write);
        }
    };
    const QString remarksHeading = QStringLiteral("jrnl の形式に収まらないところ:");
    auto streamTo = [&](int fd) {
        int err = 0;
        stream([fd, &err](QByteArrayView bytes) {
            err = WriteAll(fd, bytes);
            return err == 0;
        });
        return !tooLarge.empty() ? ECANCELED : err;
    };

    if (output.isEmpty() || output == "-") {
        if (format == "html") {
            // Every entry is read before the page goes out, as to a file.
            const HtmlPage page = ReadHtmlDiary(context.store, pageTitle, names);
            for (const QByteArray& piece : page.pieces) {
                context.io.WriteOut(piece);
            }
        } else {
            // The files' states were checked above; one that grew since
            // ends the output where it is found.
            stream([&context](QByteArrayView bytes) {
                context.io.WriteOut(bytes);
                return context.io.OutputOk();
            });
            if (!tooLarge.empty()) {
                return refuseTooLarge();
            }
            // Beside the export, not in it.
            if (!remarks.Empty()) {
                context.io.Error(remarks.Text(remarksHeading));
            }
        }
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
        // a question, as every export of the command line replaces. The
        // pictures go beside it.
        const WebPagePictures pictures(context.store,
                                       QFileInfo(WebPagePictureFolder(path)).fileName());
        const ExportFileResult result = StreamExportFile(context.store, path, [&](int fd) {
            int err = 0;
            StreamExport(
                ExportFormat::Web, context.store, pageTitle, names, tooLarge,
                [fd, &err](QByteArrayView bytes) {
                    err = WriteAll(fd, bytes);
                    return err == 0;
                },
                {}, &pictures);
            return !tooLarge.empty() ? ECANCELED : err;
        });
        const QString why = result.ok && pictures.Any()
                                ? CopyWebPagePictures(context.store, names, path)
                                : QString();
        if (!result.ok || !why.isEmpty()) {
            context.io.Error(QStringLiteral("ページを作成できませんでした。%1。")
                                 .arg(result.ok ? why : result.reason));
            return kExitFailed;
        }
    } else if (format == "html") {
        // A file name Qt cannot carry is written by its bytes, with the
        // same checks.
        const HtmlPage page = ReadHtmlDiary(context.store, pageTitle, names);
        const ExportFileResult result = StreamExportFileAt(
            context.store, pathBytes, [&page](int fd) { return page.WriteTo(fd); });
        if (!result.ok) {
            context.io.Error(failedText.arg(result.reason));
            return kExitFailed;
        }
    } else {
        // Streamed into the new file, which takes the name only once every
        // entry is in it: an entry found too large only now leaves the file
        // at the path as it was.
        const ExportFileResult result =
            ExportFileNameCarried(pathBytes)
                ? StreamExportFile(context.store, path, streamTo)
                : StreamExportFileAt(context.store, pathBytes, streamTo);
        if (!tooLarge.empty()) {
            return refuseTooLarge();
        }
        if (!result.ok) {
            context.io.Error(failedText.arg(result.reason));
            return kExitFailed;
        }
    }
    context.io.Print(QStringLiteral("%1を生成しました。（%2 件）")
                         .arg(ShownArgument(context, output))
                         .arg(names.size()));
    if (!remarks.Empty()) {
        context.io.Print(remarks.Text(remarksHeading));
    }
    return kExitOk;
}
