// The diary by day from the names: the days of a month with their sizes,
// the entries of one day, and one month and day in every year.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <vector>

#include "diary/listing/entry_days.h"
#include "diary/listing/entry_list.h"
#include "diary/store/entry_store.h"

namespace {

// Fills a temporary folder with files of chosen names and sizes and lists them through a real
// scan, so the functions by day work on the same listing the program would have.
class EntryDaysTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    // Only the size matters, so the content is a repeated letter. A failed ASSERT leaves this
    // helper but not the test that called it.
    void Put(const QString& name, qsizetype bytes) {
        QFile file(dir_.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(QByteArray(bytes, 'a')), bytes);
    }
    // Scans on each call, so files put since the last one are seen. The reference points into
    // list_, which the next call fills again.
    const EntryListing& Listing() {
        store_.ScanEntries(list_);
        return list_.Names();
    }
    QByteArray Prefix() const { return QFile::encodeName(store_.FolderPrefix()); }

    QTemporaryDir dir_;
    // Members are built in the order they are declared, so dir_ has to stay above store_, which
    // takes its path.
    EntryStore store_{dir_.path()};
    EntryList list_;
};

TEST_F(EntryDaysTest, MonthCountsEachDaysEntriesAndBytes) {
    Put(QStringLiteral("20240531235959.drf"), 7);   // the day before
    Put(QStringLiteral("20240601000000.drf"), 10);  // the first second
    Put(QStringLiteral("20240601120000.drf"), 20);
    Put(QStringLiteral("20240615.drf"), 5);         // a foreign name of that day
    Put(QStringLiteral("20240630235959.drf"), 40);  // the last second
    Put(QStringLiteral("20240631000000.drf"), 99);  // no real day
    Put(QStringLiteral("20240701000000.drf"), 3);   // the day after
    Put(QStringLiteral("abc.drf"), 1);
    QDir(dir_.path()).mkdir(QStringLiteral("20240620000000.drf"));  // a folder counts no bytes

    const MonthWritten june = MonthDaysWritten(Listing(), Prefix(), 2024, 6);
    std::vector<int> entries;
    std::vector<qint64> bytes;
    // The result is indexed by the day itself, so day 1 is june[1]. The loop goes on to 31,
    // although June has 30 days, so that the file named for 31 June would show if it were counted.
    for (int day = 1; day <= 31; ++day) {
        entries.push_back(june[size_t(day)].entries);
        bytes.push_back(june[size_t(day)].bytes);
    }
    std::vector<int> wantEntries(31, 0);
    std::vector<qint64> wantBytes(31, 0);
    // The wanted lists start at 0, so day n is at n - 1. The first of June has two files, 10 + 20
    // = 30 bytes.
    wantEntries[0] = 2;
    wantBytes[0] = 30;
    wantEntries[14] = 1;
    wantBytes[14] = 5;
    wantEntries[29] = 1;
    wantBytes[29] = 40;
    // The folder is listed only where the scan takes it for an entry.
    const bool folderListed = list_.Names().Find("20240620000000.drf") >= 0;
    // Index 19 is 20 June. Only the number of entries depends on the listing; the wanted bytes
    // stay 0 in both cases.
    wantEntries[19] = folderListed ? 1 : 0;
    EXPECT_EQ(entries, wantEntries);
    EXPECT_EQ(bytes, wantBytes);
}

TEST_F(EntryDaysTest, DayGivesItsEntriesNewestFirst) {
    Put(QStringLiteral("20030514080000.drf"), 1);
    Put(QStringLiteral("20030514210709.drf"), 1);
    Put(QStringLiteral("20030514-memo.drf"), 1);
    Put(QStringLiteral("20030515000000.drf"), 1);
    Put(QStringLiteral("20030513235959.drf"), 1);
    // The hyphen sorts before the digits, so in descending order 20030514-memo.drf comes after the
    // names with a time. The neighbouring days' files mark both edges of the day.
    EXPECT_EQ(
        EntriesOfDay(Listing(), QDate(2003, 5, 14)),
        QStringList({QStringLiteral("20030514210709.drf"), QStringLiteral("20030514080000.drf"),
                     QStringLiteral("20030514-memo.drf")}));
    EXPECT_TRUE(EntriesOfDay(Listing(), QDate(2003, 5, 16)).isEmpty());
    EXPECT_TRUE(EntriesOfDay(Listing(), QDate()).isEmpty());
}

