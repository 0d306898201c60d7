/*
 * Turns the raw bytes of option values into text and days for the commands, decoding with the
 * terminal's codec.
 */
#include "cli/command_options.h"

#include "cli/cli_context.h"
#include "cli/terminal.h"

bool DayOption(CliContext& context, const Arguments& args, const char* name,
               std::optional<DaySpan>& span, QString& error) {
    // A missing option is a success that leaves span untouched, so an empty span goes on meaning
    // no bound.
    if (!args.Has(name)) {
        return true;
    }
    const QString text = TextArgument(context, args.Value(name));
    span = ParseDaySpan(text);
    if (!span) {
        error = QStringLiteral("%1 の日付が読めません: %2（例: 2003-05-14、2003-05、2003）")
                    .arg(QString::fromLatin1(name), text);
        return false;
    }
    return true;
}

QString TextArgument(CliContext& context, const QByteArray& arg) {
    return context.io.Codec().Decode(arg);
}
