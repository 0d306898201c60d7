// new: one entry written as the new entry window writes it.
#include <QDateTime>
#include <QFile>
#include <QStringList>
#include <QTime>
#include <algorithm>
#include <optional>

#include "cli/cli_context.h"
#include "cli/command_options.h"
#include "cli/entry_dates.h"
#include "cli/terminal.h"
#include "diary/settings/entry_template.h"
#include "diary/settings/settings_store.h"
#include "diary/store/new_entry.h"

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

// Standard input is read to at most this many bytes: no text of more
// makes an entry file within the limit (CP932 takes at least one byte for
// each character, which the locale's encoding writes in at most four).
constexpr qsizetype kInputLimit = 4 * kEntrySizeLimit;

QString CodesetName(const LocaleCodec& codec) {
    return codec.IsUtf8() ? QStringLiteral("UTF-8") : QString::fromLatin1(codec.Codeset());
}

// Why text given as `what` (タイトル, 本文) is refused when some of its bytes
// are not valid in the locale's encoding; empty when all are.
QString InvalidBytesText(const LocaleCodec& codec, const QString& what, const QByteArray& bytes) {
    const qsizetype at = codec.FirstInvalid(bytes);
    if (at < 0) {
        return {};
    }
    // The line that holds the first such byte, shown with it, at most a
    // few dozen characters around it.
    constexpr qsizetype kAround = 40;
    const qsizetype lineStart = bytes.lastIndexOf('\n', at) + 1;
    const qsizetype lineEnd = bytes.indexOf('\n', at);
    const qsizetype from = std::max(lineStart, at - kAround);
    const qsizetype to = std::min(lineEnd < 0 ? bytes.size() : lineEnd, at + kAround);
    QString place = what;
    if (bytes.left(at).contains('\n')) {
        place += QStringLiteral("の %1 行目").arg(bytes.left(at).count('\n') + 1);
    }
    return QStringLiteral(
               "%1に、端末の文字コード (%2) として読めないバイトがあります: %3%4%5\n"
               "何も保存していません。")
        .arg(place, CodesetName(codec), from > lineStart ? QStringLiteral("…") : QString(),
             codec.Shown(QByteArrayView(bytes).sliced(from, to - from)),
             to < (lineEnd < 0 ? bytes.size() : lineEnd) ? QStringLiteral("…") : QString());
}

// "21:07" or "9:05" (full-width digits too): the time --time gives, its
// seconds :00.
std::optional<QTime> ParseClockTime(const QString& text) {
    const QStringList parts = text.normalized(QString::NormalizationForm_KC).split(u':');
    if (parts.size() != 2 || parts[0].isEmpty() || parts[0].size() > 2 || parts[1].size() != 2) {
        return std::nullopt;
    }
    bool hourRead = false;
    bool minuteRead = false;
    const int hour = parts[0].toInt(&hourRead);
    const int minute = parts[1].toInt(&minuteRead);
    const auto digits = [](const QString& part) {
        return std::all_of(part.cbegin(), part.cend(),
                           [](QChar c) { return c >= u'0' && c <= u'9'; });
    };
    if (!hourRead || !minuteRead || !digits(parts[0]) || !digits(parts[1]) ||
        !QTime::isValid(hour, minute, 0)) {
        return std::nullopt;
    }
    return QTime(hour, minute);
}

// The moment --date and --time ask for; an invalid one for the present.
// False, with error set, when either is not understood.
bool EntryMomentOptions(CliContext& context, const Arguments& args, QDateTime& when,
                        QString& error) {
    std::optional<QTime> time;
    if (args.Has("--time")) {
        if (!args.Has("--date")) {
            error = QStringLiteral("--time は --date と一緒に書いてください");
            return false;
        }
        time = ParseClockTime(TextArgument(context, args.Value("--time")));
        if (!time) {
            error = QStringLiteral("--time の時刻が読めません: %1（例: 21:07）")
                        .arg(ShownArgument(context, args.Value("--time")));
            return false;
        }
    }
    if (!args.Has("--date")) {
        return true;
    }
    const QString shown = ShownArgument(context, args.Value("--date"));
    const std::optional<DaySpan> day = ParseDaySpan(TextArgument(context, args.Value("--date")));
    if (!day) {
        error = BadDateText("--date", shown);
        return false;
    }
    if (day->first != day->last) {
        error = QStringLiteral("--date には1日を書いてください: %1（例: 2003-05-14）").arg(shown);
        return false;
    }
    when = EntryMomentOn(day->first, time);
    return true;
}

}  // namespace

