// The commands list, show, new, search and export, and the command line
// around them, run in this process on a diary of their own.
#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "diary/store/entry_store.h"
#include "diary/store/new_entry.h"
#include "export/html_diary.h"
#include "export/web_page.h"
#include "tests/cli/cli_test_support.h"
#include "tests/support/case_names.h"
#include "tests/support/diary_test_support.h"

namespace {

using cli_test::CliTest;
using cli_test::ReadAll;
using cli_test::Sjis;

// Anchored at both ends: fourteen digits and the extension, with nothing before or after.
const QRegularExpression kEntryName(QStringLiteral(R"(^\d{14}\.drf$)"));
const QRegularExpression kLastTime(QStringLiteral(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}$)"));

// Adds a small diary and a JSON reader to the command line fixture. The diary is not put in SetUp,
// because several tests need to start with an empty folder.
class CommandsTest : public CliTest {
  protected:
    // Three entries and one of a foreign name.
    void PutDiary() {
        // The dates are chosen for the filters: two entries in different months of 2003 and one in
        // 2004. The fourth has a name that holds no date, to show how the commands treat it.
        PutEntry(QStringLiteral("20030514210709.drf"),
                 QStringLiteral("晴れ\r\n公園を散歩した。\r\n"));
        PutEntry(QStringLiteral("20030601080000.drf"),
                 QStringLiteral("雨\r\n家にいた。\r\n\r\n本を読んだ。\r\n"));
        PutEntry(QStringLiteral("20040101000000.drf"),
                 QStringLiteral("New Year\r\nWALKED far\r\n"));
        PutEntry(QStringLiteral("abc.drf"), QStringLiteral("よその名前\r\n本文\r\n"));
    }
    // Text that is not a JSON array gives an empty array here and no error, so a test should check
    // the size before it reads elements.
    QJsonArray JsonOut() const { return QJsonDocument::fromJson(io_.out).array(); }
};

// The order is that of the names, descending, which puts "abc.drf" before the digits. Its date
// column is cut from fixed places in the name: "abc." for the year, "dr" for the month, "f" for
// the day, and nothing left for the time.
TEST_F(CommandsTest, ListShowsDateAndTitleNewestFirst) {
    PutDiary();
    ASSERT_EQ(Run({"list"}), 0) << Err().toStdString();
    EXPECT_EQ(Out(), QStringLiteral("abc./dr/f :  よその名前\n"
                                    "2004/01/01 00:00  New Year\n"
                                    "2003/06/01 08:00  雨\n"
                                    "2003/05/14 21:07  晴れ\n"));
    EXPECT_TRUE(io_.err.isEmpty());
}

// The name labels the case in the test output; the titles are expected in the order of the list.
struct RangeCase {
    const char* name;
    std::vector<const char*> args;
    QStringList titles;
};

// googletest finds this by the argument's type, so it must stay in the namespace of RangeCase.
// Without it a failure would not show the case by its name.
void PrintTo(const RangeCase& c, std::ostream* os) {
    *os << c.name;
}

// CommandsTest already brings in the googletest base class, so the parameter comes from
// WithParamInterface. TestWithParam would bring that base in a second time.
class ListRangeTest : public CommandsTest, public ::testing::WithParamInterface<RangeCase> {};

// Reads the titles from the JSON so that the columns of the plain list do not matter. The
// comparison covers the order as well.
TEST_P(ListRangeTest, KeepsTheEntriesOfTheDays) {
    PutDiary();
    std::vector<QByteArray> args{"list", "--json"};
    for (const char* a : GetParam().args) {
        args.emplace_back(a);
    }
    ASSERT_EQ(Run(args), 0) << Err().toStdString();
    QStringList titles;
    for (const QJsonValue entry : JsonOut()) {
        titles.append(entry.toObject().value(QStringLiteral("title")).toString());
    }
    EXPECT_EQ(titles, GetParam().titles);
}

// A month or year counts from its first day as --from and up to its last day as --to: 200306 on
// both sides keeps 1 June, and 2003 on both sides keeps May and June. The end day is included, as
// the entry of 21:07 on 14 May shows. The entry without a date is in none of the ranges, and a
// range without entries is no error.
INSTANTIATE_TEST_SUITE_P(
    Ranges, ListRangeTest,
    ::testing::Values(
        RangeCase{"Day", {"--from", "2003-05-14", "--to", "2003/05/14"}, {QStringLiteral("晴れ")}},
        RangeCase{"Month", {"--from=200306", "--to=2003-06"}, {QStringLiteral("雨")}},
        RangeCase{"Year",
                  {"--from", "2003", "--to", "2003"},
                  {QStringLiteral("雨"), QStringLiteral("晴れ")}},
        RangeCase{"FromOnly",
                  {"--from", "2003-06-01"},
                  {QStringLiteral("New Year"), QStringLiteral("雨")}},
        RangeCase{"FullWidthDigits", {"--to", "２００３年５月"}, {QStringLiteral("晴れ")}},
        RangeCase{"Nothing", {"--from", "2010"}, {}}),
    CaseName());

TEST_F(CommandsTest, ListJsonGivesNameDateTimeAndTitle) {
    PutDiary();
    ASSERT_EQ(Run({"list", "--json"}), 0);
    const QJsonArray list = JsonOut();
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[0].toObject().value(QStringLiteral("name")).toString(),
              QStringLiteral("abc.drf"));
    // For a missing key Qt gives an undefined value, for which isNull() is false. This therefore
    // also checks that the key is there and holds null.
    EXPECT_TRUE(list[0].toObject().value(QStringLiteral("date")).isNull());
    const QJsonObject last = list[3].toObject();
    EXPECT_EQ(last.value(QStringLiteral("name")).toString(), QStringLiteral("20030514210709.drf"));
    EXPECT_EQ(last.value(QStringLiteral("date")).toString(), QStringLiteral("2003-05-14"));
    EXPECT_EQ(last.value(QStringLiteral("time")).toString(), QStringLiteral("21:07:09"));
    EXPECT_EQ(last.value(QStringLiteral("title")).toString(), QStringLiteral("晴れ"));
}

