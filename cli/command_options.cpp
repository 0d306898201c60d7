/*
 * Reads the --from and --to options into day spans and makes the texts of their errors, decoding
 * the bytes with the terminal's codec. DayRangeOptions reads each end through DayOption and only
 * then compares them. Nothing is printed here: the error goes back to the caller.
 */
#include "cli/command_options.h"

#include "cli/cli_context.h"
#include "cli/terminal.h"

namespace {

bool DayOption(CliContext& context, const Arguments& args, const char* name,
               std::optional<DaySpan>& span, QString& error) {
    // An option not given is no error; span is left as it was.
    if (!args.Has(name)) {
        return true;
    }
    span = ParseDaySpan(TextArgument(context, args.Value(name)));
    if (!span) {
        error = BadDateText(name, ShownArgument(context, args.Value(name)));
        return false;
    }
    return true;
}

}  // namespace

bool DayRangeOptions(CliContext& context, const Arguments& args, std::optional<DaySpan>& from,
                     std::optional<DaySpan>& to, QString& error) {
    if (!DayOption(context, args, "--from", from, error) ||
        !DayOption(context, args, "--to", to, error)) {
        return false;
    }
    // Only spans wholly out of order are refused: --from 2003-05-14 --to 2003-05 passes, since the
    // month ends after the 14th.
    if (from && to && from->first > to->last) {
        error = QStringLiteral("--from の日付 (%1) が --to の日付 (%2) より後です")
                    .arg(ShownArgument(context, args.Value("--from")),
                         ShownArgument(context, args.Value("--to")));
        return false;
    }
    return true;
}

QString BadDateText(const char* option, const QString& shown) {
    const QString what =
        QStringLiteral("日付が読めません: %1（例: 2003-05-14、2003-05、2003）").arg(shown);
    return option ? QString::fromLatin1(option) + QStringLiteral(" の") + what : what;
}

QString TextArgument(CliContext& context, const QByteArray& arg) {
    return context.io.Codec().Decode(arg);
}

QString ShownArgument(CliContext& context, const QByteArray& arg) {
    return context.io.Codec().Shown(arg);
}
