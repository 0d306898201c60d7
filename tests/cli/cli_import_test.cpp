// import from RedNotebook, jrnl and folders of text files, with fixtures
// written in each program's own format (tests/cli/fixtures).
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <set>

#include "cli/picture_check.h"
#include "diary/files/entry_file.h"
#include "diary/files/unique_fd.h"
#include "tests/cli/cli_test_support.h"
#include "tests/support/case_names.h"
#include "tests/support/diary_test_support.h"

namespace {

using cli_test::CliTest;
using cli_test::FakeTerminal;
using cli_test::FixturePath;
using cli_test::ReadAll;
using cli_test::Sjis;
using diary_test::RunInChild;

// One jrnl entry, for sources written by the tests.
struct JrnlEntry {
    const char* date;
    const char* time;
    QString title;
    QString body;
};

QByteArray JrnlJson(const std::vector<JrnlEntry>& entries) {
    QJsonArray list;
    for (const JrnlEntry& e : entries) {
        list.append(QJsonObject{{QStringLiteral("date"), QString::fromLatin1(e.date)},
                                {QStringLiteral("time"), QString::fromLatin1(e.time)},
                                {QStringLiteral("title"), e.title},
                                {QStringLiteral("body"), e.body},
                                {QStringLiteral("tags"), QJsonArray()},
                                {QStringLiteral("starred"), false}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("entries"), list}}).toJson();
}

// A terminal whose error stream also goes out at once to a descriptor, so
// that another process can see a message while the command still runs.
class StreamingTerminal : public FakeTerminal {
  public:
    explicit StreamingTerminal(int fd) : fd_(fd) {}
    void ErrBytes(QByteArrayView bytes) override {
        FakeTerminal::ErrBytes(bytes);
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(fd_, bytes.data() + done, size_t(bytes.size() - done));
            if (n <= 0) {
                return;
            }
            done += n;
        }
    }

  private:
    int fd_;
};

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
    // The same, on a terminal of the caller's.
    int ImportWith(Terminal& terminal, const char* kind, const QString& path) {
        CommandLineSetup setup;
        setup.programFolder = Diary();
        setup.settingsPath = SettingsPath();
        setup.workingFolder = Work();
        return RunCommands({"import", "--from", kind, QFile::encodeName(path)}, terminal, setup);
    }
    QString WriteJrnl(const std::vector<JrnlEntry>& entries,
                      const QString& name = QStringLiteral("journal.json")) {
        const QString file = dir_.filePath(name);
        EXPECT_TRUE(cli_test::WriteAll(file, JrnlJson(entries)));
        return file;
    }
    // A folder of the test's own, for sources.
    QString Folder(const QString& name) {
        const QString folder = dir_.filePath(name);
        QDir().mkpath(folder);
        return folder;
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
    const QString folder = dir_.filePath(QStringLiteral("texts"));
    QDir().mkpath(folder);
    for (const QString& name : QDir(FixturePath(QStringLiteral("text"))).entryList(QDir::Files)) {
        ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("text/")) + name, folder + u'/' + name));
    }
    // memo.txt holds no date in its name: its modification time counts.
    const QDateTime modified(QDate(2004, 2, 3), QTime(4, 5, 6));
    const struct utimbuf times { modified.toSecsSinceEpoch(), modified.toSecsSinceEpoch() };
    ASSERT_EQ(utime(QFile::encodeName(folder + QStringLiteral("/memo.txt")).constData(), &times),
              0);
    ASSERT_TRUE(cli_test::WriteAll(folder + QStringLiteral("/empty.txt"), "\n\n"));
    ASSERT_TRUE(cli_test::WriteAll(folder + QStringLiteral("/.hidden.txt"), "hidden"));

    ASSERT_EQ(Import("text", folder), 0) << Err().toStdString();
    EXPECT_EQ(EntryNames(), QStringList({QStringLiteral("20030514000000.drf"),
                                         QStringLiteral("20030601080000.drf"),
                                         QStringLiteral("20040203040506.drf")}));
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
    const QString file = dir_.filePath(QStringLiteral("2013_06_03_a-beautiful-day.json"));
    ASSERT_TRUE(cli_test::WriteAll(file, R"({"title": "A beautiful day.", "body": "Sunny.\n",
                   "date": "2013-06-03", "time": "09:30", "tags": [], "starred": false})"));
    ASSERT_EQ(Import("jrnl", file), 0) << Err().toStdString();
    EXPECT_EQ(Entry("20130603093000.drf"), QByteArray("A beautiful day.\r\nSunny.\r\n"));
}