// Covers an impossible date, a missing value, an unknown option, a superfluous or missing
// argument, a value given to a flag, an unknown format and an unknown command. The search word of
// one full-width space counts as empty. A title with a line break is refused, since the first line
// of an entry is its title. The last case is a call without any arguments.
TEST_F(CommandsTest, WrongArgumentsAreUsageErrorsThatPrintNothingElse) {
    PutDiary();
    for (const std::vector<QByteArray>& args :
         std::vector<std::vector<QByteArray>>{{"list", "--from", "2003-13-01"},
                                              {"list", "--from"},
                                              {"list", "--bogus"},
                                              {"list", "extra"},
                                              {"list", "--json=yes"},
                                              {"show"},
                                              {"search"},
                                              {"search", "　"},
                                              {"export", "--format", "pdf"},
                                              {"import", "--from", "dayone", "x"},
                                              {"import", "--from", "jrnl"},
                                              {"new", "--title", "一行目\n二行目"},
                                              {"frobnicate"},
                                              {}}) {
        EXPECT_EQ(Run(args), 2) << args.size();
        EXPECT_TRUE(io_.out.isEmpty()) << Out().toStdString();
        EXPECT_TRUE(Err().contains(QStringLiteral("penlark"))) << Err().toStdString();
    }
    // The four entries of PutDiary are still the only ones, so neither "new" nor "import" wrote
    // anything.
    EXPECT_EQ(EntryNames().size(), 4);
    // These two calls are repeated for the wording, which has to name the option and what is
    // accepted or was given.
    Run({"export", "--format", "pdf"});
    EXPECT_TRUE(Err().contains(QStringLiteral(
        "--format は html、web、markdown、text、json、jrnl、jrnl-json、rednotebook の")))
        << Err().toStdString();
    Run({"list", "--from", "2003-13-01"});
    EXPECT_TRUE(Err().contains(QStringLiteral("--from の日付が読めません: 2003-13-01")))
        << Err().toStdString();
}

// All five spellings lead to the entry of 1 June: the file name, the name without its extension, a
// time without seconds, a month and a day. The month is enough because June has one entry. The
// title is printed first, and line ends become plain LF.
TEST_F(CommandsTest, ShowFindsOneEntryByNameOrDate) {
    PutDiary();
    for (const char* wanted :
         {"20030601080000.drf", "20030601080000", "2003/06/01 08:00", "200306", "2003-06-01"}) {
        ASSERT_EQ(Run({"show", wanted}), 0) << wanted << Err().toStdString();
        EXPECT_EQ(Out(), QStringLiteral("雨\n家にいた。\n\n本を読んだ。\n")) << wanted;
    }
    ASSERT_EQ(Run({"show", "abc"}), 0);
    EXPECT_EQ(Out(), QStringLiteral("よその名前\n本文\n"));
}

