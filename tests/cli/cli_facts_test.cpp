// stats, tags, --tag and new --template.
#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "diary/files/clock.h"
#include "diary/settings/entry_template.h"
#include "tests/cli/cli_test_support.h"

namespace {

using cli_test::CliTest;
using cli_test::Sjis;

// Runs the stats, tags, list, search and new commands in-process and compares their whole output
// with text worked out by hand. PutDiary writes a small fixed diary, Run carries out one command
// line, and Out, Err and Json read what that run left. Each Run starts with fresh output, so a
// result has to be read before the next one. The expected figures all derive from PutDiary's
// texts, so changing one character or tag there shifts totals in several tests.
class CliFactsTest : public CliTest {
  protected:
    // The clock is shared by the whole process, so time advanced in one test would otherwise carry
    // over into the next.
    void TearDown() override { DiaryClock::ResetForTesting(); }
    // Three days in a row in May 2003, one in 2004, and a foreign name.
    void PutDiary() {
        // The tag mark here is full-width, and the 2004 entry spells its tag in full-width
        // letters; both must count together with their plain forms. The mail address is there to
        // show that an @ inside a word starts no tag.
        PutEntry(QStringLiteral("20030513090000.drf"), QStringLiteral("一日目\r\n＃散歩 した\r\n"));
        PutEntry(QStringLiteral("20030514090000.drf"),
                 QStringLiteral("二日目 #Walk\r\n公園を #散歩。\r\n"));
        PutEntry(QStringLiteral("20030514210000.drf"), QStringLiteral("夜\r\nmail a@b.com\r\n"));
        PutEntry(QStringLiteral("20030515090000.drf"), QStringLiteral("三日目\r\n雨\r\n"));
        PutEntry(QStringLiteral("20040101000000.drf"),
                 QStringLiteral("元日\r\n@home ＃ｗａｌｋ\r\n"));
        PutEntry(QStringLiteral("notes.drf"), QStringLiteral("メモ\r\n#散歩\r\n"));
    }
    QJsonDocument Json() const { return QJsonDocument::fromJson(io_.out); }
};

TEST_F(CliFactsTest, StatsCountsEntriesCharactersRunsAndWeekdays) {
    // The total of 56 is 8+15+12+4+12+5. The undated entry's 5 characters count only there, so the
    // years add up to 39+12=51. Thursday has two entries, 15 May 2003 and 1 January 2004; weekdays
    // with equal counts follow the week from Sunday.
    PutDiary();
    ASSERT_EQ(Run({"stats"}), 0) << Err().toStdString();
    // 一日目＃散歩した 8, 二日目#Walk公園を#散歩。 15, 夜maila@b.com 12,
    // 三日目雨 4, 元日@home＃ｗａｌｋ 12, メモ#散歩 5.
    EXPECT_EQ(Out(),
              QStringLiteral("日記: 6 件、56 文字 (うち日付のない日記 1 件)\n"
                             "続けて書いた日: 最長 3 日 (2003/05/13 〜 2003/05/15)、今 0 日\n"
                             "よく書く曜日: 水 2 件、木 2 件、火 1 件、日 0 件、月 0 件、金 0 件、"
                             "土 0 件\n"
                             "年ごと:\n"
                             "  2003  4 件  39 文字\n"
                             "  2004  1 件  12 文字\n"
                             "月ごと:\n"
                             "  2003/05  4 件  39 文字\n"
                             "  2004/01  1 件  12 文字\n"
                             "日ごと:\n"
                             "  2003/05/13  1 件  8 文字\n"
                             "  2003/05/14  2 件  27 文字\n"
                             "  2003/05/15  1 件  4 文字\n"
                             "  2004/01/01  1 件  12 文字\n"));

    // A month given to --to reaches its last day, so this range holds the two entries of the 14th
    // and the one of the 15th: 15+12+4=31 characters. A range leaves out the undated entry.
    ASSERT_EQ(Run({"stats", "--from", "2003-05-14", "--to", "2003-05", "--json"}), 0);
    const QJsonObject stats = Json().object();
    EXPECT_EQ(stats.value(QStringLiteral("entries")).toInt(), 3);
    EXPECT_EQ(stats.value(QStringLiteral("characters")).toInt(), 31);
    EXPECT_EQ(stats.value(QStringLiteral("undated")).toInt(), 0);
    EXPECT_EQ(stats.value(QStringLiteral("longestRun")).toObject(),
              (QJsonObject{{QStringLiteral("days"), 2},
                           {QStringLiteral("from"), QStringLiteral("2003-05-14")},
                           {QStringLiteral("to"), QStringLiteral("2003-05-15")}}));
    // A run of zero days has no first or last day, so the from and to keys are absent rather than
    // empty.
    EXPECT_EQ(stats.value(QStringLiteral("currentRun")).toObject(),
              (QJsonObject{{QStringLiteral("days"), 0}}));
    EXPECT_EQ(stats.value(QStringLiteral("days")).toArray().at(0).toObject(),
              (QJsonObject{{QStringLiteral("date"), QStringLiteral("2003-05-14")},
                           {QStringLiteral("entries"), 2},
                           {QStringLiteral("characters"), 27}}));
    EXPECT_EQ(stats.value(QStringLiteral("months")).toArray().size(), 1);
    EXPECT_EQ(stats.value(QStringLiteral("weekdays")).toArray().at(0).toObject(),
              (QJsonObject{{QStringLiteral("weekday"), QStringLiteral("水")},
                           {QStringLiteral("entries"), 2}}));
}

TEST_F(CliFactsTest, StatsTellsTheUsageErrors) {
    // Status 2 marks a command line that cannot be understood, here a thirteenth month; the
    // message has to name the option at fault.
    EXPECT_EQ(Run({"stats", "--from", "2003-13"}), 2);
    EXPECT_TRUE(Err().contains(QStringLiteral("--from"))) << Err().toStdString();
    EXPECT_EQ(Run({"stats", "extra"}), 2);
    EXPECT_EQ(Run({"tags", "extra"}), 2);
    // A tag ends at a space, so this value can't be one and is refused instead of quietly matching
    // nothing.
    EXPECT_EQ(Run({"list", "--tag", "a b"}), 2);
    EXPECT_TRUE(Err().contains(QStringLiteral("--tag のタグが読めません"))) << Err().toStdString();
}

TEST_F(CliFactsTest, TagsListsEveryTagMostUsedFirst) {
    // An empty result is still a success. The notice goes to the error stream, which leaves
    // standard output empty for whatever reads it.
    ASSERT_EQ(Run({"tags"}), 0);
    EXPECT_EQ(Out(), QString());
    EXPECT_EQ(Err(), QStringLiteral("タグのついた日記はありません。\n"));
    PutDiary();
    ASSERT_EQ(Run({"tags"}), 0);
    // 散歩 is in the entries of the 13th, the 14th and the undated one. #Walk and ＃ｗａｌｋ fold into
    // one lower-case tag with two entries.
    EXPECT_EQ(Out(), QStringLiteral("#散歩\t3\n#walk\t2\n#home\t1\n"));
    ASSERT_EQ(Run({"tags", "--json"}), 0);
    EXPECT_EQ(Json().array().at(1).toObject(),
              (QJsonObject{{QStringLiteral("tag"), QStringLiteral("walk")},
                           {QStringLiteral("entries"), 2}}));
}

TEST_F(CliFactsTest, ListAndSearchTakeTags) {
    PutDiary();
    ASSERT_EQ(Run({"list", "--tag", "散歩"}), 0);
    // The undated name is cut at the places of a date, so notes.drf shows as note/s./dr f:. Names
    // sort in descending order, which puts it before the years.
    EXPECT_EQ(Out(), QStringLiteral("note/s./dr f:  メモ\n"
                                    "2003/05/14 09:00  二日目 #Walk\n"
                                    "2003/05/13 09:00  一日目\n"));
    // Several tags: entries that carry all; with the other filters.
    ASSERT_EQ(Run({"list", "--tag", "#walk", "--tag=＃散歩"}), 0);
    EXPECT_EQ(Out(), QStringLiteral("2003/05/14 09:00  二日目 #Walk\n"));
    ASSERT_EQ(Run({"list", "--tag", "WALK", "--from", "2004"}), 0);
    EXPECT_EQ(Out(), QStringLiteral("2004/01/01 00:00  元日\n"));
    // 雨 is a word in the text of 15 May but carries no mark, so it is not a tag.
    ASSERT_EQ(Run({"list", "--tag", "雨"}), 0);
    EXPECT_EQ(Out(), QString());

    ASSERT_EQ(Run({"search", "--tag", "walk"}), 0);
    EXPECT_EQ(Out(), QStringLiteral("2004/01/01 00:00  元日\n2003/05/14 09:00  二日目 #Walk\n"));
    ASSERT_EQ(Run({"search", "公園", "--tag", "walk"}), 0);
    EXPECT_EQ(Out(), QStringLiteral("2003/05/14 09:00  二日目 #Walk\n"));
    // A search word that begins with a mark is taken as a tag, without --tag.
    ASSERT_EQ(Run({"search", "#home"}), 0);
    EXPECT_EQ(Out(), QStringLiteral("2004/01/01 00:00  元日\n"));
    // In quotes the mark is looked for as text: "b.com" holds no tag.
    ASSERT_EQ(Run({"search", "\"@b\""}), 0);
    EXPECT_EQ(Out(), QStringLiteral("2003/05/14 21:00  夜\n"));
    ASSERT_EQ(Run({"search", "@b"}), 0);
    EXPECT_EQ(Out(), QString());
    EXPECT_EQ(Err(), QStringLiteral("「@b」に当たる日記はありません。\n"));
    ASSERT_EQ(Run({"search", "--tag", "雨"}), 0);
    EXPECT_EQ(Err(), QStringLiteral("「#雨」に当たる日記はありません。\n"));
}

// The kept counts follow a change from outside.
TEST_F(CliFactsTest, CountsFollowTheFilesAcrossRuns) {
    PutEntry(QStringLiteral("20030513090000.drf"), QStringLiteral("一\r\n#a\r\n"));
    DiaryClock::AdvanceForTesting(3'000'000'000);
    ASSERT_EQ(Run({"tags"}), 0);
    EXPECT_EQ(Out(), QStringLiteral("#a\t1\n"));
    // Rewriting a file under its old name is the hard case: counts kept from the first run would
    // still say #a alone.
    PutEntry(QStringLiteral("20030513090000.drf"), QStringLiteral("一\r\n#bb #a\r\n"));
    PutEntry(QStringLiteral("20030514090000.drf"), QStringLiteral("二\r\n#bb\r\n"));
    DiaryClock::AdvanceForTesting(3'000'000'000);
    ASSERT_EQ(Run({"tags"}), 0);
    EXPECT_EQ(Out(), QStringLiteral("#bb\t2\n#a\t1\n"));
    ASSERT_EQ(Run({"list", "--tag", "bb"}), 0);
    EXPECT_EQ(Out().count(u'\n'), 2);
}

TEST_F(CliFactsTest, NewStartsWithTheDaysTemplate) {
    // With no template set the command fails before it creates an entry, so the folder stays
    // empty.
    EXPECT_EQ(Run({"new", "--template", "本文"}), 1);
    EXPECT_TRUE(Err().contains(QStringLiteral("定型文が設定されていません")))
        << Err().toStdString();
    EXPECT_TRUE(EntryNames().isEmpty());

    // Opened on the same settings file that the command reads, so a template written here is seen
    // by the next Run.
    SettingsStore settings(SettingsPath());
    ASSERT_TRUE(WriteTemplate(settings, 0, QStringLiteral("天気:\n気分:\n")));
    // Slot 0 is the everyday template; slots 1 to 7 are Monday to Sunday, as QDate numbers them.
    // The argument's text follows the template, and 無題 stands in for the title not given.
    ASSERT_EQ(Run({"new", "--template", "晴れ"}), 0) << Err().toStdString();
    ASSERT_EQ(EntryNames().size(), 1);
    EXPECT_EQ(cli_test::ReadAll(DiaryFile(EntryNames().at(0))),
              Sjis(QStringLiteral("無題\r\n天気:\r\n気分:\r\n晴れ\r\n")));

    // Today's own weekday text takes the place of the everyday one.
    ASSERT_TRUE(
        WriteTemplate(settings, QDate::currentDate().dayOfWeek(), QStringLiteral("曜日の文")));
    // Without a text argument the input is empty, so the body is the template alone.
    io_.input = QByteArray();
    ASSERT_EQ(Run({"new", "--template", "--title", "題"}), 0) << Err().toStdString();
    const QStringList names = EntryNames();
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(cli_test::ReadAll(DiaryFile(names.at(1))),
              Sjis(QStringLiteral("題\r\n曜日の文\r\n")));
}

}  // namespace