TEST_F(ImportTest, JrnlPlacesAreCountedWithinTitleAndBody) {
    const QString file = dir_.filePath(QStringLiteral("journal.json"));
    ASSERT_TRUE(cli_test::WriteAll(
        file,
        R"({"entries": [{"date": "2020-01-02", "time": "03:04", "title": "a\u00e9\ud83d\ude00",
                   "body": "x\ny\ud83c\udf70", "tags": [], "starred": false}]})"));
    EXPECT_EQ(Import("jrnl", file), 1);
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
    const QString folder = dir_.filePath(QStringLiteral("source"));
    QDir().mkpath(folder);
    const QString good = QString::fromLatin1(c.kind) == u"rednotebook"
                             ? QStringLiteral("2011-01.txt")
                             : QStringLiteral("2011-01-01.txt");
    ASSERT_TRUE(cli_test::WriteAll(folder + u'/' + good, "1: {text: 'good day'}\n"));
    const QString path = folder + u'/' + QString::fromLatin1(c.file);
    QByteArray content = c.content;
    if (c.oversized) {
        content.append(kEntryReadLimit + 1 - content.size(), 'x');
    }
    ASSERT_TRUE(cli_test::WriteAll(path, content));
    const bool file = QString::fromLatin1(c.kind) == u"jrnl";
    EXPECT_EQ(Import(c.kind, file ? path : folder), 1);
    EXPECT_TRUE(EntryNames().isEmpty());
    EXPECT_TRUE(Err().contains(QString::fromUtf16(c.message))) << Err().toStdString();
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
    EXPECT_EQ(Import("rednotebook", dir_.filePath(QStringLiteral("none"))), 1);
    EXPECT_TRUE(Err().contains(QStringLiteral("RedNotebook のデータフォルダーが見つかりません")));
    EXPECT_EQ(Import("rednotebook", Work()), 1);
    EXPECT_TRUE(Err().contains(QStringLiteral("(YYYY-MM.txt) が見つかりません")));
    EXPECT_EQ(Import("jrnl", dir_.filePath(QStringLiteral("none.json"))), 1);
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

// RedNotebook month files of aliases: yaml-cpp keeps one node for an
// anchor, but every alias read out is a copy, so what aliases expand to is
// bounded before the file is loaded. A month that uses them within bounds
// is read as ever.
TEST_F(ImportTest, YamlAliasesAreExpandedOnlyWithinBounds) {
    struct Case {
        const char* name;
        QByteArray yaml;
        const char16_t* message;
    };
    const QByteArray big(4096, 'x');
    QByteArray wide = "1: {text: &a \"" + big + "\", Work: [*a";
    for (int i = 0; i < 5000; ++i) {
        wide += ", *a";
    }
    wide += "]}\n";
    QByteArray many = "1: {text: &a x, Work: [*a";
    for (int i = 0; i < 200000; ++i) {
        many += ",*a";
    }
    many += "]}\n";
    // Each level ten of the one before: 10^9 nodes from a few hundred bytes.
    QByteArray laughs = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
    for (int level = 1; level < 10; ++level) {
        const QByteArray name = "a" + QByteArray::number(level);
        const QByteArray below = "*a" + QByteArray::number(level - 1);
        laughs += name + ": &" + name + " [" + below;
        for (int i = 1; i < 10; ++i) {
            laughs += ", " + below;
        }
        laughs += "]\n";
    }
    laughs += "1: {text: laugh, Work: *a9}\n";
    const Case cases[] = {
        {"wide", wide,
         u"2011-05.txt: 別名 (エイリアス) を展開すると大きすぎます（上限 16 MiB、1行目"},
        {"many", many,
         u"2011-05.txt: YAML の要素が多すぎます（別名 (エイリアス) を展開して数えます）"
         u"（上限 100000 個、1行目"},
        {"laughs", laughs, u"2011-05.txt: YAML の要素が多すぎます"},
        {"self", "1: &d {text: x, Work: *d}\n",
         u"2011-05.txt: 別名 (エイリアス) が自分を含む内容を指しています（1行目）"},
    };
    const QString folder = Folder(QStringLiteral("rednotebook"));
    const QString month = folder + QStringLiteral("/2011-05.txt");
    for (const Case& c : cases) {
        ASSERT_TRUE(cli_test::WriteAll(month, c.yaml));
        for (const std::vector<QByteArray>& more :
             std::vector<std::vector<QByteArray>>{{"--dry-run"}, {}}) {
            EXPECT_EQ(Import("rednotebook", folder, more), 1) << c.name;
            EXPECT_TRUE(Err().contains(QString::fromUtf16(c.message)))
                << c.name << Err().toStdString();
            EXPECT_TRUE(EntryNames().isEmpty()) << c.name;
        }
    }

    ASSERT_TRUE(
        cli_test::WriteAll(month, "1: {text: &t \"晴れ\", Work: [*t, *t]}\n2: {text: *t}\n"));
    ASSERT_EQ(Import("rednotebook", folder), 0) << Err().toStdString();
    EXPECT_EQ(Entry("20110501000000.drf"),
              Sjis(QStringLiteral("晴れ\r\n\r\nカテゴリー:\r\nWork: 晴れ, 晴れ\r\n")));
    EXPECT_EQ(Entry("20110502000000.drf"), Sjis(QStringLiteral("晴れ\r\n\r\n")));
}