// These have status 1, not the 2 of a usage error: the command was well formed but the diary has
// no single answer. "2003" fits two entries, and the message lists their names so that the user
// can choose.
TEST_F(CommandsTest, ShowRefusesWhatNamesNoneOrSeveral) {
    PutDiary();
    EXPECT_EQ(Run({"show", "2003"}), 1);
    EXPECT_TRUE(Err().contains(QStringLiteral("2 件あります")));
    EXPECT_TRUE(Err().contains(QStringLiteral("20030514210709.drf、20030601080000.drf")));
    EXPECT_EQ(Run({"show", "2005-01-01"}), 1);
    EXPECT_TRUE(Err().contains(QStringLiteral("「2005-01-01」に当たる日記がありません")));
    EXPECT_TRUE(io_.out.isEmpty());
}

TEST_F(CommandsTest, NewWritesTitleAndArgumentsAsTheWindowWritesThem) {
    // A second earlier, as a margin for the comparison with the name below.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    // A no-break space becomes a plain one in both, as the window's boxes give it.
    ASSERT_EQ(Run({"new", "--title", "晴れ\xC2\xA0昼", "公園を", "散歩\xC2\xA0した。"}), 0)
        << Err().toStdString();
    const QStringList names = EntryNames();
    ASSERT_EQ(names.size(), 1);
    EXPECT_TRUE(kEntryName.match(names[0]).hasMatch());
    const QDateTime named =
        QDateTime::fromString(names[0].left(14), QStringLiteral("yyyyMMddHHmmss"));
    // The name has no milliseconds, so they are taken off the lower bound too.
    EXPECT_GE(named, before.addMSecs(-before.time().msec()));
    // The body's arguments are joined with one space. In the expected text the first space comes
    // from that joining and the second from the no-break space.
    EXPECT_EQ(ReadAll(DiaryFile(names[0])),
              Sjis(QStringLiteral("晴れ 昼\r\n公園を 散歩 した。\r\n")));
    EXPECT_EQ(Out(), QStringLiteral("今日の日記の保存に成功しました!（%1）\n").arg(names[0]));
    EXPECT_TRUE(kLastTime.match(LastTime()).hasMatch()) << LastTime().toStdString();
}

TEST_F(CommandsTest, NewReadsStandardInputAndMakesEveryLineEndCrLf) {
    // Mixes LF, CRLF and a lone CR. After 夜 the lone CR ends the line and the CRLF ends an empty
    // one. That last CRLF is dropped and the file's own put in its place, so two line ends remain
    // after 夜, not three. Without --title the entry is called 無題.
    io_.input = "朝\n昼\r\n夜\r\r\n";
    ASSERT_EQ(Run({"new"}), 0) << Err().toStdString();
    ASSERT_EQ(EntryNames().size(), 1);
    // The input's last line end is its own; the entry file adds one.
    EXPECT_EQ(ReadAll(DiaryFile(EntryNames()[0])),
              Sjis(QStringLiteral("無題\r\n朝\r\n昼\r\n夜\r\n\r\n")));
}

TEST_F(CommandsTest, NewRefusesWithTheWindowsReasonsAndWritesNothing) {
    ASSERT_EQ(Run({"new", "--title", "笑顔😀", "本文한です"}), 1);
    EXPECT_TRUE(EntryNames().isEmpty());
    EXPECT_EQ(LastTime(), QStringLiteral("<absent>"));
    // A second store, in the working folder, is asked to write the same title and body. Its
    // refusal gives the expected text, so the command and the store cannot drift apart in their
    // wording.
    EntryStore other(dir_.filePath(QStringLiteral("work")));
    const WriteResult refused =
        other.WriteEntry(QStringLiteral("笑顔😀"), QStringLiteral("本文한です"));
    ASSERT_FALSE(refused.ok);
    EXPECT_TRUE(Err().startsWith(SaveRefusalText(refused))) << Err().toStdString();
    // The message names characters from the title and from the body. The first lies above U+FFFF,
    // two units in a QString, and must still be reported as one character.
    EXPECT_TRUE(Err().contains(QStringLiteral("「😀」(U+1F600)、「한」(U+D55C)")));

    // Input of nothing but white space counts as no text.
    io_.input = "  \n";
    EXPECT_EQ(Run({"new"}), 1);
    EXPECT_TRUE(Err().contains(QStringLiteral("書く内容がありません")));
    io_.readable = false;
    EXPECT_EQ(Run({"new"}), 1);
    EXPECT_TRUE(EntryNames().isEmpty());
}