int RunNew(CliContext& context, const CommandArgs& commandArgs) {
    const Arguments args(commandArgs, {{"--title", true},
                                       {"--template", false},
                                       {"--date", true},
                                       {"--time", true},
                                       {"--passphrase-file", true}});
    if (!args.Error().isEmpty()) {
        return UsageError(context, args.Error(), "new");
    }
    // A new entry is sealed with the public key alone, so the passphrase
    // file is taken for scripts that give it to every command and never
    // read. Standard input cannot be both the passphrase and the body.
    if (args.Has("--passphrase-file") && args.Value("--passphrase-file") == "-" &&
        args.Positional().empty()) {
        return UsageError(
            context,
            QStringLiteral("new はパスフレーズを読みません。本文を標準入力から読むので、"
                           "--passphrase-file - とは一緒に使えません。本文を引数で"
                           "渡すか、パスフレーズはファイルで渡してください"),
            "new");
    }
    QDateTime when;
    if (QString error; !EntryMomentOptions(context, args, when, error)) {
        return UsageError(context, error, "new");
    }
    // The day's own text, as the new entry window starts with it: the
    // template of the day the entry is for.
    const QDate day = when.isValid() ? when.date() : QDate::currentDate();
    const QString start = args.Has("--template") ? TemplateFor(context.settings, day) : QString();
    if (args.Has("--template") && start.isEmpty()) {
        context.io.Error(
            QStringLiteral("定型文が設定されていません。画面のカードのメニューの"
                           "「定型文」で設定できます。何も保存していません。"));
        return kExitFailed;
    }
    const LocaleCodec& codec = context.io.Codec();
    const bool titled = args.Has("--title");
    if (titled) {
        if (const QString refused =
                InvalidBytesText(codec, QStringLiteral("タイトル"), args.Value("--title"));
            !refused.isEmpty()) {
            context.io.Error(refused);
            return kExitFailed;
        }
    }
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
            if (const QString refused = InvalidBytesText(codec, QStringLiteral("本文"), arg);
                !refused.isEmpty()) {
                context.io.Error(refused);
                return kExitFailed;
            }
            words.append(TextArgument(context, arg));
        }
        body = words.join(u' ');
    } else {
        if (context.io.InputIsTerminal()) {
            context.io.Error(
                QStringLiteral("本文を入力してください。終わったら行の初めで Ctrl+D を押します。"));
        }
        QByteArray input;
        if (!context.io.ReadInput(input, kInputLimit)) {
            context.io.Error(QStringLiteral("標準入力を読めませんでした。何も保存していません。"));
            return kExitFailed;
        }
        if (input.size() > kInputLimit) {
            context.io.Error(QStringLiteral("標準入力が大きすぎます（%1 MB を超えています）。%2。\n"
                                            "何も保存していません。")
                                 .arg(kInputLimit / (1024 * 1024))
                                 .arg(EntrySizeLimitText()));
            return kExitFailed;
        }
        if (const QString refused = InvalidBytesText(codec, QStringLiteral("標準入力"), input);
            !refused.isEmpty()) {
            context.io.Error(refused);
            return kExitFailed;
        }
        body = WithoutLastLineEnd(codec.Decode(input));
    }
    if (!start.isEmpty()) {
        body = body.isEmpty() || start.endsWith(u'\n') ? start + body : start + u'\n' + body;
    }
    if (!titled && body.trimmed().isEmpty()) {
        context.io.Error(QStringLiteral(
            "書く内容がありません。本文を引数か標準入力で渡してください。何も保存していません。"));
        return kExitFailed;
    }

    const WriteResult written = SaveNewEntry(context.store, title, body, when);
    if (!written.ok) {
        QString text = SaveRefusalText(written);
        if (!written.unencodable.isEmpty()) {
            text += QStringLiteral(
                "\nこれらの文字を消すか別の文字に置き換えてから、もう一度実行してください。");
        }
        context.io.Error(text);
        return kExitFailed;
    }
    context.io.Print(QStringLiteral("今日の日記の保存に成功しました!（%1）")
                         .arg(QFile::decodeName(context.store.DiskName(written.fileName))));
    context.io.FinishOutput();
    if (context.io.Output() == OutputState::Failed) {
        // The command line then tells why standard output failed.
        context.io.Error(QStringLiteral("日記は保存しました（%1）。").arg(written.fileName));
    }
    if (!RecordLastSave(context.settings, QDateTime::currentDateTime())) {
        context.io.Error(LastTimeFailedText(context.settings.Path()));
    }
    return kExitOk;
}