// Only regular files are read, and only up to a limit: a pipe or a device
// is refused at once rather than waited on (a FIFO without a writer would
// block an open for ever), a larger file as too large. In a text folder
// they are named as left out. Each case runs in a child that a timer ends,
// so that a wait shows as a failure.
TEST_F(ImportTest, SourcesAreReadOnlyWhenRegularAndWithinTheirLimit) {
    struct Case {
        const char* name;
        const char* kind;
        // Makes the source in folder and gives the path to import.
        std::function<QString(const QString& folder)> make;
        int status;
        const char16_t* message;
    };
    auto fifo = [](const QString& path) {
        return mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
    };
    const QByteArray goodMonth = "1: {text: good day}\n";
    const Case cases[] = {
        {"JrnlFifo", "jrnl",
         [&](const QString& folder) {
             fifo(folder + QStringLiteral("/j.json"));
             return folder + QStringLiteral("/j.json");
         },
         1, u"jrnl のファイルを読めません（名前付きパイプ (FIFO) は読みません）"},
        {"JrnlDevice", "jrnl", [](const QString&) { return QStringLiteral("/dev/zero"); }, 1,
         u"jrnl のファイルを読めません（デバイスは読みません）: /dev/zero"},
        {"JrnlTooLarge", "jrnl",
         [](const QString& folder) {
             const QString path = folder + QStringLiteral("/j.json");
             QFile file(path);
             if (file.open(QIODevice::WriteOnly)) {
                 file.write("{\"entries\": []}");
                 file.resize(64 * 1024 * 1024 + 1);  // sparse: nothing is stored
             }
             return path;
         },
         1, u"jrnl のファイルが大きすぎます（上限 64 MiB）: "},
        {"MonthFifo", "rednotebook",
         [&](const QString& folder) {
             cli_test::WriteAll(folder + QStringLiteral("/2011-01.txt"), goodMonth);
             fifo(folder + QStringLiteral("/2011-02.txt"));
             return folder;
         },
         1, u"2011-02.txt: 名前付きパイプ (FIFO) は読みません"},
        {"RedNotebookPathIsAFifo", "rednotebook",
         [&](const QString& folder) {
             fifo(folder + QStringLiteral("/2011-02.txt"));
             return folder + QStringLiteral("/2011-02.txt");
         },
         1, u"2011-02.txt: 名前付きパイプ (FIFO) は読みません"},
        {"TextFifo", "text",
         [&](const QString& folder) {
             cli_test::WriteAll(folder + QStringLiteral("/2011-01-01.txt"), "good day\n");
             fifo(folder + QStringLiteral("/pipe"));
             return folder;
         },
         0, u"日記ではないため読まなかったもの: 1 件\n  pipe: 名前付きパイプ (FIFO) は読みません"},
        {"TextDevice", "text",
         [&](const QString& folder) {
             cli_test::WriteAll(folder + QStringLiteral("/2011-01-01.txt"), "good day\n");
             symlink("/dev/zero", QFile::encodeName(folder + QStringLiteral("/zero")).constData());
             return folder;
         },
         0, u"  zero: デバイスは読みません"},
    };
    for (const Case& c : cases) {
        const QString folder = Folder(QString::fromLatin1(c.name));
        const QString path = c.make(folder);
        const int rc = RunInChild([&] {
            alarm(20);
            const int status = Import(c.kind, path);
            const QString said = Out() + Err();
            if (status != c.status || !said.contains(QString::fromUtf16(c.message))) {
                std::fprintf(stderr, "%s: status %d\n%s\n", c.name, status, said.toUtf8().data());
                return 1;
            }
            // A refusal writes nothing; the text folder's good file is taken.
            CHILD_CHECK(EntryNames().size() == (c.status == 0 ? 1 : 0));
            return 0;
        });
        EXPECT_EQ(rc, 0) << c.name << " (see the child's output above)";
        for (const QString& name : EntryNames()) {
            QFile::remove(DiaryFile(name));
        }
    }
}