// Root may write whatever the permission bits say, so the command has to run without root's rights
// for the refusal to occur.
TEST_F(CommandsTest, NewInAFolderWithoutWriteAccessSaysWhy) {
    const QString diary = Diary();
    // The other user must be able to pass through the temporary folder to reach the diary.
    // Otherwise the command would fail for another reason than the one tested.
    chmod(QFile::encodeName(dir_.path()).constData(), 0755);
    chmod(QFile::encodeName(diary).constData(), 0555);
    const int rc = diary_test::RunUnprivileged([this] {
        // The checks in here use CHILD_CHECK and not the EXPECT macros; the outcome comes back
        // through rc, which is compared with 0 below.
        const int status = Run({"new", "--title", "t", "body"});
        CHILD_CHECK(status == 1);
        CHILD_CHECK(Err().contains(QStringLiteral("書き込む権限がありません")));
        return 0;
    });
    // Given back before the skip and before the checks, so that the folder can be removed however
    // the test ends.
    chmod(QFile::encodeName(diary).constData(), 0755);
    if (rc == diary_test::kCannotRun) {
        GTEST_SKIP() << "cannot drop root here";
    }
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(EntryNames().isEmpty());
}

TEST_F(CommandsTest, NewWhoseTimeCannotBeRecordedStillKeepsTheEntry) {
    // A folder cannot be opened for writing as a file, even by root, so this failure needs no
    // change of permissions.
    QDir(dir_.path()).mkpath(QStringLiteral("at.ini"));  // a folder where the settings go
    // Status 0 in spite of the message: the entry is saved, and the time of the last save is
    // secondary to it.
    ASSERT_EQ(Run({"new", "本文"}), 0);
    EXPECT_EQ(EntryNames().size(), 1);
    EXPECT_TRUE(Err().contains(LastTimeFailedText(SettingsPath()))) << Err().toStdString();
}

TEST_F(CommandsTest, SearchIgnoresCaseAndWidthAndKnowsDates) {
    PutDiary();
    // Full-width small letters find the ASCII capitals "WALKED", so both width and case are
    // levelled out before comparing.
    ASSERT_EQ(Run({"search", "ｗａｌｋｅｄ"}), 0);
    EXPECT_EQ(Out(), QStringLiteral("2004/01/01 00:00  New Year\n"));
    // The date appears in no entry's text, so this match can only come from the entry's own date.
    ASSERT_EQ(Run({"search", "2003/06"}), 0);
    EXPECT_EQ(Out(), QStringLiteral("2003/06/01 08:00  雨\n"));
    ASSERT_EQ(Run({"search", "した", "--json"}), 0);
    const QJsonArray found = JsonOut();
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].toObject().value(QStringLiteral("name")).toString(),
              QStringLiteral("20030514210709.drf"));
}

// Finding nothing is a success. The remark goes to standard error, which leaves standard output
// empty for a script that reads it.
TEST_F(CommandsTest, SearchWithoutMatchesSaysSoOnStandardError) {
    PutDiary();
    ASSERT_EQ(Run({"search", "流星群"}), 0);
    EXPECT_TRUE(io_.out.isEmpty());
    EXPECT_EQ(Err(), QStringLiteral("「流星群」に当たる日記はありません。\n"));
    ASSERT_EQ(Run({"search", "--json", "流星群"}), 0);
    EXPECT_EQ(JsonOut().size(), 0);
    // With --json an empty array is still printed, so that a reader gets valid JSON. The line
    // break inside is Qt's indented form.
    EXPECT_EQ(io_.out.trimmed(), QByteArray("[\n]"));
}

