/*
 * Turns gathered facts into totals, periods, runs of days and tag counts, working in memory only.
 * ComputeStats first sums entries by day in an ordered map, then derives months, years and runs
 * from those ascending days in single passes. The optional filter of ComputeStats and CountTags
 * sees only an entry's name.
 */
#include "diary/facts/diary_stats.h"

#include <QHash>
#include <algorithm>
#include <map>

#include "diary/text/entry_name.h"

DiaryStats ComputeStats(const DiaryFacts& facts, const QDate& today,
                        const std::function<bool(const QString& name)>& within) {
    DiaryStats stats;
    // Names are ascending, and a day's name starts with its digits: the
    // periods come oldest first as they are met, but for foreign names that
    // also begin with a date, hence the map.
    std::map<QDate, PeriodCount> byDay;
    for (qsizetype i = 0; i < facts.names.size(); ++i) {
        const QString& name = facts.names.at(i);
        if (within && !within(name)) {
            continue;
        }
        const qsizetype characters = facts.facts[size_t(i)].characters;
        ++stats.entries;
        stats.characters += characters;
        const std::optional<QDate> day = EntryNameDay(name);
        // An undated entry is already in the totals by now, but gets no period and no weekday.
        if (!day) {
            ++stats.undated;
            continue;
        }
        PeriodCount& count = byDay[*day];
        count.first = *day;
        ++count.entries;
        count.characters += characters;
        // dayOfWeek runs from 1 to 7, the array from 0: a Tuesday, 2, goes to index 1.
        ++stats.weekdays[size_t(day->dayOfWeek() - 1)];
    }
    for (const auto& [day, count] : byDay) {
        stats.days.push_back(count);
        const QDate month(day.year(), day.month(), 1);
        const QDate year(day.year(), 1, 1);
        for (auto [periods, first] :
             {std::pair{&stats.months, month}, std::pair{&stats.years, year}}) {
            // Days come in ascending order, so only the last period can match: 30 January, 31
            // January and 1 February make two months and one year.
            if (periods->empty() || periods->back().first != first) {
                periods->push_back({first, 0, 0});
            }
            periods->back().entries += count.entries;
            periods->back().characters += count.characters;
        }
    }
    DayRun run;
    for (const PeriodCount& day : stats.days) {
        if (run.days > 0 && run.last.addDays(1) == day.first) {
            ++run.days;
            run.last = day.first;
        } else {
            run = {1, day.first, day.first};
        }
        // With >= a later run of equal length replaces the earlier one.
        if (run.days >= stats.longest.days) {
            stats.longest = run;
        }
    }
    // run is now the last one in the diary. With today the 10th, a run ending on the 9th still
    // counts, one ending on the 8th does not.
    if (run.days > 0 && (run.last == today || run.last == today.addDays(-1))) {
        stats.current = run;
    }
    return stats;
}

std::array<int, 7> WeekdaysByCount(const DiaryStats& stats) {
    // The stable sort keeps this Sunday-first order among equals: Tuesday with 6 and Sunday and
    // Monday with 4 each give 2, 7, 1.
    std::array<int, 7> order = {7, 1, 2, 3, 4, 5, 6};
    std::stable_sort(order.begin(), order.end(), [&stats](int a, int b) {
        return stats.weekdays[size_t(a - 1)] > stats.weekdays[size_t(b - 1)];
    });
    return order;
}

QString WeekdayName(int dayOfWeek) {
    static const QString names[] = {
        QStringLiteral("月"), QStringLiteral("火"), QStringLiteral("水"), QStringLiteral("木"),
        QStringLiteral("金"), QStringLiteral("土"), QStringLiteral("日")};
    return dayOfWeek >= 1 && dayOfWeek <= 7 ? names[dayOfWeek - 1] : QString();
}

std::vector<TagCount> CountTags(const DiaryFacts& facts,
                                const std::function<bool(const QString& name)>& within) {
    QHash<QString, qsizetype> counts;
    for (qsizetype i = 0; i < facts.names.size(); ++i) {
        if (within && !within(facts.names.at(i))) {
            continue;
        }
        for (const QString& tag : facts.facts[size_t(i)].tags) {
            ++counts[tag];
        }
    }
    std::vector<TagCount> tags;
    tags.reserve(size_t(counts.size()));
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        tags.push_back({it.key(), it.value()});
    }
    // The hash gives its keys in no fixed order; comparing the texts, which are all different,
    // settles every tie.
    std::sort(tags.begin(), tags.end(), [](const TagCount& a, const TagCount& b) {
        return a.entries != b.entries ? a.entries > b.entries : a.tag < b.tag;
    });
    return tags;
}
