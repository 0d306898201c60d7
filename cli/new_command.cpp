// new: one entry written as the new entry window writes it.
#include <QDateTime>

#include "cli/cli_context.h"
#include "cli/command_options.h"
#include "cli/terminal.h"
#include "diary/new_entry.h"
#include "diary/settings_store.h"

namespace {

// The new entry window's own first title.
const QString kDefaultTitle = QStringLiteral("無題");

// A text read from standard input ends its last line; the entry file adds
// its own line end after the body.
QString WithoutLastLineEnd(QString text) {
    // Takes off one line end, LF or CR LF, and leaves blank lines before it: "a\n\n" becomes
    // "a\n". LF has to go first for the CR to be at the end.
    if (text.endsWith(u'\n')) {
        text.chop(1);
    }
    if (text.endsWith(u'\r')) {
        text.chop(1);
    }
    return text;
}

}  // namespace

// Takes the body from the arguments if there are any, otherwise from standard input, and saves it
// through SaveNewEntry. Returns before that call leave the diary untouched.
int RunNew(CliContext& context, const CommandArgs& commandArgs) {
    const Arguments args(commandArgs, {{"--title", true}});
    if (!args.Error().isEmpty()) {
        return UsageError(context, args.Error(), "new");
    }
    // Remembered apart from the title itself, because a title given by the user allows an empty
    // body further down, while the default title does not.
    const bool titled = args.Has("--title");
    const QString title = titled ? TextArgument(context, args.Value("--title")) : kDefaultTitle;
    if (title.contains(u'\n') || title.contains(u'\r')) {
        return UsageError(
            context, QStringLiteral("タイトルに改行は書けません。2行目からは本文に書いてください"),
            "new");
    }

    QString body;
    if (!args.Positional().empty()) {
        QStringList words;
        for (const QByteArray& arg : args.Positional()) {
            words.append(TextArgument(context, arg));
        }
        // The shell has split the words, so they are joined with single spaces: the arguments a
        // and b give "a b".
        body = words.join(u' ');
    } else {
        // The hint is for someone typing; input from a pipe or a file is read without it.
        if (context.io.InputIsTerminal()) {
            context.io.Error(
                QStringLiteral("本文を入力してください。終わったら行の初めで Ctrl+D を押します。"));
        }
        QByteArray input;
        if (!context.io.ReadInput(input)) {
            context.io.Error(QStringLiteral("標準入力を読めませんでした。何も保存していません。"));
            return kExitFailed;
        }
        body = WithoutLastLineEnd(context.io.Codec().Decode(input));
    }
    if (!titled && body.trimmed().isEmpty()) {
        context.io.Error(QStringLiteral(
            "書く内容がありません。本文を引数か標準入力で渡してください。何も保存していません。"));
        return kExitFailed;
    }

    const WriteResult written = SaveNewEntry(context.store, title, body);
    if (!written.ok) {
        QString text = SaveRefusalText(written);
        // The advice to change characters is added only when such characters are the reason for
        // the refusal.
        if (!written.unencodable.isEmpty()) {
            text += QStringLiteral(
                "\nこれらの文字を消すか別の文字に置き換えてから、もう一度実行してください。");
        }
        context.io.Error(text);
        return kExitFailed;
    }
    context.io.Print(QStringLiteral("今日の日記の保存に成功しました!（%1）").arg(written.fileName));
    // The entry is saved by now, so failing to record the time is reported but the command still
    // succeeds; a failure code could lead a script to save the entry twice.
    if (!RecordLastSave(context.settings, QDateTime::currentDateTime())) {
        context.io.Error(LastTimeFailedText(context.settings.Path()));
    }
    return kExitOk;
}
