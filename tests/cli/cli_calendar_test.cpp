// onthisday, and new for another day (--date, --time), run in this process
// on a diary of their own.
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "tests/cli/cli_test_support.h"
#include "tests/support/local_zone.h"

namespace {

using cli_test::CliTest;
using cli_test::ReadAll;
using cli_test::Sjis;

class ThisDayCommandTest : public CliTest {
  protected:
    // The entries sit on the edges that matter: one at midnight of 15 June, which must stay out of
    // the 14th; none in 2002, a gap between the years; and one on 1 January 2004, which adds a
    // year that has nothing on the day itself. The name gives date and time down to the second,
    // and the first line of the text is the title.
    void PutDiary() {
        PutEntry(QStringLiteral("20010614090000.drf"), QStringLiteral("梅雨入り\r\n雨。\r\n"));
        PutEntry(QStringLiteral("20030614120000.drf"), QStringLiteral("昼\r\n本文\r\n"));
        PutEntry(QStringLiteral("20030614230000.drf"), QStringLiteral("夜\r\n本文\r\n"));
        PutEntry(QStringLiteral("20030615000000.drf"), QStringLiteral("次の日\r\n本文\r\n"));
        PutEntry(QStringLiteral("20040101000000.drf"), QStringLiteral("元日\r\n本文\r\n"));
    }
};

TEST_F(ThisDayCommandTest, ShowsEveryYearNewestFirstWithEmptyYears) {
    PutDiary();
    ASSERT_EQ(Run({"onthisday", "2003-06-14"}), 0) << Err().toStdString();
    EXPECT_EQ(Out(), QStringLiteral("2004年6月14日\n"
                                    "  （なし）\n"
                                    "2003年6月14日\n"
                                    "  2003/06/14 23:00  夜\n"
                                    "  2003/06/14 12:00  昼\n"
                                    "2002年6月14日\n"
                                    "  （なし）\n"
                                    "2001年6月14日\n"
                                    "  2001/06/14 09:00  梅雨入り\n"));
    EXPECT_TRUE(io_.err.isEmpty());
}

// The date is given without separators and in the oldest year, yet all four years come back: the
// year of the given date does not narrow the result.
TEST_F(ThisDayCommandTest, JsonGivesYearsAndEntries) {
    PutDiary();
    ASSERT_EQ(Run({"onthisday", "--json", "20010614"}), 0) << Err().toStdString();
    const QJsonArray years = QJsonDocument::fromJson(io_.out).array();
    ASSERT_EQ(years.size(), 4);
    EXPECT_EQ(years[0].toObject().value(QStringLiteral("year")).toInt(), 2004);
    EXPECT_EQ(years[0].toObject().value(QStringLiteral("date")).toString(),
              QStringLiteral("2004-06-14"));
    // A year without entries keeps its object and has an empty array, so a reader need not test
    // for the key.
    EXPECT_TRUE(years[0].toObject().value(QStringLiteral("entries")).toArray().isEmpty());
    const QJsonArray y2003 = years[1].toObject().value(QStringLiteral("entries")).toArray();
    ASSERT_EQ(y2003.size(), 2);
    EXPECT_EQ(y2003[0].toObject().value(QStringLiteral("name")).toString(),
              QStringLiteral("20030614230000.drf"));
    EXPECT_EQ(y2003[0].toObject().value(QStringLiteral("time")).toString(),
              QStringLiteral("23:00:00"));
    EXPECT_EQ(y2003[1].toObject().value(QStringLiteral("title")).toString(), QStringLiteral("昼"));
}

TEST_F(ThisDayCommandTest, TodayWhenNoDateIsGiven) {
    const QDate today = QDate::currentDate();
    const QString name =
        today.addYears(-2).toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("101500.drf");
    // Qt turns 29 February into the 28th when the target year has no leap day. The entry would
    // then lie on another day than today, and the test could not find it.
    if (!today.addYears(-2).isValid() || today.addYears(-2).day() != today.day()) {
        GTEST_SKIP() << "today is 29 February";
    }
    PutEntry(name, QStringLiteral("二年前\r\n本文\r\n"));
    ASSERT_EQ(Run({"onthisday"}), 0) << Err().toStdString();
    // Fills year and month and leaves %3 for the day in the next line. The first heading is this
    // year although the only entry is two years old, so the years reach up to the day asked for.
    const QString heading = QStringLiteral("%1年%2月%3日\n").arg(today.year()).arg(today.month());
    EXPECT_TRUE(Out().startsWith(heading.arg(today.day()))) << Out().toStdString();
    EXPECT_TRUE(Out().contains(QStringLiteral("10:15  二年前"))) << Out().toStdString();
}

// The March entry brings 2005 into the range. Its heading carries the remark itself, and no line
// for an empty year follows.
TEST_F(ThisDayCommandTest, LeapDayInCommonYearsIsSaidSo) {
    PutEntry(QStringLiteral("20040229100000.drf"), QStringLiteral("閏日\r\n本文\r\n"));
    PutEntry(QStringLiteral("20050301100000.drf"), QStringLiteral("三月\r\n本文\r\n"));
    ASSERT_EQ(Run({"onthisday", "2004-02-29"}), 0) << Err().toStdString();
    EXPECT_EQ(Out(), QStringLiteral("2005年2月29日（この年にはありません）\n"
                                    "2004年2月29日\n"
                                    "  2004/02/29 10:00  閏日\n"));
}

// A month without a day, a month 13 and a word that is no date are all usage errors with status 2,
// and so is a second date.
TEST_F(ThisDayCommandTest, RefusesWhatIsNoDay) {
    for (const char* given : {"2003-05", "2003-13-01", "きのう"}) {
        EXPECT_EQ(Run({"onthisday", given}), 2) << given;
        EXPECT_TRUE(Err().startsWith(QStringLiteral("penlark onthisday: "))) << Err().toStdString();
        EXPECT_TRUE(io_.out.isEmpty());
    }
    EXPECT_EQ(Run({"onthisday", "2003-05-14", "2003-05-15"}), 2);
}

class NewForAnotherDayTest : public CliTest {};

TEST_F(NewForAnotherDayTest, NamesTheEntryFromTheDateAndTime) {
    ASSERT_EQ(Run({"new", "--date", "2003-05-14", "--time", "21:07", "--title", "晴れ", "本文"}), 0)
        << Err().toStdString();
    // A time of hours and minutes gets 00 as its seconds.
    ASSERT_EQ(EntryNames(), QStringList{QStringLiteral("20030514210700.drf")});
    EXPECT_EQ(ReadAll(DiaryFile(QStringLiteral("20030514210700.drf"))),
              Sjis(QStringLiteral("晴れ\r\n本文\r\n")));
    EXPECT_EQ(Out(), QStringLiteral("今日の日記の保存に成功しました!（20030514210700.drf）\n"));
    // lasttime holds the moment of the save, not the entry's.
    const QDateTime last = QDateTime::fromString(LastTime(), QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    // The difference may have either sign, and a minute is allowed for a slow run.
    EXPECT_LE(std::abs(last.secsTo(QDateTime::currentDateTime())), 60) << LastTime().toStdString();

    // A taken name moves on to the next free second.
    ASSERT_EQ(Run({"new", "--date", "2003/5/14", "--time", "21:07", "二つ目"}), 0);
    // The date without leading zeros means the same day, so 210700 is taken and the new entry
    // becomes 210701. The first entry is not replaced.
    EXPECT_EQ(EntryNames(), QStringList({QStringLiteral("20030514210700.drf"),
                                         QStringLiteral("20030514210701.drf")}));
}

// The present time is read before and after the run, and the time in the name must lie between the
// two.
TEST_F(NewForAnotherDayTest, WithoutTimeTakesThePresentTimeOfDay) {
    const QTime before = QTime::currentTime();
    ASSERT_EQ(Run({"new", "--date", "2010年1月2日", "本文"}), 0) << Err().toStdString();
    const QTime after = QTime::currentTime();
    ASSERT_EQ(EntryNames().size(), 1);
    const QString name = EntryNames().front();
    ASSERT_TRUE(name.startsWith(QStringLiteral("20100102"))) << name.toStdString();
    // Skips the eight digits of the date and takes the six of the time.
    const QTime at = QTime::fromString(name.mid(8, 6), QStringLiteral("HHmmss"));
    if (after >= before) {  // not across midnight
        // The name has whole seconds. Had the run begun at 10:00:00.700, a correct name of 100000
        // would seem too early, so the fraction is cut from the lower bound.
        EXPECT_GE(at, QTime(before.hour(), before.minute(), before.second()));
        EXPECT_LE(at, after);
    }
}

TEST_F(NewForAnotherDayTest, ATimeInTheDaylightSavingGapMovesPastIt) {
    // Held in a named object so that it lives until the end of the test; a temporary would be gone
    // before Run. In Berlin the clock went from 02:00 to 03:00 on this day, so 02:30 did not exist
    // and the entry is named 03:30.
    const LocalZone berlin("Europe/Berlin");
    ASSERT_EQ(Run({"new", "--date", "2024-03-31", "--time", "02:30", "本文"}), 0)
        << Err().toStdString();
    EXPECT_EQ(EntryNames(), QStringList{QStringLiteral("20240331033000.drf")});
}

TEST_F(NewForAnotherDayTest, RefusesWhatItCannotRead) {
    struct Case {
        std::vector<const char*> args;
        const char* says;
    };
    // A month is a readable date but not one day, and 30 February is no day at all, hence two
    // different messages. The hour alone and a minute of one digit are refused, while a --time
    // without --date is refused for itself.
    const Case cases[] = {
        {{"new", "--date", "2003-05", "本文"}, "--date には1日を書いてください"},
        {{"new", "--date", "2003-02-30", "本文"}, "--date の日付が読めません"},
        {{"new", "--date", "2003-05-14", "--time", "25:00", "本文"}, "--time の時刻が読めません"},
        {{"new", "--date", "2003-05-14", "--time", "9", "本文"}, "--time の時刻が読めません"},
        {{"new", "--date", "2003-05-14", "--time", "9:5", "本文"}, "--time の時刻が読めません"},
        {{"new", "--time", "09:00", "本文"}, "--time は --date と一緒に"},
    };
    for (const Case& c : cases) {
        std::vector<QByteArray> args(c.args.begin(), c.args.end());
        EXPECT_EQ(Run(args), 2) << c.says;
        EXPECT_TRUE(Err().contains(QString::fromUtf8(c.says))) << Err().toStdString();
    }
    // Looked at after all the cases: a refusal comes before the entry or the time of the last save
    // is written.
    EXPECT_TRUE(EntryNames().isEmpty());
    EXPECT_EQ(LastTime(), QStringLiteral("<absent>"));
}

// Full-width digits, hyphens and colon are read like their ASCII forms.
TEST_F(NewForAnotherDayTest, FullWidthTimeIsRead) {
    ASSERT_EQ(Run({"new", "--date", "２００３－０５－１４", "--time", "０９：０５", "本文"}), 0)
        << Err().toStdString();
    EXPECT_EQ(EntryNames(), QStringList{QStringLiteral("20030514090500.drf")});
}

}  // namespace
