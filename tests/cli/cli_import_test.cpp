// import from RedNotebook, jrnl and folders of text files, with fixtures
// written in each program's own format (tests/cli/fixtures).
#include <sys/stat.h>
#include <utime.h>
#include <QDateTime>

#include "diary/entry_file.h"
#include "tests/cli/cli_test_support.h"
#include "tests/support/case_names.h"
#include "tests/support/diary_test_support.h"

namespace {

using cli_test::CliTest;
using cli_test::FixturePath;
using cli_test::ReadAll;
using cli_test::Sjis;

// Imports journals of three kinds into an empty or prepared diary and compares the resulting entry
// files and the printed report. Import builds the command line, with further options after the
// source path; Entry reads one result and Snapshot the whole folder. Most tests read the fixtures
// where they are, while sources that need a certain time, fault or size are made in the temporary
// folder. The refusal tests share one rule: if any part of a source can't be taken over, the diary
// gets nothing at all. The last test checks the same rule when the disk fills up during writing.
class ImportTest : public CliTest {
  protected:
    int Import(const char* kind, const QString& path, std::vector<QByteArray> more = {}) {
        std::vector<QByteArray> args{"import", "--from", kind, QFile::encodeName(path)};
        args.insert(args.end(), more.begin(), more.end());
        return Run(args);
    }
    QByteArray Entry(const char* name) const {
        return ReadAll(DiaryFile(QString::fromLatin1(name)));
    }

    // The folder's names and contents, to see that nothing changed.
    QMap<QString, QByteArray> Snapshot() const {
        // Sorted by name, so two snapshots are equal exactly when the same names hold the same
        // bytes.
        QMap<QString, QByteArray> files;
        for (const QString& name : EntryNames()) {
            files.insert(name, ReadAll(DiaryFile(name)));
        }
        return files;
    }
};

TEST_F(ImportTest, RedNotebookMonthFilesBecomeOneEntryADay) {
    ASSERT_EQ(Import("rednotebook", FixturePath(QStringLiteral("rednotebook"))), 0)
        << Err().toStdString();
    // A RedNotebook day has no time of its own, so midnight fills the last six digits: 14 February
    // 2011 becomes 20110214000000.
    EXPECT_EQ(EntryNames(), QStringList({QStringLiteral("20110214000000.drf"),
                                         QStringLiteral("20110215000000.drf"),
                                         QStringLiteral("20110301000000.drf")}));
    // The day's text is the entry's text: its first line the title.
    EXPECT_EQ(Entry("20110214000000.drf"),
              Sjis(QStringLiteral("公園を散歩した。\r\n"
                                  "帰りに本屋に寄って、前から気になっていた本を買った。\r\n\r\n"
                                  "夜は早めに寝た。\r\n")));
    // Categories of older journals are kept below the text.
    EXPECT_EQ(Entry("20110215000000.drf"),
              Sjis(QStringLiteral("Rainy day\r\nStayed home and read.\r\n\r\nカテゴリー:\r\n"
                                  "Movies\r\nWork: meeting at 10, report\r\n")));
    // The range runs from the first to the last added day. The empty day is counted apart and gets
    // no file.
    EXPECT_EQ(Out(), QStringLiteral("追加する日記: 3 件（2011/02/14 〜 2011/03/01）\n"
                                    "中身が空のため飛ばす日記: 1 件\n"
                                    "3 件の日記を取り込みました。\n"));
}

TEST_F(ImportTest, JrnlExportKeepsDateTimeTitleBodyStarAndTags) {
    ASSERT_EQ(Import("jrnl", FixturePath(QStringLiteral("jrnl.json"))), 0) << Err().toStdString();
    EXPECT_EQ(EntryNames(), QStringList({QStringLiteral("20130609153900.drf"),
                                         QStringLiteral("20130610070500.drf")}));
    // Plain ASCII, so no conversion is needed for the comparison. The tag @work is already in the
    // text and gets no line of its own below it.
    EXPECT_EQ(Entry("20130609153900.drf"),
              "Meeting with the team.\r\nWe planned the next release. @work\r\n");
    // Starred, and a tag that is not in the text any more.
    EXPECT_EQ(
        Entry("20130610070500.drf"),
        Sjis(QStringLiteral("★晴れ\r\n散歩した。\r\n\r\n海まで歩いた。\r\n\r\nタグ: @walk\r\n")));
}

TEST_F(ImportTest, TextFilesInUtf8OrCp932DatedByNameOrModificationTime) {
    // Copied so that a modification time can be set and files added without changing the fixtures.
    const QString folder = dir.filePath(QStringLiteral("texts"));
    QDir().mkpath(folder);
    for (const QString& name : QDir(FixturePath(QStringLiteral("text"))).entryList(QDir::Files)) {
        // The names must stay as they are, because dates are read from them.
        ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("text/")) + name, folder + u'/' + name));
    }
    // memo.txt holds no date in its name: its modification time counts.
    const QDateTime modified(QDate(2004, 2, 3), QTime(4, 5, 6));
    // The first value is the access time, the second the modification time. The local time
    // 2004-02-03 04:05:06 should come back as the name 20040203040506.
    const struct utimbuf times { modified.toSecsSinceEpoch(), modified.toSecsSinceEpoch() };
    ASSERT_EQ(utime(QFile::encodeName(folder + QStringLiteral("/memo.txt")).constData(), &times),
              0);
    // Nothing but line ends: counted as empty and skipped.
    ASSERT_TRUE(cli_test::WriteAll(folder + QStringLiteral("/empty.txt"), "\n\n"));
    // A hidden file is passed over without a word: it is neither among the entries nor in the
    // count of skipped ones.
    ASSERT_TRUE(cli_test::WriteAll(folder + QStringLiteral("/.hidden.txt"), "hidden"));

    ASSERT_EQ(Import("text", folder), 0) << Err().toStdString();
    EXPECT_EQ(EntryNames(), QStringList({QStringLiteral("20030514000000.drf"),
                                         QStringLiteral("20030601080000.drf"),
                                         QStringLiteral("20040203040506.drf")}));
    // Whichever encoding the source had, the entry is stored in Shift_JIS with CRLF line ends.
    EXPECT_EQ(Entry("20030514000000.drf"), Sjis(QStringLiteral("晴れ\r\n公園を散歩した。\r\n")));
    EXPECT_EQ(Entry("20040203040506.drf"), Sjis(QStringLiteral("買い物\r\n牛乳とパン\r\n")));
    // A Penlark entry file comes over byte for byte, under its own name.
    EXPECT_EQ(Entry("20030601080000.drf"),
              ReadAll(FixturePath(QStringLiteral("text/20030601080000.drf"))));
    EXPECT_TRUE(Out().contains(QStringLiteral("中身が空のため飛ばす日記: 1 件")));
}

