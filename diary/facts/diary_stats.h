#pragma once

#include <QDate>
#include <QString>
#include <array>
#include <functional>
#include <vector>

#include "diary/facts/diary_facts.h"

// The entries and characters of one day, month or year.
struct PeriodCount {
    QDate first;  // the day; the first day of the month or of the year
    qsizetype entries = 0;
    qsizetype characters = 0;
    bool operator==(const PeriodCount&) const = default;
};

// Days written one after another.
struct DayRun {
    qsizetype days = 0;
    QDate first;
    QDate last;
    bool operator==(const DayRun&) const = default;
};

struct DiaryStats {
    qsizetype entries = 0;
    qsizetype characters = 0;
    // Entries whose names give no day: in the totals, in no period.
    qsizetype undated = 0;
    std::vector<PeriodCount> days;    // oldest first, only days written
    std::vector<PeriodCount> months;  // the same by month
    std::vector<PeriodCount> years;   // and by year
    DayRun longest;                   // the longest run of days written (the latest of equals)
    // The run that reaches today, or yesterday while today has no entry yet;
    // no days when neither was written.
    DayRun current;
    // Entries written on each day of the week, Monday (index 0) to Sunday.
    std::array<qsizetype, 7> weekdays{};
};

// Entries and characters of the entries of facts that within takes (every
// one when it is empty), counted by the day their names give; today decides
// the current run.
DiaryStats ComputeStats(const DiaryFacts& facts, const QDate& today,
                        const std::function<bool(const QString& name)>& within = {});

// The days of the week (1 Monday to 7 Sunday, as QDate counts them) in the
// order of how many entries were written on them, most first; days of equal
// counts in calendar order from Sunday.
std::array<int, 7> WeekdaysByCount(const DiaryStats& stats);

// "日", "月", … "土" for a day of the week as QDate counts it (1 Monday).
QString WeekdayName(int dayOfWeek);

struct TagCount {
    QString tag;  // folded
    qsizetype entries = 0;
    bool operator==(const TagCount&) const = default;
};
// Every tag of the entries within takes, with the number of entries that
// carry it, most used first; equal counts in the order of their texts.
std::vector<TagCount> CountTags(const DiaryFacts& facts,
                                const std::function<bool(const QString& name)>& within = {});