// A taken name moves an entry on, past midnight too: a second import must
// find it there, and add nothing.
TEST_F(ImportTest, EntriesMovedPastMidnightAreKnownAgain) {
    PutEntry(QStringLiteral("20130609235959.drf"), QStringLiteral("先にあった日記\r\n"));
    const QString source = WriteJrnl({
        {"2013-06-09", "23:59:58", QStringLiteral("一"), QString()},
        {"2013-06-09", "23:59:59", QStringLiteral("二"), QString()},
        {"2013-06-09", "23:59:59", QStringLiteral("三"), QString()},
        // The same entry twice in the source: both are kept, once each.
        {"2013-06-09", "23:59:59", QStringLiteral("四"), QStringLiteral("同じ")},
        {"2013-06-09", "23:59:59", QStringLiteral("四"), QStringLiteral("同じ")},
        {"2013-06-10", "00:00:01", QStringLiteral("五"), QString()},
    });
    ASSERT_EQ(Import("jrnl", source), 0) << Err().toStdString();
    EXPECT_EQ(
        EntryNames(),
        QStringList({QStringLiteral("20130609235958.drf"), QStringLiteral("20130609235959.drf"),
                     QStringLiteral("20130610000000.drf"), QStringLiteral("20130610000001.drf"),
                     QStringLiteral("20130610000002.drf"), QStringLiteral("20130610000003.drf"),
                     QStringLiteral("20130610000004.drf")}));
    EXPECT_EQ(Entry("20130610000004.drf"), Sjis(QStringLiteral("五\r\n\r\n")));
    const auto before = Snapshot();
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(Import("jrnl", source), 0);
        EXPECT_TRUE(Out().contains(QStringLiteral("取り込み済みのため飛ばす日記: 6 件")))
            << Out().toStdString();
        EXPECT_EQ(Snapshot(), before);
    }
}

TEST_F(ImportTest, NoNameIsGivenPastTheLastSecondOf9999) {
    PutEntry(QStringLiteral("99991231235959.drf"), QStringLiteral("最後の日記\r\n"));
    const QString source =
        WriteJrnl({{"9999-12-31", "23:59:59", QStringLiteral("終わり"), QString()}});
    for (const std::vector<QByteArray>& more :
         std::vector<std::vector<QByteArray>>{{"--dry-run"}, {}}) {
        EXPECT_EQ(Import("jrnl", source, more), 1);
        EXPECT_TRUE(Err().contains(QStringLiteral(
            "1件目（9999-12-31 23:59:59）: 9999/12/31 23:59:59 より後の名前は付けられず")))
            << Err().toStdString();
        EXPECT_EQ(EntryNames(), QStringList({QStringLiteral("99991231235959.drf")}));
    }
}

// A time that the local clock skips when daylight-saving time begins keeps
// its day and moves past the gap, as mktime places it; the report says so,
// and a second run finds the entry there.
TEST_F(ImportTest, TimesInADaylightSavingGapMovePastTheGap) {
    struct Case {
        const char* zone;
        const char* kind;
        QByteArray source;
        const char* name;  // the entry's file
        const char16_t* moved;
    };
    const Case cases[] = {
        {"America/New_York", "jrnl",
         JrnlJson({{"2023-03-12", "02:30", QStringLiteral("夜中"), QString()}}),
         "20230312033000.drf",
         u"1件目（2023-03-12 02:30）: 2023/03/12 02:30:00 → 2023/03/12 03:30:00"},
        // The clocks went from 00:00 to 01:00: the day's entry at 00:00 has
        // no time of its own.
        {"America/Sao_Paulo", "rednotebook", "4: {text: 夏時間}\n", "20181104010000.drf",
         u"2018-11.txt の 4日: 2018/11/04 00:00:00 → 2018/11/04 01:00:00"},
    };
    for (const Case& c : cases) {
        const QString folder = Folder(QString::fromLatin1(c.zone).replace(u'/', u'_'));
        const QString source =
            folder + (QString::fromLatin1(c.kind) == u"jrnl" ? QStringLiteral("/journal.json")
                                                             : QStringLiteral("/2018-11.txt"));
        ASSERT_TRUE(cli_test::WriteAll(source, c.source));
        const int rc = RunInChild([&] {
            setenv("TZ", c.zone, 1);
            tzset();
            CHILD_CHECK(Import(c.kind, source) == 0);
            CHILD_CHECK(EntryNames() == QStringList({QString::fromLatin1(c.name)}));
            const QString day = QString::fromLatin1(c.name, 4) + u'/' +
                                QString::fromLatin1(c.name + 4, 2) + u'/' +
                                QString::fromLatin1(c.name + 6, 2);
            CHILD_CHECK(Out().contains(QStringLiteral("（%1 〜 %1）").arg(day)));
            CHILD_CHECK(Out().contains(QStringLiteral("夏時間の始まりで時計が飛び越す時刻のため、"
                                                      "その先へずらす日記: 1 件\n  ") +
                                       QString::fromUtf16(c.moved)));
            CHILD_CHECK(Import(c.kind, source) == 0);
            CHILD_CHECK(Out().contains(QStringLiteral("取り込み済みのため飛ばす日記: 1 件")));
            CHILD_CHECK(EntryNames().size() == 1);
            return 0;
        });
        EXPECT_EQ(rc, 0) << c.zone << " (see the child's output above)";
        for (const QString& name : EntryNames()) {
            QFile::remove(DiaryFile(name));
        }
    }
}