TEST_F(ImportTest, ImportingTwiceAddsNothingTheSecondTime) {
    struct Source {
        const char* kind;
        QString path;
    };
    const Source sources[] = {{"rednotebook", FixturePath(QStringLiteral("rednotebook"))},
                              {"jrnl", FixturePath(QStringLiteral("jrnl.json"))},
                              {"text", FixturePath(QStringLiteral("text"))}};
    for (const Source& source : sources) {
        ASSERT_EQ(Import(source.kind, source.path), 0) << source.kind << Err().toStdString();
    }
    const auto before = Snapshot();
    // Three days from RedNotebook, two jrnl entries and three text files. The count also shows
    // that the sources don't hinder one another.
    ASSERT_EQ(before.size(), 8);
    for (const Source& source : sources) {
        ASSERT_EQ(Import(source.kind, source.path), 0) << source.kind;
        EXPECT_TRUE(Out().contains(QStringLiteral("新しく取り込む日記はありません。")))
            << source.kind;
        EXPECT_TRUE(Out().contains(QStringLiteral("取り込み済みのため飛ばす日記:"))) << source.kind;
    }
    // The contents are compared too, so an entry rewritten under its old name would be noticed.
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(ImportTest, TakenNamesMoveOnAndNothingIsReplaced) {
    // Another entry at the same second, and the same text already on that
    // day under another time: only what is new is added, after the taken
    // name.
    PutEntry(QStringLiteral("20130609153900.drf"), QStringLiteral("別の日記\r\n本文\r\n"));
    // The text of the second jrnl entry, on its day but at 22:00 instead of 07:05. Already
    // imported therefore means the same text on the same day, not the same name.
    PutEntry(QStringLiteral("20130610220000.drf"),
             QStringLiteral("★晴れ\r\n散歩した。\r\n\r\n海まで歩いた。\r\n\r\nタグ: @walk\r\n"));
    ASSERT_EQ(Import("jrnl", FixturePath(QStringLiteral("jrnl.json"))), 0);
    // The first jrnl entry finds 15:39:00 taken by a different text and moves one second on, to
    // 153901. The second is left out.
    EXPECT_EQ(EntryNames(), QStringList({QStringLiteral("20130609153900.drf"),
                                         QStringLiteral("20130609153901.drf"),
                                         QStringLiteral("20130610220000.drf")}));
    EXPECT_EQ(Entry("20130609153900.drf"), Sjis(QStringLiteral("別の日記\r\n本文\r\n")));
    EXPECT_TRUE(Out().contains(QStringLiteral("追加する日記: 1 件")));
    EXPECT_TRUE(Out().contains(QStringLiteral("取り込み済みのため飛ばす日記: 1 件")));
}

TEST_F(ImportTest, DryRunReportsAndWritesNothing) {
    ASSERT_EQ(Import("rednotebook", FixturePath(QStringLiteral("rednotebook")), {"--dry-run"}), 0);
    EXPECT_TRUE(EntryNames().isEmpty());
    // The same counts as a real import of this source; only the closing line differs.
    EXPECT_EQ(Out(), QStringLiteral("追加する日記: 3 件（2011/02/14 〜 2011/03/01）\n"
                                    "中身が空のため飛ばす日記: 1 件\n"
                                    "調べただけで、何も書き込んでいません（--dry-run）。\n"));
}

TEST_F(ImportTest, UnencodableCharactersAreNamedWithTheirPlaceAndRefused) {
    const QString source = FixturePath(QStringLiteral("rednotebook_unencodable"));
    // The trial run must find the same faults and end with the same status as the real one.
    for (const std::vector<QByteArray>& more :
         std::vector<std::vector<QByteArray>>{{}, {"--dry-run"}}) {
        EXPECT_EQ(Import("rednotebook", source, more), 1);
        EXPECT_TRUE(EntryNames().isEmpty());
        // Places count from 1 and by character. In 友達と会った😀 six characters come before the emoji,
        // so it is the 7th; in the second line the space counts too, which makes the cake the 9th.
        EXPECT_TRUE(Err().contains(QStringLiteral(
            "2011-04.txt の 20日: 日記の文字コード (Shift_JIS) で保存できない文字があります: "
            "1行目 7文字目: 「😀」(U+1F600)、2行目 9文字目: 「🍰」(U+1F370)")))
            << Err().toStdString();
        EXPECT_TRUE(Err().contains(QStringLiteral("--replace-unencodable")));
    }
    // One day of this source could be stored, yet it wasn't written either: a single bad day holds
    // back the whole import.
    EXPECT_TRUE(Out().contains(QStringLiteral("追加する日記: 1 件（2011/04/21 〜 2011/04/21）")));

    ASSERT_EQ(Import("rednotebook", source, {"--replace-unencodable"}), 0) << Err().toStdString();
    // Each character that can't be stored becomes one 〓, so two are reported.
    EXPECT_EQ(Entry("20110420000000.drf"),
              Sjis(QStringLiteral("友達と会った〓\r\nカフェで話した 〓\r\n")));
    EXPECT_TRUE(Out().contains(QStringLiteral("〓 に置き換える文字: 2 文字")));
    // The replaced text is what is in the diary now: a second run adds nothing.
    ASSERT_EQ(Import("rednotebook", source, {"--replace-unencodable"}), 0);
    EXPECT_EQ(EntryNames().size(), 2);
}

TEST_F(ImportTest, JrnlFileOfOneEntryAsJrnlWritesThemIntoAFolder) {
    const QString file = dir.filePath(QStringLiteral("2013_06_03_a-beautiful-day.json"));
    // The entry stands at the top level, without an "entries" list around it. Its date and time
    // come from the JSON: 09:30 becomes 093000. In the raw string \n stays an escape for the JSON
    // parser to read.
    ASSERT_TRUE(cli_test::WriteAll(file, R"({"title": "A beautiful day.", "body": "Sunny.\n",
                   "date": "2013-06-03", "time": "09:30", "tags": [], "starred": false})"));
    ASSERT_EQ(Import("jrnl", file), 0) << Err().toStdString();
    EXPECT_EQ(Entry("20130603093000.drf"), QByteArray("A beautiful day.\r\nSunny.\r\n"));
}

TEST_F(ImportTest, JrnlPlacesAreCountedWithinTitleAndBody) {
    const QString file = dir.filePath(QStringLiteral("journal.json"));
    ASSERT_TRUE(cli_test::WriteAll(
        file,
        R"({"entries": [{"date": "2020-01-02", "time": "03:04", "title": "a\u00e9\ud83d\ude00",
                   "body": "x\ny\ud83c\udf70", "tags": [], "starred": false}]})"));
    EXPECT_EQ(Import("jrnl", file), 1);
    // The title has one line, so only the body's place names a line: the cake is the second
    // character of the line after "x".
    EXPECT_TRUE(Err().contains(QStringLiteral(
        "1件目（2020-01-02 03:04）: 日記の文字コード (Shift_JIS) で保存できない文字があります: "
        "タイトル 2文字目: 「é」(U+00E9)、タイトル 3文字目: 「😀」(U+1F600)、"
        "本文 2行目 2文字目: 「🍰」(U+1F370)")))
        << Err().toStdString();
}

