/*
 * Checks the diary's statistics on facts built in memory, so no diary folder is read. Each test
 * turns a literal list of entries into DiaryFacts through FactsOf, hands that to ComputeStats or
 * CountTags, and compares the result with values worked out by hand. The day taken as today is an
 * argument of ComputeStats, so the runs of days do not depend on when the tests run. Both
 * functions also accept a filter on entry names, which limits what is counted.
 */
#include "diary/facts/diary_stats.h"

#include <gtest/gtest.h>

namespace {

// Facts of entries given as name, characters and tags.
struct Entry {
    const char* name;
    qint32 characters;
    QStringList tags;
};
// The two lists are parallel: names[i] belongs to facts[i], so both grow in the same pass. The
// given order is kept, and nothing here sorts by date.
DiaryFacts FactsOf(const std::vector<Entry>& entries) {
    DiaryFacts facts;
    for (const Entry& entry : entries) {
        facts.names.append(QString::fromLatin1(entry.name));
        facts.facts.push_back({entry.characters, entry.tags});
    }
    return facts;
}

QDate Day(int y, int m, int d) {
    return {y, m, d};
}

TEST(DiaryStatsTest, CountsByDayMonthAndYear) {
    const DiaryFacts facts = FactsOf({
        {"20031230100000.drf", 10, {}},
        {"20031231100000.drf", 20, {}},
        {"20031231200000.drf", 5, {}},
        {"20040101000000.drf", 7, {}},
        {"20040215120000.drf", 1, {}},
        {"notes.drf", 100, {}},
    });
    // The name notes.drf holds no date, so that entry is in the totals, 43 + 100 = 143 characters,
    // and in undated, but in no day, month or year. Today is years after the last entry, which
    // leaves no current run.
    const DiaryStats stats = ComputeStats(facts, Day(2010, 1, 1));
    EXPECT_EQ(stats.entries, 6);
    EXPECT_EQ(stats.characters, 143);
    EXPECT_EQ(stats.undated, 1);
    // A period is its first day, its entries and their characters. 31 December has two entries, 20
    // + 5 = 25. Days without an entry get no row, as between 1 January and 15 February.
    EXPECT_EQ(stats.days, (std::vector<PeriodCount>{{Day(2003, 12, 30), 1, 10},
                                                    {Day(2003, 12, 31), 2, 25},
                                                    {Day(2004, 1, 1), 1, 7},
                                                    {Day(2004, 2, 15), 1, 1}}));
    EXPECT_EQ(stats.months,
              (std::vector<PeriodCount>{
                  {Day(2003, 12, 1), 3, 35}, {Day(2004, 1, 1), 1, 7}, {Day(2004, 2, 1), 1, 1}}));
    // The two entries of 2004 lie in different months and join here: 7 + 1 = 8.
    EXPECT_EQ(stats.years,
              (std::vector<PeriodCount>{{Day(2003, 1, 1), 3, 35}, {Day(2004, 1, 1), 2, 8}}));
    // Across a year's end the run goes on.
    EXPECT_EQ(stats.longest, (DayRun{3, Day(2003, 12, 30), Day(2004, 1, 1)}));
    EXPECT_EQ(stats.current, DayRun{});
}

TEST(DiaryStatsTest, RunsOfDaysWritten) {
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        QDate today;
        DayRun longest;
        DayRun current;
    };
    // 2004 is a leap year, so 29 February is the day before 1 March and the run of two still
    // counts as current, while a run ending on 28 February is already over.
    const Case cases[] = {
        {"nothing written", {}, Day(2004, 3, 1), {}, {}},
        {"today only",
         {{"20040301090000.drf", 1, {}}},
         Day(2004, 3, 1),
         {1, Day(2004, 3, 1), Day(2004, 3, 1)},
         {1, Day(2004, 3, 1), Day(2004, 3, 1)}},
        // Today not yet written: the run up to yesterday still goes on.
        {"up to yesterday",
         {{"20040228090000.drf", 1, {}}, {"20040229090000.drf", 1, {}}},
         Day(2004, 3, 1),
         {2, Day(2004, 2, 28), Day(2004, 2, 29)},
         {2, Day(2004, 2, 28), Day(2004, 2, 29)}},
        {"ended the day before yesterday",
         {{"20040228090000.drf", 1, {}}},
         Day(2004, 3, 1),
         {1, Day(2004, 2, 28), Day(2004, 2, 28)},
         {}},
        // Of two runs of equal length the later is the longest.
        {"a gap, and the later of equals",
         {{"20040101090000.drf", 1, {}},
          {"20040102090000.drf", 1, {}},
          {"20040110090000.drf", 1, {}},
          {"20040111090000.drf", 1, {}},
          {"20040201090000.drf", 1, {}}},
         Day(2004, 2, 1),
         {2, Day(2004, 1, 10), Day(2004, 1, 11)},
         {1, Day(2004, 2, 1), Day(2004, 2, 1)}},
        {"several entries a day count as one day",
         {{"20040101090000.drf", 1, {}},
          {"20040101190000.drf", 1, {}},
          {"20040102090000.drf", 1, {}}},
         Day(2004, 1, 2),
         {2, Day(2004, 1, 1), Day(2004, 1, 2)},
         {2, Day(2004, 1, 1), Day(2004, 1, 2)}},
    };
    for (const Case& c : cases) {
        const DiaryStats stats = ComputeStats(FactsOf(c.entries), c.today);
        EXPECT_EQ(stats.longest, c.longest) << c.what;
        EXPECT_EQ(stats.current, c.current) << c.what;
    }
}