class ExportTest : public CommandsTest {
  protected:
    // The base class goes first, since PutEntry needs the diary it sets up. The second entry ends
    // with an extra blank line, to show which formats keep it and which drop it.
    void SetUp() override {
        CommandsTest::SetUp();
        PutEntry(QStringLiteral("20030514210709.drf"), QStringLiteral("晴れ\r\n散歩した。\r\n"));
        PutEntry(QStringLiteral("20030601080000.drf"),
                 QStringLiteral("雨\r\n家にいた。\r\n\r\n本を読んだ。\r\n\r\n"));
    }
};

// The page of the dialog's function is the measure, byte for byte, with the default title 日記帳. It
// lies in the diary folder itself, and the count of 2 shows that it is not taken for an entry.
TEST_F(ExportTest, HtmlIsThePageTheExportDialogWrites) {
    EntryStore store(Diary());
    const QString dialogPage = Diary() + QStringLiteral("/mydiary.html");
    ASSERT_TRUE(
        WriteHtmlDiary(store, dialogPage, QStringLiteral("日記帳"), store.ReadListing()).ok);
    ASSERT_EQ(Run({"export", "-o", "page.html"}), 0) << Err().toStdString();
    const QByteArray page = ReadAll(Work() + QStringLiteral("/page.html"));
    EXPECT_EQ(page, ReadAll(dialogPage));
    EXPECT_TRUE(page.contains(Sjis(QStringLiteral("■晴れ</B>"))));
    EXPECT_EQ(Out(), QStringLiteral("page.htmlを生成しました。（2 件）\n"));

    // Without -o the page goes to standard output, as the same bytes and without the message about
    // the file.
    ASSERT_EQ(Run({"export", "--format=html", "--title", "私の日記"}), 0);
    EXPECT_EQ(io_.out, BuildHtmlDiary(store, QStringLiteral("私の日記"), store.ReadListing()));
}

TEST_F(ExportTest, WebIsTheEscapedUtf8PageAndReplacesWhatIsAtThePath) {
    // The entry has markup in both title and body, so escaping is checked in the heading and in
    // the text. It also raises the number of entries to three.
    PutEntry(QStringLiteral("20030702120000.drf"),
             QStringLiteral("Math <x>\r\nif a<b and c>d\r\n<script>alert(1)</script>\r\n"));
    EntryStore store(Diary());
    ASSERT_EQ(Run({"export", "--format", "web"}), 0) << Err().toStdString();
    EXPECT_EQ(io_.out, BuildWebPage(store, QStringLiteral("日記帳"), store.ReadListing()));
    EXPECT_TRUE(Out().contains(QStringLiteral("<h2>Math &lt;x&gt;</h2>")));
    EXPECT_TRUE(Out().contains(
        QStringLiteral("if a&lt;b and c&gt;d\n&lt;script&gt;alert(1)&lt;/script&gt;</div>")));
    // Looked for in the whole page, so a script tag from anywhere else would fail this as well.
    EXPECT_FALSE(Out().contains(QStringLiteral("<script")));

    // --title and the range, as for every format.
    ASSERT_EQ(Run({"export", "--format=web", "--title", "私の <日記>", "--from", "2003-06", "--to",
                   "2003-06"}),
              0);
    // A month on both sides leaves one entry out of three, so the expected page is built from a
    // list of that one name.
    EXPECT_EQ(io_.out, BuildWebPage(store, QStringLiteral("私の <日記>"),
                                    {QStringLiteral("20030601080000.drf")}));
    EXPECT_TRUE(Out().contains(QStringLiteral("<title>私の &lt;日記&gt;</title>")));

    // -o names a file in the working folder; what is there is replaced
    // without a question, as by every export of the command line.
    const QString out = Work() + QStringLiteral("/web.html");
    ASSERT_TRUE(cli_test::WriteAll(out, "old"));
    ASSERT_EQ(Run({"export", "--format", "web", "-o", "web.html"}), 0) << Err().toStdString();
    EXPECT_EQ(ReadAll(out), BuildWebPage(store, QStringLiteral("日記帳"), store.ReadListing()));
    EXPECT_EQ(Out(), QStringLiteral("web.htmlを生成しました。（3 件）\n"));

    // The window's refusals, with its reasons.
    const QByteArray entryName = QFile::encodeName(DiaryFile(QStringLiteral("web.drf")));
    EXPECT_EQ(Run(std::vector<QByteArray>{"export", "--format", "web", "-o", entryName}), 1);
    EXPECT_TRUE(Err().startsWith(
        QStringLiteral("ページを作成できませんでした。日記フォルダーの中に「.drf」で終わる名前")))
        << Err().toStdString();
    EXPECT_FALSE(QFile::exists(DiaryFile(QStringLiteral("web.drf"))));
    EXPECT_TRUE(io_.out.isEmpty());
}

