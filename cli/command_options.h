#pragma once

#include <optional>

#include "cli/arguments.h"
#include "cli/entry_dates.h"

struct CliContext;

// Reads the days given to --from and --to into from and to; false, with
// error set, when one is not a day, a month or a year, or when from begins
// after to ends. Both are usage errors.
bool DayRangeOptions(CliContext& context, const Arguments& args, std::optional<DaySpan>& from,
                     std::optional<DaySpan>& to, QString& error);

// "--from の日付が読めません: 2003-13（例: ...）", or without option for a date
// given as an argument: the one message of a date that is not one. shown is
// the text as ShownArgument gives it.
QString BadDateText(const char* option, const QString& shown);

// The text of a value or positional argument, in the locale's encoding.
QString TextArgument(CliContext& context, const QByteArray& arg);
// The same for a message: bytes that are not valid in the locale's encoding
// stay visible as \xNN.
QString ShownArgument(CliContext& context, const QByteArray& arg);