TEST(DiaryStatsTest, WeekdaysWrittenMostComeFirst) {
    // 2004-03-01 was a Monday; 03-06 a Saturday, 03-07 a Sunday.
    const DiaryStats stats = ComputeStats(FactsOf({{"20040306090000.drf", 1, {}},
                                                   {"20040306100000.drf", 1, {}},
                                                   {"20040313100000.drf", 1, {}},
                                                   {"20040301100000.drf", 1, {}},
                                                   {"20040307100000.drf", 1, {}}}),
                                          Day(2010, 1, 1));
    // Index 0 is Monday and index 6 Sunday. The 6th, given twice, and the 13th are Saturdays,
    // which makes 3 at index 5.
    EXPECT_EQ(stats.weekdays, (std::array<qsizetype, 7>{1, 0, 0, 0, 0, 3, 1}));
    // Equal counts in calendar order from Sunday.
    EXPECT_EQ(WeekdaysByCount(stats), (std::array<int, 7>{6, 7, 1, 2, 3, 4, 5}));
    EXPECT_EQ(WeekdayName(6), QStringLiteral("土"));
    EXPECT_EQ(WeekdayName(7), QStringLiteral("日"));
}

TEST(DiaryStatsTest, OnlyTheEntriesWithinCount) {
    const DiaryFacts facts = FactsOf({{"20030101090000.drf", 3, {QStringLiteral("a")}},
                                      {"20040101090000.drf", 4, {QStringLiteral("b")}}});
    // The filter sees the whole file name, so a year is chosen by its first four digits.
    const auto in2004 = [](const QString& name) { return name.startsWith(QStringLiteral("2004")); };
    const DiaryStats stats = ComputeStats(facts, Day(2010, 1, 1), in2004);
    EXPECT_EQ(stats.entries, 1);
    EXPECT_EQ(stats.characters, 4);
    // CountTags works from the facts and not from the stats, so it has to be given the same filter
    // again; without it the tag of 2003 would be listed too.
    EXPECT_EQ(CountTags(facts, in2004), (std::vector<TagCount>{{QStringLiteral("b"), 1}}));
}

TEST(DiaryStatsTest, TagsMostUsedFirstThenByText) {
    const DiaryFacts facts =
        FactsOf({{"20030101090000.drf", 0, {QStringLiteral("散歩"), QStringLiteral("b")}},
                 {"20030102090000.drf", 0, {QStringLiteral("散歩"), QStringLiteral("a")}},
                 {"20030103090000.drf", 0, {QStringLiteral("c")}},
                 {"20030104090000.drf", 0, {}}});
    // Three tags tie at one use and fall back to the order of their text. The entry without tags
    // adds no row.
    EXPECT_EQ(CountTags(facts), (std::vector<TagCount>{{QStringLiteral("散歩"), 2},
                                                       {QStringLiteral("a"), 1},
                                                       {QStringLiteral("b"), 1},
                                                       {QStringLiteral("c"), 1}}));
}

}  // namespace