struct BrokenCase {
    const char* name;
    // Decides below whether the import is given the folder or the file itself.
    const char* kind;
    const char* file;  // written into the source folder (or the source file itself)
    QByteArray content;
    // Only part of the expected message, as UTF-16 for QString::fromUtf16.
    const char16_t* message;
    bool oversized = false;  // content grown past what an entry may hold
};

void PrintTo(const BrokenCase& c, std::ostream* os) {
    *os << c.name;
}

// The parameter interface is added to ImportTest so that Import and the diary checks can be used
// here too.
class BrokenSourceTest : public ImportTest, public ::testing::WithParamInterface<BrokenCase> {};

// A source that cannot be read, whole or in part, writes nothing and says
// what is wrong and where.
TEST_P(BrokenSourceTest, WritesNothingAndSaysWhere) {
    const BrokenCase& c = GetParam();
    const QString folder = dir.filePath(QStringLiteral("source"));
    QDir().mkpath(folder);
    // The name has to suit the kind: a RedNotebook month file is called YYYY-MM.txt, while a text
    // file may carry a full date.
    const QString good = QString::fromLatin1(c.kind) == u"rednotebook"
                             ? QStringLiteral("2011-01.txt")
                             : QStringLiteral("2011-01-01.txt");
    // A readable file beside the broken one. It would be imported by itself, so an empty diary
    // afterwards shows that one fault stops the whole folder.
    ASSERT_TRUE(cli_test::WriteAll(folder + u'/' + good, "1: {text: 'good day'}\n"));
    const QString path = folder + u'/' + QString::fromLatin1(c.file);
    QByteArray content = c.content;
    if (c.oversized) {
        // Fills up to one byte past the limit, the smallest size that must be refused: 13 bytes of
        // content get kEntryReadLimit - 12 more.
        content.append(kEntryReadLimit + 1 - content.size(), 'x');
    }
    ASSERT_TRUE(cli_test::WriteAll(path, content));
    // jrnl is given a single file, the other kinds a folder, so the good file plays no part for
    // jrnl.
    const bool file = QString::fromLatin1(c.kind) == u"jrnl";
    EXPECT_EQ(Import(c.kind, file ? path : folder), 1);
    EXPECT_TRUE(EntryNames().isEmpty());
    EXPECT_TRUE(Err().contains(QString::fromUtf16(c.message))) << Err().toStdString();
    // The message must also tell the user that nothing was written.
    EXPECT_TRUE(Err().contains(QStringLiteral("何も"))) << Err().toStdString();
}