// A second import waits for the first (a lock on the diary folder), so
// that it sees what the first wrote and adds nothing twice.
TEST_F(ImportTest, TwoImportsAtOnceTakeTurns) {
    std::vector<JrnlEntry> entries;
    std::vector<QString> titles;
    for (int i = 0; i < 200; ++i) {
        titles.push_back(QStringLiteral("日記 %1").arg(i));
    }
    for (const QString& title : titles) {
        entries.push_back({"2020-05-01", "12:00", title, QString()});
    }
    const QString source = WriteJrnl(entries);

    // While another holds the lock, nothing is written; then all is.
    {
        const UniqueFd folder(
            open(QFile::encodeName(Diary()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_EQ(flock(folder.Get(), LOCK_EX), 0);
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(pipeFds[0]);
            alarm(60);
            StreamingTerminal terminal(pipeFds[1]);
            _exit(ImportWith(terminal, "jrnl", source));
        }
        close(pipeFds[1]);
        QByteArray said;
        char buffer[512];
        ssize_t n = 0;
        while (!QString::fromUtf8(said).contains(QStringLiteral("終わるのを待っています")) &&
               (n = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
            said.append(buffer, n);
        }
        EXPECT_TRUE(QString::fromUtf8(said).contains(
            QStringLiteral("ほかの取り込みがこの日記を使っています。終わるのを待っています")))
            << said.toStdString();
        EXPECT_TRUE(EntryNames().isEmpty());
        flock(folder.Get(), LOCK_UN);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        close(pipeFds[0]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(EntryNames().size(), 200);
        for (const QString& name : EntryNames()) {
            QFile::remove(DiaryFile(name));
        }
    }

    // Two at the very same time: each entry once.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < 2; ++i) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(go[1]);
            char byte = 0;
            // Both start when the pipe closes.
            while (read(go[0], &byte, 1) > 0) {
            }
            alarm(60);
            _exit(Import("jrnl", source));
        }
        children.push_back(pid);
    }
    close(go[0]);
    close(go[1]);
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const QStringList names = EntryNames();
    EXPECT_EQ(names.size(), 200);
    std::multiset<QByteArray> held;
    for (const QString& name : names) {
        held.insert(ReadAll(DiaryFile(name)));
    }
    for (const QString& title : titles) {
        EXPECT_EQ(held.count(Sjis(title + QStringLiteral("\r\n\r\n"))), 1u) << title.toStdString();
    }
}

// More entries on one second than an hour of names holds: the plan refuses
// the ones left over before anything is written, dry run or not.
TEST_F(ImportTest, MoreEntriesOnOneSecondThanAnHourHoldsAreRefusedBeforeWriting) {
    std::vector<JrnlEntry> entries;
    for (int i = 0; i < 3601; ++i) {
        entries.push_back({"2020-01-01", "10:00:00", QStringLiteral("t%1").arg(i), QString()});
    }
    const QString source = WriteJrnl(entries);
    for (const std::vector<QByteArray>& more :
         std::vector<std::vector<QByteArray>>{{"--dry-run"}, {}}) {
        EXPECT_EQ(Import("jrnl", source, more), 1);
        EXPECT_TRUE(
            Err().contains(QStringLiteral("取り込めない日記: 1 件\n  3601件目（2020-01-01 "
                                          "10:00:00）: この時刻から 1 時間分の日記の"
                                          "名前がすべて使われています")))
            << Err().toStdString();
        EXPECT_TRUE(EntryNames().isEmpty());
    }
}

// Every file of a text folder is taken or named with the reason: names in
// CP932 or in no encoding at all are read by their bytes; hidden files,
// folders and pipes are named as left out; a broken link or a file that
// cannot be read stops the import.
TEST_F(ImportTest, TextImportTakesOrNamesEveryFile) {
    const QString folder = Folder(QStringLiteral("texts"));
    const QByteArray path = QFile::encodeName(folder) + '/';
    ASSERT_TRUE(cli_test::WriteAll(folder + QStringLiteral("/2003-05-14.txt"), "一日目\n"));
    ASSERT_TRUE(diary_test::WriteRaw(path + Sjis(QStringLiteral("2003年5月15日.txt")),
                                     Sjis(QStringLiteral("二日目\r\n"))));
    ASSERT_TRUE(diary_test::WriteRaw(path + "\xFF\xFE-2003-05-16.txt", "third\n"));
    ASSERT_TRUE(cli_test::WriteAll(folder + QStringLiteral("/.hidden.txt"), "hidden\n"));
    ASSERT_EQ(mkdir((path + "pictures").constData(), 0755), 0);
    ASSERT_EQ(Import("text", folder), 0) << Err().toStdString();
    EXPECT_EQ(EntryNames(), QStringList({QStringLiteral("20030514000000.drf"),
                                         QStringLiteral("20030515000000.drf"),
                                         QStringLiteral("20030516000000.drf")}));
    EXPECT_EQ(Entry("20030515000000.drf"), Sjis(QStringLiteral("二日目\r\n\r\n")));
    EXPECT_EQ(Entry("20030516000000.drf"), QByteArray("third\r\n\r\n"));
    EXPECT_TRUE(
        Out().contains(QStringLiteral("日記ではないため読まなかったもの: 2 件\n"
                                      "  .hidden.txt: 隠しファイルは読みません\n"
                                      "  pictures: フォルダーの中は読みません")))
        << Out().toStdString();
    for (const QString& name : EntryNames()) {
        QFile::remove(DiaryFile(name));
    }
    // Names that are not UTF-8 are beyond QTemporaryDir's clean-up.
    ASSERT_EQ(unlink((path + Sjis(QStringLiteral("2003年5月15日.txt"))).constData()), 0);
    ASSERT_EQ(unlink((path + "\xFF\xFE-2003-05-16.txt").constData()), 0);

    ASSERT_EQ(symlink("gone.txt", (path + "2003-05-17.txt").constData()), 0);
    EXPECT_EQ(Import("text", folder), 1);
    EXPECT_TRUE(Err().contains(QStringLiteral("2003-05-17.txt: リンク先のファイルがありません")))
        << Err().toStdString();
    EXPECT_TRUE(EntryNames().isEmpty());
    ASSERT_EQ(unlink((path + "2003-05-17.txt").constData()), 0);

    // Permission bits hold only without root's privileges.
    ASSERT_TRUE(cli_test::WriteAll(folder + QStringLiteral("/2003-05-18.txt"), "secret\n"));
    ASSERT_EQ(chmod((path + "2003-05-18.txt").constData(), 0), 0);
    for (const QString& f : {dir_.path(), folder, Diary()}) {
        chmod(QFile::encodeName(f).constData(), 0777);
    }
    const int rc = diary_test::RunUnprivileged([&] {
        CHILD_CHECK(Import("text", folder) == 1);
        CHILD_CHECK(Err().contains(QStringLiteral("2003-05-18.txt: 読む権限がありません")));
        CHILD_CHECK(EntryNames().isEmpty());
        return 0;
    });
    if (rc == diary_test::kCannotRun) {
        GTEST_SKIP() << "cannot drop root's privileges here";
    }
    EXPECT_EQ(rc, 0) << "see the child's output above";
}

// A file named as the program names its entries is one of its entries:
// CP932 whatever else its bytes could be, and copied exactly, blank lines,
// extension rows and line ends as they are.
TEST_F(ImportTest, TheProgramsOwnEntryFilesAreTakenByteForByte) {
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"20030601080000.drf", Sjis(QStringLiteral("\r\n\r\n晴れ\r\n散歩した。\r\n\r\n"))},
        // Ⅰ and ∵ in the IBM rows, which read back as the NEC row's.
        {"20030601080001.drf", QByteArray("\xFA\x4A\xFA\x54\r\n")},
        {"20030601080002.drf", Sjis(QStringLiteral("題だけ\r\n"))},
        // ﾈｺ, and also the UTF-8 of Ⱥ, which the diary cannot hold.
        {"20030601080003.drf", QByteArray("\xC8\xBA\r\n")},
        {"20030601080004.drf", QByteArray()},
    };
    const QString folder = Folder(QStringLiteral("penlark"));
    for (const Case& c : cases) {
        ASSERT_TRUE(diary_test::WriteRaw(folder + u'/' + QString::fromLatin1(c.name), c.bytes));
    }
    ASSERT_EQ(Import("text", folder), 0) << Err().toStdString();
    ASSERT_EQ(EntryNames().size(), std::size(cases));
    for (const Case& c : cases) {
        EXPECT_EQ(Entry(c.name), c.bytes) << c.name;
    }
    EXPECT_FALSE(Out().contains(QStringLiteral("読み方を選んだ")));
    const auto before = Snapshot();
    ASSERT_EQ(Import("text", folder), 0);
    EXPECT_TRUE(Out().contains(QStringLiteral("取り込み済みのため飛ばす日記: 5 件")));
    EXPECT_EQ(Snapshot(), before);
}