// Markdown and text drop the blank line at the end of the rainy entry and put one blank line
// between entries.
TEST_F(ExportTest, MarkdownTextAndJsonInUtf8NewestFirst) {
    ASSERT_EQ(Run({"export", "--format", "markdown"}), 0);
    EXPECT_EQ(Out(), QStringLiteral("# 日記帳\n"
                                    "\n## 2003/06/01 08:00 雨\n\n家にいた。\n\n本を読んだ。\n"
                                    "\n## 2003/05/14 21:07 晴れ\n\n散歩した。\n"));
    ASSERT_EQ(Run({"export", "--format", "text"}), 0);
    EXPECT_EQ(Out(), QStringLiteral("■ 2003/06/01 08:00 雨\n家にいた。\n\n本を読んだ。\n"
                                    "\n■ 2003/05/14 21:07 晴れ\n散歩した。\n"));
    ASSERT_EQ(Run({"export", "--format", "json", "--from", "2003-06"}), 0);
    const QJsonArray entries =
        QJsonDocument::fromJson(io_.out).object().value(QStringLiteral("entries")).toArray();
    ASSERT_EQ(entries.size(), 1);
    const QJsonObject rain = entries[0].toObject();
    EXPECT_EQ(rain.value(QStringLiteral("title")).toString(), QStringLiteral("雨"));
    // The JSON body leaves out the title and keeps the entry's trailing blank line: the file ends
    // in two line ends, one belongs to the file, and the other is the "\n" here.
    EXPECT_EQ(rain.value(QStringLiteral("body")).toString(),
              QStringLiteral("家にいた。\n\n本を読んだ。\n"));
    EXPECT_EQ(rain.value(QStringLiteral("date")).toString(), QStringLiteral("2003-06-01"));
    EXPECT_EQ(rain.value(QStringLiteral("time")).toString(), QStringLiteral("08:00:00"));
}

TEST_F(ExportTest, WritesNothingOnFailure) {
    const QString page = Work() + QStringLiteral("/old.txt");
    // Old contents to compare with: a file opened for writing too early would be empty afterwards.
    ASSERT_TRUE(cli_test::WriteAll(page, "old"));
    // No entries in the range: the file stays as it was.
    EXPECT_EQ(Run({"export", "--format", "text", "--from", "2010", "-o", "old.txt"}), 1);
    EXPECT_EQ(ReadAll(page), QByteArray("old"));
    EXPECT_TRUE(Err().contains(QStringLiteral("書き出す日記がありません")));
    // Never over an entry, never into a missing folder.
    const QByteArray entry = ReadAll(DiaryFile(QStringLiteral("20030514210709.drf")));
    const QByteArray target = QFile::encodeName(DiaryFile(QStringLiteral("20030514210709.drf")));
    EXPECT_EQ(Run(std::vector<QByteArray>{"export", "--format", "json", "-o", target}), 1);
    EXPECT_TRUE(Err().contains(QStringLiteral("同じ名前の日記があります"))) << Err().toStdString();
    // The target is a real entry, so its bytes are read before the attempt and compared after it.
    EXPECT_EQ(ReadAll(DiaryFile(QStringLiteral("20030514210709.drf"))), entry);
    EXPECT_EQ(Run({"export", "-o", "missing/page.html"}), 1);
    EXPECT_TRUE(Err().contains(QStringLiteral("保存先のフォルダーが見つかりません")));
    // The export does not create the folder it misses.
    EXPECT_FALSE(QFile::exists(Work() + QStringLiteral("/missing")));
}