struct YearsCase {
    const char* name;
    int month;
    int day;
    // 0 asks for no particular year, and the rows then begin with the diary's newest dated year.
    int askedYear;
    // year: names, "-" for a year without that day
    std::vector<std::pair<int, QStringList>> want;
};

class SameDayTest : public EntryDaysTest, public ::testing::WithParamInterface<YearsCase> {};

TEST_P(SameDayTest, ListsEveryYearNewestFirst) {
    Put(QStringLiteral("20010614090000.drf"), 1);
    Put(QStringLiteral("20030614120000.drf"), 1);
    Put(QStringLiteral("20030614230000.drf"), 1);
    Put(QStringLiteral("20040229100000.drf"), 1);
    Put(QStringLiteral("20040614000000.drf"), 1);
    Put(QStringLiteral("zzz.drf"), 1);
    const YearsCase& c = GetParam();
    std::vector<std::pair<int, QStringList>> got;
    for (const YearOfDay& year : SameDayEachYear(Listing(), c.month, c.day, c.askedYear)) {
        // A year that lacks the day becomes "-", which keeps it apart from a year that has the day
        // but no entry, shown as an empty list.
        got.emplace_back(year.year, year.dayExists ? year.names : QStringList{QStringLiteral("-")});
    }
    EXPECT_EQ(got, c.want);
}

// The years run over all dated entries, not just those of the day asked: 2001 to 2004 in each
// case, which is why 2002 gets a row. Asking for 2006 extends the rows upwards. 30 February exists
// in no year and gives no rows at all, where 29 February still gives "-" rows. The case names
// become part of the test names, so they are written without spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, SameDayTest,
    ::testing::Values(
        YearsCase{
            "EmptyYearsStay",
            6,
            14,
            0,
            {{2004, {QStringLiteral("20040614000000.drf")}},
             {2003, {QStringLiteral("20030614230000.drf"), QStringLiteral("20030614120000.drf")}},
             {2002, {}},
             {2001, {QStringLiteral("20010614090000.drf")}}}},
        YearsCase{
            "AskedYearLaterThanTheDiary",
            6,
            14,
            2006,
            {{2006, {}},
             {2005, {}},
             {2004, {QStringLiteral("20040614000000.drf")}},
             {2003, {QStringLiteral("20030614230000.drf"), QStringLiteral("20030614120000.drf")}},
             {2002, {}},
             {2001, {QStringLiteral("20010614090000.drf")}}}},
        YearsCase{"LeapDayOnlyInLeapYears",
                  2,
                  29,
                  0,
                  {{2004, {QStringLiteral("20040229100000.drf")}},
                   {2003, {QStringLiteral("-")}},
                   {2002, {QStringLiteral("-")}},
                   {2001, {QStringLiteral("-")}}}},
        YearsCase{"NoSuchDay", 2, 30, 0, {}}),
    [](const ::testing::TestParamInfo<YearsCase>& info) { return info.param.name; });

TEST_F(EntryDaysTest, AnEmptyDiaryHasOnlyTheYearAsked) {
    Put(QStringLiteral("memo.drf"), 1);
    // memo.drf holds no date, so there is no first or last year to run between and the result is
    // empty.
    EXPECT_TRUE(SameDayEachYear(Listing(), 6, 14).empty());
    // The asked year is enough to give one row, without names.
    const std::vector<YearOfDay> years = SameDayEachYear(Listing(), 6, 14, 2024);
    ASSERT_EQ(years.size(), 1u);
    EXPECT_EQ(years[0].year, 2024);
    EXPECT_TRUE(years[0].names.isEmpty());
    // With no dated entry there is no first day either, and an invalid date says so.
    EXPECT_FALSE(DatedDays(Listing()).first.isValid());
}

}  // namespace
