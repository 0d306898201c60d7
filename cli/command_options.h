#pragma once

#include <optional>

#include "cli/arguments.h"
#include "cli/entry_dates.h"

struct CliContext;

// Reads the day given to option name (--from, --to) into span; false, with
// error set, when it is not a day, a month or a year.
bool DayOption(CliContext& context, const Arguments& args, const char* name,
               std::optional<DaySpan>& span, QString& error);

// The text of a value or positional argument, in the locale's encoding.
QString TextArgument(CliContext& context, const QByteArray& arg);