TEST_F(CommandsTest, HelpVersionAndTheDiaryFolder) {
    ASSERT_EQ(Run({"--help"}), 0);
    EXPECT_TRUE(Out().startsWith(QStringLiteral("使い方: penlark")));
    EXPECT_TRUE(Out().contains(QStringLiteral("import --from rednotebook|jrnl|text")));
    EXPECT_TRUE(Out().contains(QStringLiteral(
        "export [--format html|web|markdown|text|json|jrnl|jrnl-json|rednotebook]")));
    // --help after a command wins over it: the help is printed, the status is 0, and no entry is
    // written.
    ASSERT_EQ(Run({"new", "--help"}), 0);
    EXPECT_TRUE(Out().startsWith(QStringLiteral("使い方: penlark")));
    EXPECT_TRUE(EntryNames().isEmpty());
    ASSERT_EQ(Run({"--version"}), 0);
    EXPECT_EQ(Out(), QStringLiteral("penlark 1.0.0\n"));

    // --diary, before or after the command, relative to the working folder.
    QDir(Work()).mkpath(QStringLiteral("other"));
    ASSERT_EQ(Run({"--diary", "other", "new", "別の日記"}), 0);
    ASSERT_EQ(Run({"list", "--diary=other"}), 0);
    // The text given to "new" is the body, so the entry in the other diary has the default title.
    EXPECT_TRUE(Out().endsWith(QStringLiteral("  無題\n")));
    // The fixture's own diary stays empty, so --diary really replaced it.
    EXPECT_TRUE(EntryNames().isEmpty());
    EXPECT_EQ(Run({"--diary", "nowhere", "list"}), 1);
    EXPECT_TRUE(Err().contains(QStringLiteral("日記フォルダーが見つかりません")));
}

// A command line without the program name, and whether it asks for the command line instead of the
// windows.
struct WantedCase {
    const char* name;
    std::vector<const char*> argv;
    bool wanted;
};

void PrintTo(const WantedCase& c, std::ostream* os) {
    *os << c.name;
}

class CommandLineWantedTest : public ::testing::TestWithParam<WantedCase> {};

TEST_P(CommandLineWantedTest, OnlyCommandsAndOurOptionsLeaveTheWindowsClosed) {
    // Built as main() gets it: the program name first and a null pointer last, which the count
    // leaves out. The casts drop const from string literals, so CommandLineWanted must not write
    // to its arguments.
    std::vector<char*> argv{const_cast<char*>("penlark")};
    for (const char* a : GetParam().argv) {
        argv.push_back(const_cast<char*>(a));
    }
    argv.push_back(nullptr);
    EXPECT_EQ(CommandLineWanted(int(argv.size()) - 1, argv.data()), GetParam().wanted);
}

// A word that is no command still counts as wanted, so that a typing error gets a message and not
// a window. --diary with its folder says nothing by itself: with a command after it, it belongs to
// the command line, and alone or with Qt options it opens the windows. Without its folder it is an
// error for the command line to report. Qt's own options, with one dash or two, leave the windows
// to open.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineWantedTest,
    ::testing::Values(WantedCase{"NoArguments", {}, false}, WantedCase{"Command", {"list"}, true},
                      WantedCase{"UnknownWord", {"lsit"}, true},
                      WantedCase{"Help", {"--help"}, true}, WantedCase{"ShortHelp", {"-h"}, true},
                      WantedCase{"Version", {"--version"}, true},
                      WantedCase{"Diary", {"--diary", "d", "list"}, true},
                      WantedCase{"DiaryJoinedAndCommand", {"--diary=d", "list"}, true},
                      WantedCase{"DiaryWithoutItsFolder", {"--diary"}, true},
                      WantedCase{"DiaryAloneOpensTheWindows", {"--diary", "d"}, false},
                      WantedCase{"DiaryJoinedAlone", {"--diary=d"}, false},
                      WantedCase{
                          "DiaryAndQtOption", {"--diary=d", "-platform", "offscreen"}, false},
                      WantedCase{"QtPlatform", {"-platform", "offscreen"}, false},
                      WantedCase{"QtPlatformDoubleDash", {"--platform", "offscreen"}, false},
                      WantedCase{"SessionRestore", {"-session", "1234"}, false},
                      WantedCase{"QtStyle", {"-style=fusion"}, false}),
    CaseName());

}  // namespace

