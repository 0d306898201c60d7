/*
 * Pins how times become entry file names and back: parsing a name, showing its date, settling a
 * time on the local clock and probing for the next name. Times travel as wall seconds, a plain
 * count that WallSeconds, EntryNameSeconds and EntryFileName share without regard to a zone. The
 * zone enters with SettleLocal and the functions that ask what the local clock shows, so tests of
 * those hold a LocalZone while they run. The last test follows the same rules through EntryStore
 * into real files.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "diary/store/entry_store.h"
#include "diary/text/entry_name.h"
#include "tests/support/diary_test_support.h"
#include "tests/support/local_zone.h"

// Failures show texts as text.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

using diary_test::RawNames;
using diary_test::TempFolder;

// Builds wall seconds for the tables. The result is dereferenced unchecked, so the date and time
// must be real ones.
qint64 At(int y, int mo, int d, int h, int mi, int s) {
    return *WallSeconds(QDate(y, mo, d), QTime(h, mi, s));
}

TEST(EntryNameParse, ReadsRealDatesAndRefusesEverythingElse) {
    struct Case {
        const char16_t* name;
        bool form;  // fourteen digits and ".drf"
        bool real;  // and a real date and time
        EntryNameFields fields;
    };
    // Form and reality are judged apart: 31 April, hour 24, minute 60 and second 60 have fourteen
    // digits and the extension, yet name no time, so there is no leap second either. Digits must
    // be ASCII and the extension in small letters.
    const Case cases[] = {
        {u"20030514210709.drf", true, true, {2003, 5, 14, 21, 7, 9}},
        {u"20040229000000.drf", true, true, {2004, 2, 29, 0, 0, 0}},
        {u"20000229120000.drf", true, true, {2000, 2, 29, 12, 0, 0}},
        {u"00010101000000.drf", true, true, {1, 1, 1, 0, 0, 0}},
        {u"99991231235959.drf", true, true, {9999, 12, 31, 23, 59, 59}},
        // No 29 February outside leap years, none in 1900.
        {u"20030229000000.drf", true, false, {}},
        {u"19000229000000.drf", true, false, {}},
        // There was no year 0.
        {u"00000101000000.drf", true, false, {}},
        {u"20030014210709.drf", true, false, {}},
        {u"20031314210709.drf", true, false, {}},
        {u"20030500210709.drf", true, false, {}},
        {u"20030532210709.drf", true, false, {}},
        {u"20030431210709.drf", true, false, {}},
        {u"20030514240000.drf", true, false, {}},
        {u"20030514216009.drf", true, false, {}},
        {u"20030514210760.drf", true, false, {}},
        {u"2003051421070.drf", false, false, {}},
        {u"200305142107090.drf", false, false, {}},
        {u"20030514210709.txt", false, false, {}},
        {u"20030514210709.drf.bak", false, false, {}},
        {u"20030514210709drf", false, false, {}},
        {u"20030514210709.DRF", false, false, {}},
        {u"2003051421070a.drf", false, false, {}},
        {u"+0030514210709.drf", false, false, {}},
        {u"2003 514210709.drf", false, false, {}},
        {u"２００３0514210709.drf", false, false, {}},  // full-width digits
        {u"٢٠٠٣0514210709.drf", false, false, {}},      // Arabic-Indic digits
        {u"20030514-2.drf", false, false, {}},
        {u"abc.drf", false, false, {}},
        {u"", false, false, {}},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromUtf16(c.name);
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(IsEntryNameForm(name), c.form);
        // This parser works on bytes and judges the form alone, so 20030431210709.drf passes here
        // and fails in ParseEntryName just below.
        EXPECT_EQ(ParseEntryNameNumber(name.toUtf8()), c.form);
        const std::optional<EntryNameFields> f = ParseEntryName(name);
        ASSERT_EQ(f.has_value(), c.real);
        EXPECT_EQ(EntryNameSeconds(name).has_value(), c.real);
        if (!c.real) {
            continue;
        }
        EXPECT_EQ(f->Date(), QDate(c.fields.year, c.fields.month, c.fields.day));
        EXPECT_EQ(f->Time(), QTime(c.fields.hour, c.fields.minute, c.fields.second));
        // The name for a time and the time of a name lead back to each other.
        EXPECT_EQ(QString::fromLatin1(EntryFileName(*EntryNameSeconds(name))), name);
    }
}

TEST(EntryNameParse, TheExtensionsLetterCaseCountsOnlyWhereAsked) {
    for (const QString& name :
         {QStringLiteral("20030514210709.DRF"), QStringLiteral("20030514210709.Drf")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(IsEntryNameForm(name));
        EXPECT_FALSE(ParseEntryName(name));
        // Letter case is strict unless AnyCase is passed, while EntryIsoDateTime accepts DRF and
        // Drf on its own.
        EXPECT_TRUE(IsEntryNameForm(name, EntryExtension::AnyCase));
        EXPECT_EQ(EntryNameSeconds(name, EntryExtension::AnyCase), At(2003, 5, 14, 21, 7, 9));
        EXPECT_EQ(EntryIsoDateTime(name), QStringLiteral("2003-05-14T21:07:09"));
    }
}

TEST(EntryNameParse, NumbersAndNamesLeadBackToEachOther) {
    // The first and last are the ends of the range, not real dates. Zero must be padded to
    // fourteen digits, and fourteen nines do not fit in 32 bits.
    for (const QByteArray& raw :
         {QByteArray("00000000000000.drf"), QByteArray("20030514210709.drf"),
          QByteArray("99999999999999.drf")}) {
        std::uint64_t number = 0;
        ASSERT_TRUE(ParseEntryNameNumber(raw, &number)) << raw.constData();
        EXPECT_EQ(EntryNameOfNumber(number), raw);
        EXPECT_EQ(EntryDisplayDateOfNumber(number), EntryDisplayDate(QString::fromLatin1(raw)));
    }
    EXPECT_EQ(EntryNameOfNumber(20030514210709), QByteArray("20030514210709.drf"));
}

TEST(EntryNameDay, IsTheDayANameBeginsWith) {
    struct Case {
        const char* name;
        QDate day;
    };
    // The first eight characters decide: 20030514-2.drf is no entry name but still has a day.
    // Seven digits, dashes among them and dates that do not exist give none.
    const Case cases[] = {
        {"20030514210709.drf", QDate(2003, 5, 14)},
        {"20030514-2.drf", QDate(2003, 5, 14)},
        {"20040229", QDate(2004, 2, 29)},
        {"20030229.drf", QDate()},
        {"00000101.drf", QDate()},
        {"2003051", QDate()},
        {"2003-05-14.drf", QDate()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QDate> day = EntryNameDay(QString::fromLatin1(c.name));
        EXPECT_EQ(day.value_or(QDate()), c.day);
    }
}

TEST(EntryNameTexts, ShowTheDatesEachPlaceShows) {
    struct Case {
        QString name;
        QString display;  // the list and the preview
        QString toSecond;
        QString page;     // the HTML diary
        QString isoDate;  // the command line's JSON
        QString isoTime;
    };
    // A lone low surrogate, which is half a character and cannot be shown as it is.
    const QString bad = QString(QChar(0xDC81));  // a byte of a name that is not UTF-8
    const QString fffd = QString(QChar(QChar::ReplacementCharacter));
    // The display cuts by position, four characters and then pairs, without asking for digits.
    // abc.drf splits into abc. and dr and f, and with nothing left for hour and minute just the
    // space and colon follow. The text to the second gives a name of another form back unaltered.
    const Case cases[] = {
        {QStringLiteral("20030514210709.drf"), QStringLiteral("2003/05/14 21:07"),
         QStringLiteral("2003/05/14 21:07:09"), QStringLiteral("2003/05/14"),
         QStringLiteral("2003-05-14"), QStringLiteral("21:07:09")},
        {QStringLiteral("99991231235959.drf"), QStringLiteral("9999/12/31 23:59"),
         QStringLiteral("9999/12/31 23:59:59"), QStringLiteral("9999/12/31"),
         QStringLiteral("9999-12-31"), QStringLiteral("23:59:59")},
        // Of the form, not a real date: shown as its digits, no ISO date.
        {QStringLiteral("20031399999999.drf"), QStringLiteral("2003/13/99 99:99"),
         QStringLiteral("2003/13/99 99:99:99"), QStringLiteral("2003/13/99"), QString(), QString()},
        {QStringLiteral("abc.drf"), QStringLiteral("abc./dr/f :"), QStringLiteral("abc.drf"),
         QStringLiteral("abc./dr/f"), QString(), QString()},
        {QStringLiteral("2003年5月14日.drf"), QStringLiteral("2003/年5/月1 4日:.d"),
         QStringLiteral("2003年5月14日.drf"), QStringLiteral("2003/年5/月1"), QString(), QString()},
        // A surrogate pair is one character; a lone surrogate shows as U+FFFD.
        {QStringLiteral("😀23") + bad + QStringLiteral("0514.drf"),
         QStringLiteral("😀23") + fffd + QStringLiteral("/05/14 .d:rf"),
         QStringLiteral("😀23") + bad + QStringLiteral("0514.drf"),
         QStringLiteral("😀23") + fffd + QStringLiteral("/05/14"), QString(), QString()},
        {QString(), QStringLiteral("// :"), QString(), QStringLiteral("//"), QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(EntryDisplayDate(c.name), c.display);
        EXPECT_EQ(EntryDisplayTime(c.name), c.toSecond);
        EXPECT_EQ(EntryPageDate(c.name), c.page);
        EXPECT_EQ(EntryIsoDate(c.name), c.isoDate);
        EXPECT_EQ(EntryIsoTime(c.name), c.isoTime);
        // Without an ISO date the joined text must be empty too, and not a bare T.
        EXPECT_EQ(EntryIsoDateTime(c.name),
                  c.isoDate.isEmpty() ? QString() : c.isoDate + u'T' + c.isoTime);
    }
}

TEST(EntryNameClock, TheFirstAndLastNamesAndWallTexts) {
    EXPECT_EQ(EntryFileName(FirstNameSeconds()), QByteArray("00010101000000.drf"));
    EXPECT_EQ(EntryFileName(LastNameSeconds()), QByteArray("99991231235959.drf"));
    EXPECT_EQ(ShownTime(At(2003, 5, 14, 21, 7, 9)), QStringLiteral("2003/05/14 21:07:09"));
    EXPECT_EQ(ShownDay(At(2003, 5, 14, 21, 7, 9)), QStringLiteral("2003/05/14"));
    // Days count from 1970-01-01: 86399 seconds is still day 0, and -86400 is day -1.
    EXPECT_EQ(WallDay(At(1970, 1, 1, 23, 59, 59)), 0);
    EXPECT_EQ(WallDay(At(1969, 12, 31, 0, 0, 0)), -1);
    EXPECT_EQ(WallDate(At(2004, 2, 29, 12, 0, 0)), QDate(2004, 2, 29));
}

TEST(EntryNameClock, ATimeInTheSpringGapMovesPastItAsMktimeDoes) {
    // Must be set before the calls that ask the local clock, and stay in scope for the whole test.
    const LocalZone zone("America/New_York");
    // On 2023-03-12 the clocks went from 02:00 to 03:00; on 2023-11-05 from
    // 02:00 back to 01:00.
    struct Case {
        qint64 wall;
        qint64 settled;
    };
    // A time in the gap moves on by the hour that was skipped, 02:30 to 03:30, rather than to the
    // first time after the gap. 01:30 on 5 November comes twice; the clock does show it, so it
    // stays.
    const Case cases[] = {
        {At(2023, 3, 12, 1, 59, 59), At(2023, 3, 12, 1, 59, 59)},
        {At(2023, 3, 12, 2, 0, 0), At(2023, 3, 12, 3, 0, 0)},
        {At(2023, 3, 12, 2, 30, 0), At(2023, 3, 12, 3, 30, 0)},
        {At(2023, 3, 12, 3, 0, 0), At(2023, 3, 12, 3, 0, 0)},
        {At(2023, 11, 5, 1, 30, 0), At(2023, 11, 5, 1, 30, 0)},
        {At(2003, 5, 14, 21, 7, 9), At(2003, 5, 14, 21, 7, 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ShownTime(c.wall).toStdString());
        EXPECT_EQ(SettleLocal(c.wall), c.settled);
        // The local time of a name exists only where the clock shows it.
        const QString name = QString::fromLatin1(EntryFileName(c.wall));
        // 20230312023000.drf names a real date and time but has no local time, as SettleLocal
        // moves it.
        EXPECT_EQ(EntryNameLocalTime(name).isValid(), c.settled == c.wall);
    }
}

TEST(EntryNameClock, TheClockShowsWhatMktimeKeepsInEveryZone) {
    // Around changes of every kind: an hour forward and back, half an hour
    // (Lord Howe), a whole day skipped (Apia, 2011-12-30), a zone that
    // changed its standard offset (Moscow, 2014-10-26), and none (UTC).
    struct Case {
        const char* zone;
        qint64 from;
        bool skips;  // some of the times from then on are not shown
    };
    // From 22:00 on 29 December the 28 hours in Apia run to 02:00 on the 31st, past the whole
    // missing day. Moscow and the November case set the clock back, which repeats times but hides
    // none.
    const Case cases[] = {
        {"America/New_York", At(2023, 3, 12, 1, 0, 0), true},
        {"America/New_York", At(2023, 11, 5, 0, 30, 0), false},
        {"Europe/London", At(2023, 3, 26, 0, 30, 0), true},
        {"Australia/Lord_Howe", At(2023, 10, 1, 1, 0, 0), true},
        {"Pacific/Apia", At(2011, 12, 29, 22, 0, 0), true},
        {"Europe/Moscow", At(2014, 10, 26, 0, 0, 0), false},
        {"Asia/Tokyo", At(1, 1, 1, 0, 0, 0), false},
        {"UTC", At(9999, 12, 31, 20, 0, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        const LocalZone zone(c.zone);
        // Counts the times the clock leaves out. Steps of ten minutes are fine enough for Lord
        // Howe's half hour. The walk ends at the last name's second, which the UTC case, starting
        // at 20:00 on the last day, would otherwise run past.
        int skipped = 0;
        // Every ten minutes over the next 28 hours.
        for (qint64 s = c.from; s <= std::min(c.from + 28 * 3600, LastNameSeconds()); s += 600) {
            SCOPED_TRACE(ShownTime(s).toStdString());
            const bool shown = SettleLocal(s) == s;
            // Two ways to one answer: a time is shown exactly when SettleLocal leaves it alone.
            ASSERT_EQ(LocalClockShows(s), shown);
            skipped += shown ? 0 : 1;
        }
        // Proves that the walk met a gap where the table says so; the agreement above would also
        // hold if none were crossed.
        EXPECT_EQ(skipped > 0, c.skips);
        // A name's ISO date and time follow the same answer.
        const QString name = QString::fromLatin1(EntryFileName(c.from + 3600));
        // An hour after from is 02:00 for New York in March, inside the gap, so the false answer
        // is tested as well.
        EXPECT_EQ(EntryNameOnLocalClock(name), SettleLocal(c.from + 3600) == c.from + 3600);
    }
    EXPECT_FALSE(EntryNameOnLocalClock(QStringLiteral("20031399000000.drf")));
    EXPECT_FALSE(EntryNameOnLocalClock(QStringLiteral("abc.drf")));
    EXPECT_TRUE(EntryNameOnLocalClock(QStringLiteral("20030514210709.DRF")));
}

TEST(EntryNameProbe, GivesEachSecondTheClockShowsUpToItsLast) {
    const LocalZone zone("America/New_York");
    struct Case {
        const char* what;
        qint64 first;
        qint64 last;
        std::vector<const char*> names;  // for attempts 0, 1, 2, ...
        bool endsAtLastName;
    };
    // Through the gap, the attempt after 01:59:59 gives 03:00:00, as the hour between is passed
    // over. Once the last shown second of the range is reached, further attempts give its name
    // again.
    const Case cases[] = {
        {"plain seconds",
         At(2003, 5, 14, 21, 7, 58),
         At(2003, 5, 14, 22, 7, 57),
         {"20030514210758.drf", "20030514210759.drf", "20030514210800.drf"},
         false},
        {"over the spring gap",
         At(2023, 3, 12, 1, 59, 58),
         At(2023, 3, 12, 2, 59, 57),
         // Nothing after 01:59:59 up to its last: the last again.
         {"20230312015958.drf", "20230312015959.drf", "20230312015959.drf"},
         false},
        {"through the spring gap",
         At(2023, 3, 12, 1, 59, 59),
         At(2023, 3, 12, 3, 0, 1),
         {"20230312015959.drf", "20230312030000.drf", "20230312030001.drf", "20230312030001.drf"},
         false},
        {"at the end of 9999",
         At(9999, 12, 31, 23, 59, 58),
         At(9999, 12, 31, 23, 59, 58) + 3599,
         {"99991231235958.drf", "99991231235959.drf", "99991231235959.drf"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EntryNameProbe probe(c.first, c.last);
        // The count is of wall seconds, shown or not, up to the last name: 3600 for the plain
        // case, and 2 at the end of 9999, where the range is cut.
        EXPECT_EQ(probe.Attempts(), int(std::min(c.last, LastNameSeconds()) - c.first + 1));
        EXPECT_EQ(probe.EndsAtLastName(), c.endsAtLastName);
        for (size_t attempt = 0; attempt < c.names.size(); ++attempt) {
            EXPECT_EQ(probe.NameAt(int(attempt)), QByteArray(c.names[attempt])) << attempt;
        }
    }
}

// The store names a new entry through the same rules.
TEST(EntryNameWrite, TheStoreNamesFromTheGivenTimeNeverPast9999) {
    // Set before the table, because the QDateTime values in it are local times.
    const LocalZone zone("America/New_York");
    struct Case {
        const char* what;
        QDateTime when;
        int writes;
        std::vector<std::string> names;  // what the folder holds after them
        const char16_t* refusal;         // of the last write, or null
    };
    // A new entry takes the next second if its name is in use. From 23:59:58 on the last day, the
    // third write finds both names taken and is refused; past 9999 the first write already fails,
    // with another message, and the folder stays empty.
    const Case cases[] = {
        {"a time the clock shows",
         QDateTime(QDate(2003, 5, 14), QTime(21, 7, 9)),
         2,
         {"20030514210709.drf", "20030514210710.drf"},
         nullptr},
        {"a time in the spring gap",
         QDateTime(QDate(2023, 3, 12), QTime(2, 30, 0)),
         2,
         {"20230312033000.drf", "20230312033001.drf"},
         nullptr},
        {"the last second a name holds",
         QDateTime(QDate(9999, 12, 31), QTime(23, 59, 58)),
         3,
         {"99991231235958.drf", "99991231235959.drf"},
         u"日記を保存できませんでした。9999/12/31 23:59:59 "
         u"より後の名前は付けられず、それまでの名前はすべて使われています。"},
        {"past 9999",
         QDateTime(QDate(10000, 1, 1), QTime(0, 0, 0)),
         1,
         {},
         u"日記を保存できませんでした。日記の名前にできる日時は 9999/12/31 23:59:59 "
         u"までです。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so names taken in one do not push those of the next.
        const TempFolder folder;
        ASSERT_TRUE(folder.Valid());
        EntryStore store(folder.Path());
        WriteResult last;
        for (int i = 0; i < c.writes; ++i) {
            last = store.WriteEntryAt(c.when, QStringLiteral("題"), QStringLiteral("本文"));
        }
        EXPECT_EQ(RawNames(folder.Path()), c.names);
        if (c.refusal) {
            EXPECT_FALSE(last.ok);
            EXPECT_EQ(last.error, QString::fromUtf16(c.refusal));
        } else {
            EXPECT_TRUE(last.ok) << last.error.toStdString();
            // The last name in the list must be the one the last write took, so a case without a
            // refusal needs at least one name.
            EXPECT_EQ(last.fileName, QString::fromStdString(c.names.back()));
        }
    }
}

}  // namespace