// Where the rest of a message comes from a parser, the expected part stops before it, as at the
// open bracket after YAML. NoSuchDay asks for 30 February. The fault in JsonSyntax is a missing
// value on the second line, and that line number must be reported. BinaryText gives its length of
// 10 explicitly, since a zero byte inside would end a plain C string early. The two huge cases
// start with valid content, so only their size can be the reason for the refusal.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenSourceTest,
    ::testing::Values(
        BrokenCase{"YamlSyntax", "rednotebook", "2011-02.txt", "1: {text: 'unclosed\n2: [\n",
                   u"2011-02.txt: YAML として読めません（"},
        BrokenCase{"NoSuchDay", "rednotebook", "2011-02.txt", "30: {text: x}\n",
                   u"2011-02.txt: 日付として読めない見出しがあります: 30"},
        BrokenCase{"NotAMapping", "rednotebook", "2011-02.txt", "- a\n- b\n",
                   u"2011-02.txt: 日ごとの内容が書かれていません"},
        BrokenCase{"JsonSyntax", "jrnl", "j.json", "{\"entries\": [\n  {\"date\": }\n]}",
                   u"JSON として読めません（2行目"},
        BrokenCase{"JsonNotJrnl", "jrnl", "j.json", "{\"days\": []}", u"\"entries\" がありません"},
        BrokenCase{"JrnlBadDate", "jrnl", "j.json",
                   "{\"entries\": [{\"date\": \"2020-13-01\", \"title\": \"t\"}]}",
                   u"1件目（2020-13-01）: 日付か時刻が読めません"},
        BrokenCase{
            "BinaryText", "text", "photo.jpg", QByteArray("\xFF\xD8\xFF\xE0\0\x10JFIF", 10),
            u"photo.jpg: UTF-8 のテキストとしても Shift_JIS (CP932) のテキストとしても読めません"},
        BrokenCase{"HugeMonth", "rednotebook", "2011-02.txt", "1: {text: x}\n",
                   u"2011-02.txt: ファイルが大きすぎます", true},
        BrokenCase{"HugeText", "text", "2011-02-01.txt", "題\n",
                   u"2011-02-01.txt: 日記にするには大きすぎます", true}),
    CaseName());

