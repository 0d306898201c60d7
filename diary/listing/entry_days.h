#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

#include "diary/listing/entry_listing.h"

// The diary by day, from the entry names alone: an entry belongs to the day
// its name begins with (eight digits of a real date, yyyymmdd). Names stand
// in the listing in byte order, so the entries of a day, a month or a year
// lie side by side and are found by halving, whatever the diary's size.

// What was written on one day: how many entries, and their files' sizes
// added up.
struct DayWritten {
    int entries = 0;
    qint64 bytes = 0;
};

// Days 1 to 31 of one month (index 0 unused).
using MonthWritten = std::array<DayWritten, 32>;

// The days of year/month that hold entries. Sizes come from the files'
// states (folderPrefix, with its trailing "/", is where they lie); their
// texts are never read. A file that cannot be looked at counts with no bytes.
MonthWritten MonthDaysWritten(const EntryListing& listing, const QByteArray& folderPrefix, int year,
                              int month);

// The names of the entries of day, newest first.
QStringList EntriesOfDay(const EntryListing& listing, const QDate& day);

// The entries of one year's month and day.
struct YearOfDay {
    int year = 0;
    bool dayExists = true;  // false for 29 February of a common year
    QStringList names;      // newest first
};

// For month/day, every year from the newest the diary holds (or the year
// asked, when later) down to the oldest (or the year asked, when earlier),
// each with its entries of that day: empty years stay in, empty. Nothing
// when the diary holds no dated entry and no year is asked (askedYear 0).
std::vector<YearOfDay> SameDayEachYear(const EntryListing& listing, int month, int day,
                                       int askedYear = 0);

// The oldest and the newest day the listing's names begin with; invalid
// dates when none does.
struct DatedSpan {
    QDate first;
    QDate last;
};
DatedSpan DatedDays(const EntryListing& listing);