// Any other file that is text in both UTF-8 and CP932 is read the way the
// diary can hold (UTF-8 when it can hold both), and the report says which.
TEST_F(ImportTest, AFileOfTwoReadingsIsReadTheWayTheDiaryHoldsAndSaysSo) {
    const QString folder = Folder(QStringLiteral("texts"));
    // ﾈｺ in CP932, Ⱥ in UTF-8.
    ASSERT_TRUE(cli_test::WriteAll(folder + QStringLiteral("/2003-05-14.txt"), "\xC8\xBA\r\n"));
    // 散歩 in UTF-8, 謨｣豁ｩ in CP932.
    ASSERT_TRUE(cli_test::WriteAll(folder + QStringLiteral("/2003-05-15.txt"),
                                   QStringLiteral("散歩").toUtf8()));
    // ASCII reads the same either way: nothing to say.
    ASSERT_TRUE(cli_test::WriteAll(folder + QStringLiteral("/2003-05-16.txt"), "walk\n"));
    ASSERT_EQ(Import("text", folder), 0) << Err().toStdString();
    EXPECT_EQ(Entry("20030514000000.drf"), QByteArray("\xC8\xBA\r\n\r\n"));
    EXPECT_EQ(Entry("20030515000000.drf"), Sjis(QStringLiteral("散歩\r\n\r\n")));
    EXPECT_TRUE(Out().contains(QStringLiteral(
        "読み方を選んだファイル: 2 件\n"
        "  2003-05-14.txt: UTF-8 としても Shift_JIS (CP932) としても読めるため、日記に保存できる "
        "Shift_JIS として読みました\n"
        "  2003-05-15.txt: UTF-8 としても Shift_JIS (CP932) としても読めるため、UTF-8 "
        "として読みました\n")))
        << Out().toStdString();
}