namespace {

// An entry's pictures in the exports: the web page writes them into a
// folder named after it and shows each linked to the full picture, JSON
// lists their paths, markdown links them; the HTML diary page is as it was,
// byte for byte, and entries without pictures export as before.
TEST_F(ExportTest, PicturesGoBesideTheWebPageAndIntoJsonAndMarkdown) {
    EntryStore store(Diary());
    const QString dialogPage = Diary() + QStringLiteral("/before.html");
    ASSERT_TRUE(
        WriteHtmlDiary(store, dialogPage, QStringLiteral("日記帳"), store.ReadListing()).ok);
    // Both exports are kept from before the picture folder exists, to compare with those made
    // after it.
    const QByteArray htmlBefore = ReadAll(dialogPage);
    ASSERT_EQ(Run({"export", "--format", "json"}), 0);
    const QByteArray jsonBefore = io_.out;

    // The pictures of an entry lie next to it, in a folder with the same fourteen digits and the
    // ending .files.
    const QString folder = DiaryFile(QStringLiteral("20030601080000.files"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Not an image at all: the exports go by the file and copy its bytes, so a picture that cannot
    // be decoded is still carried along.
    const QByteArray bytes("not decoded by any export");
    ASSERT_TRUE(cli_test::WriteAll(folder + QStringLiteral("/雨 の日.png"), bytes));

    ASSERT_EQ(Run({"export", "--format", "web", "-o", "web.html"}), 0) << Err().toStdString();
    const QString page = QString::fromUtf8(ReadAll(Work() + QStringLiteral("/web.html")));
    // The page web.html gets a folder web.files beside it, and inside it one named after the
    // entry, so equal picture names in two entries do not collide.
    EXPECT_EQ(ReadAll(Work() + QStringLiteral("/web.files/20030601080000.files/雨 の日.png")),
              bytes);
    // The UTF-8 bytes of the name are percent-encoded, 雨 as %E9%9B%A8 and the space as %20, while
    // the slashes stay. It is put in with a single arg() below; a further arg() would take the
    // "%20" in it for a placeholder.
    const QString href =
        QStringLiteral("web.files/20030601080000.files/%E9%9B%A8%20%E3%81%AE%E6%97%A5.png");
    EXPECT_TRUE(page.contains(
        QStringLiteral("<a href=\"%1\"><img src=\"%1\" alt=\"雨 の日.png\"").arg(href)))
        << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("img-src 'self' file:")));
    // One picture in the diary, one image in the page; the entry without pictures gets none.
    EXPECT_EQ(page.count(QStringLiteral("<img ")), 1);

    ASSERT_EQ(Run({"export", "--format", "json"}), 0);
    const QJsonArray entries =
        QJsonDocument::fromJson(io_.out).object().value(QStringLiteral("entries")).toArray();
    ASSERT_EQ(entries.size(), 2);
    // JSON gives the full path of the picture in the diary and makes no copy.
    EXPECT_EQ(entries[0].toObject().value(QStringLiteral("pictures")).toArray(),
              QJsonArray{folder + QStringLiteral("/雨 の日.png")});
    // An entry without pictures has no such key, not an empty list, so its JSON is the same as
    // before.
    EXPECT_FALSE(entries[1].toObject().contains(QStringLiteral("pictures")));
    // Nothing but the one entry's "pictures" differs from the export before.
    QJsonObject without = QJsonDocument::fromJson(io_.out).object();
    // Qt's JSON arrays and objects are copied by value, so the changed entry has to be put back
    // into the array and the array into the document.
    QJsonArray plain = without.value(QStringLiteral("entries")).toArray();
    QJsonObject first = plain[0].toObject();
    first.remove(QStringLiteral("pictures"));
    plain[0] = first;
    without.insert(QStringLiteral("entries"), plain);
    EXPECT_EQ(without, QJsonDocument::fromJson(jsonBefore).object());

    ASSERT_EQ(Run({"export", "--format", "markdown"}), 0);
    // The path contains a space, which would end a plain markdown link target; the angle brackets
    // keep it whole.
    EXPECT_TRUE(Out().contains(
        QStringLiteral("本を読んだ。\n\n![雨 の日.png](<%1/雨 の日.png>)\n").arg(folder)))
        << Out().toStdString();

    ASSERT_TRUE(
        WriteHtmlDiary(store, dialogPage, QStringLiteral("日記帳"), store.ReadListing()).ok);
    // The same store and title, written over the same file, now with a picture folder in the
    // diary.
    EXPECT_EQ(ReadAll(dialogPage), htmlBefore);
}

}  // namespace
