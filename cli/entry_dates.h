#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

// Days given on the command line: a day (2003-05-14, 2003/5/14,
// 20030514, 2003年5月14日), a month (2003-05, 200305, 2003年5月) or a year
// (2003), full-width digits too. Year 0000 is none (there was no year 0).
struct DaySpan {
    QDate first;
    QDate last;
};
std::optional<DaySpan> ParseDaySpan(const QString& text);

// Whether the name's date lies from the first day of from to the last day
// of to; a name that holds no date lies within only when neither is given.
bool NameWithin(const QString& name, const std::optional<DaySpan>& from,
                const std::optional<DaySpan>& to);

// The names of listing (ascending) whose dates lie from the first day of
// from to the last day of to; without either, every name. Names that hold
// no date are left out once a bound is given.
QStringList NamesWithin(const QStringList& listing, const std::optional<DaySpan>& from,
                        const std::optional<DaySpan>& to);

// The digits a date or a time given for an entry stands for, to be matched
// against the start of entry names: "2003/05/14 21:07" gives 200305142107.
// Empty when the text is not of that kind.
QString NamePrefixFor(const QString& text);

// Whether the digits NamePrefixFor gives are the start of a real moment: a
// year from 0001, a month 01-12, a day of that month, an hour 00-23, a
// minute and a second 00-59; a last part of one digit, the start of one.
bool NamePrefixIsMoment(const QString& digits);