#if defined(__x86_64__)
// Whether a system call can change what the diary folder holds (or takes
// its lock): a kill anywhere between two of them leaves the folder as a
// kill at the second.
bool ChangesFiles(long call) {
    switch (call) {
        case SYS_write:
        case SYS_pwrite64:
        case SYS_writev:
        case SYS_open:
        case SYS_openat:
        case SYS_creat:
        case SYS_link:
        case SYS_linkat:
        case SYS_unlink:
        case SYS_unlinkat:
        case SYS_rename:
        case SYS_renameat:
        case SYS_renameat2:
        case SYS_fsync:
        case SYS_fdatasync:
        case SYS_ftruncate:
        case SYS_fallocate:
        case SYS_flock:
            return true;
        default:
            return false;
    }
}

enum class Traced { Killed, Ended, CannotTrace };

// Runs body in a child traced with ptrace and kills it with SIGKILL as it
// enters its stop-th call that can change files (counted from 1), before
// the call runs; Ended when it made fewer.
Traced RunKilledAt(int stop, const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        return Traced::CannotTrace;
    }
    if (pid == 0) {
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
            _exit(diary_test::kCannotRun);
        }
        raise(SIGSTOP);
        _exit(body());
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) {
        return Traced::CannotTrace;
    }
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    int seen = 0;
    bool entering = true;
    int signal = 0;
    for (;;) {
        ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(intptr_t(signal)));
        signal = 0;
        if (waitpid(pid, &status, 0) != pid) {
            return Traced::CannotTrace;
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            return Traced::Ended;
        }
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            signal = WSTOPSIG(status);  // delivered as it came
            continue;
        }
        if (entering) {
            user_regs_struct regs{};
            ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
            if (ChangesFiles(long(regs.orig_rax)) && ++seen == stop) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                return Traced::Killed;
            }
        }
        entering = !entering;
    }
}