TEST_F(ImportTest, MissingSourcesAreErrors) {
    EXPECT_EQ(Import("rednotebook", dir.filePath(QStringLiteral("none"))), 1);
    EXPECT_TRUE(Err().contains(QStringLiteral("RedNotebook のデータフォルダーが見つかりません")));
    // This folder exists but holds no month files, which is a different message from a folder that
    // can't be found.
    EXPECT_EQ(Import("rednotebook", Work()), 1);
    EXPECT_TRUE(Err().contains(QStringLiteral("(YYYY-MM.txt) が見つかりません")));
    EXPECT_EQ(Import("jrnl", dir.filePath(QStringLiteral("none.json"))), 1);
    EXPECT_EQ(Import("text", Work()), 1);
    EXPECT_TRUE(Err().contains(QStringLiteral("テキストファイルがありません")));
}

TEST_F(ImportTest, AFailureHalfwayTakesBackWhatThisImportWrote) {
    // A diary on a full disk: the first entries may still fit in the blocks
    // left, a later one does not; none of them may stay.
    const QString diary = Diary();
    // The checks inside report through the returned status, as gtest's own wouldn't leave the
    // child process.
    const int rc = diary_test::RunOnFullDisk(diary, [&] {
        const QString removed = diary + QStringLiteral("/filler");
        // Room for a few small entries only.
        QFile filler(removed);
        CHILD_CHECK(filler.open(QIODevice::ReadWrite));
        // Shortening the filler by 8192 bytes frees two blocks of 4096, so writing can begin
        // before the space runs out.
        CHILD_CHECK(filler.resize(filler.size() - 2 * 4096));
        filler.close();
        const int status = Import("text", FixturePath(QStringLiteral("text")));
        CHILD_CHECK(status == 1);
        CHILD_CHECK(Err().contains(QStringLiteral("ディスクの空き容量が足りません")));
        // This wording is about entries that were written and taken away again, so the failure has
        // to come after the first write and not before it.
        CHILD_CHECK(Err().contains(QStringLiteral("件の日記は取り除きました")));
        // Neither whole nor partly written entries may be left.
        CHILD_CHECK(EntryNames().isEmpty());
        return 0;
    });
    if (rc == diary_test::kCannotRun) {
        // Without the right to mount, the test is skipped and doesn't count as failed.
        GTEST_SKIP() << "cannot mount a small file system here";
    }
    EXPECT_EQ(rc, 0) << "see the child's output above";
}

}  // namespace