// An import killed at any moment, then run again, leaves the diary as one
// run that was never stopped: every entry exactly once, under the same
// names, nothing half written. The source has entries that collide on a
// second and spill past midnight.
TEST_F(ImportTest, AnImportKilledAtAnyMomentAndRunAgainLeavesEveryEntryOnce) {
    const QString source = WriteJrnl({
        {"2013-06-09", "23:59:58", QStringLiteral("一"), QStringLiteral("本文")},
        {"2013-06-09", "23:59:59", QStringLiteral("二"), QString()},
        {"2013-06-09", "23:59:59", QStringLiteral("三"), QString()},
        {"2013-06-09", "23:59:59", QStringLiteral("三"), QString()},
        {"2013-06-10", "00:00:00", QStringLiteral("四"), QString()},
        {"2013-06-10", "08:00", QStringLiteral("五"), QString()},
    });
    auto reset = [this] {
        for (const std::string& name : diary_test::RawNames(Diary())) {
            unlink((QFile::encodeName(Diary()) + '/' + name.c_str()).constData());
        }
        PutEntry(QStringLiteral("20130609235959.drf"), QStringLiteral("先にあった日記\r\n"));
    };
    // Every name in the folder but the hidden temporaries a kill may leave
    // where files cannot be written without a name; those go stale.
    auto state = [this] {
        QMap<QString, QByteArray> files;
        for (const std::string& name : diary_test::RawNames(Diary())) {
            const QString shown = QString::fromStdString(name);
            if (!shown.startsWith(QStringLiteral(".penlark-"))) {
                files.insert(shown, ReadAll(DiaryFile(shown)));
            }
        }
        return files;
    };
    reset();
    ASSERT_EQ(Import("jrnl", source), 0) << Err().toStdString();
    const auto whole = state();
    ASSERT_EQ(whole.size(), 7);

    int killedRuns = 0;
    for (int stop = 1;; ++stop) {
        reset();
        const Traced traced = RunKilledAt(stop, [&] { return Import("jrnl", source); });
        if (traced == Traced::CannotTrace) {
            GTEST_SKIP() << "cannot trace a child here";
        }
        ASSERT_EQ(Import("jrnl", source), 0) << "killed at call " << stop << Err().toStdString();
        EXPECT_EQ(state(), whole) << "killed at call " << stop;
        if (traced == Traced::Ended) {
            break;
        }
        ++killedRuns;
    }
    // The writes of six entries were each cut at every step.
    EXPECT_GT(killedRuns, 6 * 3);
}
#endif

}  // namespace

namespace {

// RedNotebook links pictures where they lie; the import copies each that
// exists in beside its entry (an absolute path, a file: address, one
// relative to the data folder), leaves the text's links as they are, and
// tells of one that is no picture.
TEST_F(ImportTest, RedNotebooksLinkedPicturesAreCopiedIn) {
    SetCliPictureCheck([](const QString& path) { return QImageReader(path).canRead(); });
    const QString folder = Folder(QStringLiteral("rn"));
    const QString photos = Folder(QStringLiteral("photos"));
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(photos + QStringLiteral("/海.png")));
    ASSERT_TRUE(image.save(folder + QStringLiteral("/near.png")));
    ASSERT_TRUE(cli_test::WriteAll(photos + QStringLiteral("/fake.jpg"), "no picture"));
    const QString month = QStringLiteral(
                              "14: {text: \"海に行った\\n[\\\"\\\"%1/海\\\"\\\".png]\\n"
                              "[\\\"\\\"file://%1/fake\\\"\\\".jpg] [\\\"\\\"near\\\"\\\".png]"
                              " [\\\"\\\"https://example.org/x\\\"\\\".png]\"}\n")
                              .arg(photos);
    ASSERT_TRUE(cli_test::WriteAll(folder + QStringLiteral("/2011-02.txt"), month.toUtf8()));
    ASSERT_EQ(Import("rednotebook", folder), 0) << Err().toStdString();
    SetCliPictureCheck({});
    EXPECT_EQ(EntryNames(), QStringList{QStringLiteral("20110214000000.drf")});
    EXPECT_TRUE(ReadAll(DiaryFile(QStringLiteral("20110214000000.drf")))
                    .contains(Sjis(QStringLiteral("[\"\"%1/海\"\".png]").arg(photos))));
    const QString pictures = DiaryFile(QStringLiteral("20110214000000.files"));
    EXPECT_EQ(QDir(pictures).entryList(QDir::Files),
              QStringList({QStringLiteral("near.png"), QStringLiteral("海.png")}));
    EXPECT_EQ(ReadAll(pictures + QStringLiteral("/海.png")),
              ReadAll(photos + QStringLiteral("/海.png")));
    EXPECT_TRUE(Err().contains(QStringLiteral("「fake.jpg」は読める画像ではありません")))
        << Err().toStdString();
    EXPECT_TRUE(Out().contains(QStringLiteral("写真 2 枚を日記の隣にコピーしました。")))
        << Out().toStdString();
}

}  // namespace
