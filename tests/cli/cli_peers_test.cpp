// Moving in and out without loss: jrnl's journal file and its JSON, and
// RedNotebook's data folder, in files the programs wrote themselves
// (tests/cli/fixtures/peers), in month files RedNotebook's own storage code
// writes and reads here, and in jrnl files held to the rules jrnl reads by
// (tests/cli/peers/jrnl_journal.py). Each round trip from this program out
// and back in gives every entry file byte for byte, but for what the
// export's summary names.
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <map>

#include "tests/cli/cli_test_support.h"
#include "tests/support/case_names.h"

namespace {

using namespace Qt::StringLiterals;
using cli_test::CliTest;
using cli_test::FixturePath;
using cli_test::ReadAll;
using cli_test::Sjis;

using Files = std::map<QString, QByteArray>;

QString Peer(const QString& name) {
    return FixturePath(QStringLiteral("peers/") + name);
}

// What a program wrote on standard output, or why it failed.
struct Ran {
    bool ok = false;
    QByteArray out;
    QString failure;
};

Ran RunProgram(const QString& program, const QStringList& args, const QByteArray& input = {}) {
    Ran ran;
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        ran.failure =
            program + QStringLiteral(" is not installed (scripts/install-deps.sh --tests)");
        return ran;
    }
    QProcess process;
    process.start(path, args);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(120000)) {
        ran.failure = program + QStringLiteral(" did not finish");
        return ran;
    }
    ran.out = process.readAllStandardOutput();
    ran.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!ran.ok) {
        ran.failure = QString::fromUtf8(process.readAllStandardError());
    }
    return ran;
}

QString Script(const char* name) {
    return QStringLiteral(PENLARK_SOURCE_DIR "/tests/cli/peers/") + QString::fromLatin1(name);
}

// RedNotebook's storage code reading the data folder: "YYYY-MM" to days.
QJsonObject RedNotebookReads(const QString& folder) {
    const Ran ran = RunProgram(QStringLiteral("python3"),
                               {Script("rednotebook_months.py"), QStringLiteral("read"), folder});
    EXPECT_TRUE(ran.ok) << ran.failure.toStdString();
    return QJsonDocument::fromJson(ran.out).object();
}

// The entries jrnl reads from a journal file.
QJsonArray JrnlReads(const QString& file) {
    const Ran ran = RunProgram(QStringLiteral("python3"), {Script("jrnl_journal.py"), file});
    EXPECT_TRUE(ran.ok) << ran.failure.toStdString();
    return QJsonDocument::fromJson(ran.out).array();
}

class PeersTest : public CliTest {
  protected:
    QString OtherDiary() const {
        const QString folder = dir_.filePath(QStringLiteral("other"));
        QDir().mkpath(folder);
        return folder;
    }

    // Runs the command on the diary at folder.
    int RunOn(const QString& folder, std::vector<QByteArray> args) {
        args.insert(args.begin(), {"--diary", QFile::encodeName(folder)});
        return Run(args);
    }
    int Import(const QString& folder, const char* kind, const QString& path,
               std::vector<QByteArray> more = {}) {
        std::vector<QByteArray> args{"import", "--from", kind, QFile::encodeName(path)};
        args.insert(args.end(), more.begin(), more.end());
        return RunOn(folder, args);
    }
    int Export(const char* format, const QString& path) {
        return RunOn(Diary(), {"export", "--format", format, "-o", QFile::encodeName(path)});
    }

    static Files Snapshot(const QString& folder) {
        Files files;
        for (const QString& name :
             QDir(folder).entryList({QStringLiteral("*.drf")}, QDir::Files, QDir::Name)) {
            files[name] = ReadAll(folder + u'/' + name);
        }
        return files;
    }
    void PutAll(const Files& files) {
        QDir().mkpath(Diary());
        for (const auto& [name, bytes] : files) {
            ASSERT_TRUE(cli_test::WriteAll(DiaryFile(name), bytes)) << name.toStdString();
        }
    }
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        EXPECT_TRUE(cli_test::WriteAll(path, bytes));
        return path;
    }
};

// Entries of every shape a body takes that jrnl's and RedNotebook's files
// hold: several in one minute, blank and indented lines, a blank first or
// last body line, an empty body, a star, tags, an empty title, 1965, a leap
// day, quotes, a backslash and a tab.
Files EveryShape() {
    return {
        {QStringLiteral("19650720060000.drf"), Sjis(u"昭和の日記\r\n1970年より前。\r\n"_s)},
        {QStringLiteral("20240102090000.drf"),
         Sjis(u"初詣に行った\r\n神社は混んでいた。 @like_this\r\n"_s)},
        {QStringLiteral("20240102090001.drf"), Sjis(u"Same minute\r\nsecond entry.\r\n"_s)},
        {QStringLiteral("20240102090002.drf"), Sjis(u"三つ目、本文は空\r\n\r\n"_s)},
        {QStringLiteral("20240103183000.drf"),
         Sjis(u"複数行\r\n\r\n一行目の前に空行。\r\n  字下げした行。\r\n\r\n最後\r\n\r\n"_s)},
        {QStringLiteral("20240104120000.drf"), Sjis(u"★星付きの日記\r\n大事な日。\r\n"_s)},
        {QStringLiteral("20240105080000.drf"), Sjis(u"\r\n題のない日記の本文\r\n"_s)},
        {QStringLiteral("20240106103000.drf"),
         Sjis(u"\"引用\" と \\ と\ttab\r\n#hashtag と @At_Tag、@仕事\r\n"_s)},
        {QStringLiteral("20240229071500.drf"), Sjis(u"Leap day.\r\nA plain entry.\r\n"_s)},
    };
}

// jrnl's journal file and its JSON export, both written by jrnl 4.6: every
// entry with its date, time, title and body exactly, the three of one
// minute in their order at successive seconds, the star; once in, a
// second import adds nothing.
TEST_F(PeersTest, JrnlJournalFileAndItsJsonExportGiveTheSameEntries) {
    ASSERT_EQ(Import(Diary(), "jrnl", Peer(QStringLiteral("jrnl-4.6/journal.txt"))), 0)
        << Err().toStdString();
    EXPECT_EQ(Out(),
              u"追加する日記: 16 件（1965/07/20 〜 2025/03/10）\n"
              u"16 件の日記を取り込みました。\n"_s);
    const Files journal = Snapshot(Diary());
    ASSERT_EQ(journal.size(), 16U);
    const std::pair<const char*, QString> expected[] = {
        {"19650720060000.drf", u"昭和の日記.\r\n1970年より前のエントリー。\r\n"_s},
        {"20240102090000.drf", u"初詣に行った.\r\n神社はとても混んでいた。 @like_this\r\n"_s},
        {"20240102090001.drf",
         u"Same minute second entry.\r\nSame timestamp as previous, ASCII "
         u"only.\r\n"_s},
        {"20240102090002.drf", u"同じ分の三つ目.\r\n三件目。\r\n"_s},
        {"20240103183000.drf",
         u"複数行の日記\r\n一行目の本文。\r\n\r\n二行目は空行の後。\r\n"
         u"  字下げした行。\r\n最後に @tag_with_underscore\r\n"_s},
        {"20240104120000.drf", u"★星付きの日記.\r\n大事な日。\r\n"_s},
        // A title with no body line is the title line alone.
        {"20240107111100.drf", u"～波ダッシュ〜と全角チルダ～、半角ｶﾀｶﾅ、①②、髙﨑.\r\n"_s},
        {"20240229071500.drf",
         u"Leap day.\r\nA plain English entry with #hashtag and "
         u"@at_tag.\r\n"_s},
    };
    for (const auto& [name, text] : expected) {
        EXPECT_EQ(journal.at(QString::fromLatin1(name)), Sjis(text)) << name;
    }

    ASSERT_EQ(Import(Diary(), "jrnl", Peer(QStringLiteral("jrnl-4.6/journal.txt"))), 0);
    EXPECT_TRUE(Out().contains(u"取り込み済みのため飛ばす日記: 16 件"_s)) << Out().toStdString();
    EXPECT_EQ(Snapshot(Diary()), journal);

    // The JSON export holds the same, but that it cannot tell an entry of a
    // title alone from one with an empty body.
    ASSERT_EQ(Import(OtherDiary(), "jrnl", Peer(QStringLiteral("jrnl-4.6/export.json"))), 0)
        << Err().toStdString();
    Files fromJson = Snapshot(OtherDiary());
    EXPECT_EQ(fromJson.at(QStringLiteral("20240107111100.drf")),
              journal.at(QStringLiteral("20240107111100.drf")) + "\r\n");
    fromJson.erase(QStringLiteral("20240107111100.drf"));
    Files rest = journal;
    rest.erase(QStringLiteral("20240107111100.drf"));
    EXPECT_EQ(fromJson, rest);
}

struct JournalCase {
    const char* name;
    QByteArray file;
    std::vector<std::pair<const char*, QString>> entries;  // none: refused
    const char16_t* message;  // in the output, or in the error when refused
};

void PrintTo(const JournalCase& c, std::ostream* os) {
    *os << c.name;
}

class JrnlJournalTest : public PeersTest, public ::testing::WithParamInterface<JournalCase> {};

// jrnl's grammar for its journal file: either form of the time, the star,
// blank and indented lines, what is no header, and what is refused.
TEST_P(JrnlJournalTest, ReadsAsJrnlDoes) {
    const JournalCase& c = GetParam();
    const QString file = Write(QStringLiteral("journal.txt"), c.file);
    const int status = Import(Diary(), "jrnl", file);
    const Files files = Snapshot(Diary());
    if (c.entries.empty()) {
        EXPECT_EQ(status, 1);
        EXPECT_TRUE(files.empty());
        EXPECT_TRUE(Err().contains(QString::fromUtf16(c.message))) << Err().toStdString();
        EXPECT_TRUE(Err().contains(u"何も"_s)) << Err().toStdString();
        return;
    }
    ASSERT_EQ(status, 0) << Err().toStdString();
    Files expected;
    for (const auto& [name, text] : c.entries) {
        expected[QString::fromLatin1(name)] = Sjis(text);
    }
    EXPECT_EQ(files, expected);
    EXPECT_TRUE(Out().contains(QString::fromUtf16(c.message))) << Out().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JrnlJournalTest,
    ::testing::Values(
        JournalCase{
            "TwentyFourHours",
            "[2024-01-02 21:05] 夜\n本文\n\n[2024-01-03 06:07:08] 朝\n",
            {{"20240102210500.drf", u"夜\r\n本文\r\n"_s}, {"20240103060708.drf", u"朝\r\n"_s}},
            u"2 件の日記を取り込みました"},
        JournalCase{"MidnightAndNoon",
                    "[2024-01-02 12:30:00 AM] 夜中\n\n[2024-01-02 12:00:00 PM] 昼\n",
                    {{"20240102003000.drf", u"夜中\r\n"_s}, {"20240102120000.drf", u"昼\r\n"_s}},
                    u"2 件の日記を取り込みました"},
        JournalCase{"StarWithOrWithoutASpace",
                    "[2024-01-02 09:00:00 AM] 大事 *\n\n[2024-01-03 09:00:00 AM] **強調** *\n"
                    "本文 *\n\n[2024-01-04 09:00:00 AM] これも*\n",
                    {{"20240102090000.drf", u"★大事\r\n"_s},
                     {"20240103090000.drf", u"★**強調**\r\n本文 *\r\n"_s},
                     {"20240104090000.drf", u"★これも\r\n"_s}},
                    u"3 件の日記を取り込みました"},
        JournalCase{"BlankAndIndentedLinesAsTheyStand",
                    "[2024-01-02 09:00:00 AM] 題\n\n  字下げ\n\t\n\n\n[2024-01-03 09:00:00 AM] 次\n"
                    "\n",
                    {{"20240102090000.drf", u"題\r\n\r\n  字下げ\r\n\t\r\n\r\n"_s},
                     {"20240103090000.drf", u"次\r\n\r\n"_s}},
                    u"2 件の日記を取り込みました"},
        JournalCase{"BracketsThatAreNoHeader",
                    // Six characters or fewer jrnl takes for a footnote.
                    "[2024-01-02 09:00:00 AM] 題\n[メモ] 本文\n[2024-01-02 09:00:00 AM]空白なし\n",
                    {{"20240102090000.drf",
                      u"題\r\n[メモ] 本文\r\n[2024-01-02 09:00:00 AM]空白なし\r\n"_s}},
                    u"1 件の日記を取り込みました"},
        JournalCase{"ADateAloneIsMidnight",
                    "[2024-01-02 09:00:00 AM] 朝\n\n[2024/01/02] 日付だけ\n本文\n",
                    {{"20240102000000.drf", u"日付だけ\r\n本文\r\n"_s},
                     {"20240102090000.drf", u"朝\r\n"_s}},
                    u"2 件の日記を取り込みました"},
        JournalCase{"WindowsLineEndsAndAByteOrderMark",
                    "\xEF\xBB\xBF[2024-01-02 09:00:00 AM] 題\r\n本文\r\n",
                    {{"20240102090000.drf", u"題\r\n本文\r\n"_s}},
                    u"1 件の日記を取り込みました"},
        JournalCase{"TextBeforeTheFirstEntryIsNamed",
                    "覚え書き\n\n[2024-01-02 09:00:00 AM] 題\n",
                    {{"20240102090000.drf", u"題\r\n"_s}},
                    u"1〜2行目: 最初の日記の見出しより前にあり、jrnl も日記として読まない文です"},
        JournalCase{"NoRealDate",
                    "[2024-01-02 09:00:00 AM] 題\n\n[2024-13-01 09:00:00 AM] 十三月\n",
                    {},
                    u"3行目（2024-13-01 09:00:00 AM）: 日付か時刻が読めません"},
        JournalCase{"NoHeaderAtAll", "ただの文章。\n", {}, u"のような行）が見つかりません"},
        JournalCase{"EncryptedByJrnl2",
                    "gAAAAABlmK3xQ2u0P9m4x5y1_zFdX-Jb8pQe7rT0aBcDeFgHiJkLmNoPqRsTuVwXyZ0123456789"
                    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ==",
                    {},
                    u"jrnl で暗号化された日記のため読めません"},
        JournalCase{"EncryptedByJrnl1",
                    QByteArray("\x8F\x01\xFE\x33\xC4\x90\x12\xAB\xCD\xEF\x00\x11\x22\x33\x44\x55"
                               "\x9A\xBC\xDE\xF0\x12\x34\x56\x78\x9A\xBC\xDE\xF0\x12\x34\x56\x78",
                               32),
                    {},
                    u"jrnl --format txt --file journal-plain.txt"},
        JournalCase{
            "NotUtf8", QByteArray("\x82\xA0\x82\xA2 text\n"), {}, u"UTF-8 のテキストではないため"}),
    CaseName());

// A journal jrnl keeps as a folder is to be written into one file first.
TEST_F(PeersTest, AJrnlFolderJournalIsToBeWrittenIntoOneFileFirst) {
    Write(QStringLiteral("journal/2024/01/02.txt"), "[2024-01-02 09:00:00 AM] 題\n");
    EXPECT_EQ(Import(Diary(), "jrnl", dir_.filePath(QStringLiteral("journal"))), 1);
    EXPECT_TRUE(Err().contains(u"jrnl --format txt --file journal.txt"_s)) << Err().toStdString();
    EXPECT_TRUE(Snapshot(Diary()).empty());
}

// jrnl's text and Markdown files of one entry each (`jrnl --format txt|md
// --file DIR/`) and files cut from this program's text and Markdown
// exports: the time comes from the heading, which leaves the title, and the
// entries of one day keep the order of their times.
TEST_F(PeersTest, TextFilesTakeTheirTimesFromTheirHeadings) {
    const std::pair<const char*, QByteArray> files[] = {
        // jrnl's names put the evening first.
        {"2024-01-02_evening.txt", "[2024-01-02 06:00:00 PM] 夕方\n夕焼け。\n"},
        {"2024-01-02_morning.txt", "[2024-01-02 09:00:00 AM] 朝\n"},
        {"2024-01-03_fukusuu.txt",
         "[2024-01-03 06:30:00 PM] 複数行の日記\n一行目の本文。\n\n  字下げした行。\n"},
        {"2024-01-04_star.md",
         "# 2024-01-04 12:00:00 PM 星付きの日記.\n\n大事な日。\n## 見出し\n### 小見出し\n "},
        {"2024-01-05_star.txt", "[2024-01-05 08:00:00 AM] 星 *\n本文\n"},
        {"2024-01-06_title-only.md", "# 2024-01-06 10:30:00 AM 題だけ\n "},
        {"20030514213005.txt", "■ 2003/05/14 21:30 夜\n散歩した。\n"},
        {"memo.md", "## 2003/05/15 07:00 朝\n\n晴れ。\n"},
        {"untitled.txt", "■ 2003/05/16 08:00\n題のない本文\n"},
    };
    const QString folder = dir_.filePath(QStringLiteral("texts"));
    for (const auto& [name, bytes] : files) {
        Write(QStringLiteral("texts/") + QString::fromLatin1(name), bytes);
    }
    ASSERT_EQ(Import(Diary(), "text", folder), 0) << Err().toStdString();
    const Files expected = {
        {QStringLiteral("20030514213005.drf"), Sjis(u"夜\r\n散歩した。\r\n"_s)},
        {QStringLiteral("20030515070000.drf"), Sjis(u"朝\r\n晴れ。\r\n"_s)},
        {QStringLiteral("20030516080000.drf"), Sjis(u"\r\n題のない本文\r\n"_s)},
        {QStringLiteral("20240102090000.drf"), Sjis(u"朝\r\n\r\n"_s)},
        {QStringLiteral("20240102180000.drf"), Sjis(u"夕方\r\n夕焼け。\r\n"_s)},
        {QStringLiteral("20240103183000.drf"),
         Sjis(u"複数行の日記\r\n一行目の本文。\r\n\r\n  字下げした行。\r\n"_s)},
        // jrnl's Markdown put one "#" before each heading of the body.
        {QStringLiteral("20240104120000.drf"),
         Sjis(u"星付きの日記.\r\n大事な日。\r\n# 見出し\r\n## 小見出し\r\n"_s)},
        {QStringLiteral("20240105080000.drf"), Sjis(u"★星\r\n本文\r\n"_s)},
        {QStringLiteral("20240106103000.drf"), Sjis(u"題だけ\r\n\r\n"_s)},
    };
    EXPECT_EQ(Snapshot(Diary()), expected);
}

// Out to jrnl's journal file and back: every entry file byte for byte, and
// jrnl reads every entry with its date, time (seconds too), title, body
// and star.
TEST_F(PeersTest, JrnlJournalRoundTripIsExactAndJrnlReadsEveryEntry) {
    const Files diary = EveryShape();
    PutAll(diary);
    const QString file = Work() + QStringLiteral("/journal.txt");
    ASSERT_EQ(Export("jrnl", file), 0) << Err().toStdString();
    EXPECT_EQ(
        ReadAll(file),
        u"[1965-07-20 06:00:00 AM] 昭和の日記\n1970年より前。\n"
        u"\n[2024-01-02 09:00:00 AM] 初詣に行った\n神社は混んでいた。 @like_this\n"
        u"\n[2024-01-02 09:00:01 AM] Same minute\nsecond entry.\n"
        u"\n[2024-01-02 09:00:02 AM] 三つ目、本文は空\n\n"
        u"\n[2024-01-03 06:30:00 PM] 複数行\n\n一行目の前に空行。\n  字下げした行。\n\n最後\n\n"
        u"\n[2024-01-04 12:00:00 PM] 星付きの日記 *\n大事な日。\n"
        u"\n[2024-01-05 08:00:00 AM] \n題のない日記の本文\n"
        u"\n[2024-01-06 10:30:00 AM] \"引用\" と \\ と\ttab\n#hashtag と @At_Tag、@仕事\n"
        u"\n[2024-02-29 07:15:00 AM] Leap day.\nA plain entry.\n"_s.toUtf8());
    // What jrnl itself does differently is said.
    EXPECT_TRUE(
        Out().contains(u"タイトルが空のため、jrnl では本文の1行目がタイトルになる日記: 1 件"
                       u"（2024/01/05 08:00:00「」）"_s))
        << Out().toStdString();
    EXPECT_TRUE(
        Out().contains(u"タイトルか本文の前後に空白や空行があり、jrnl ではそれが落ちる日記: "
                       u"1 件（2024/01/03 18:30:00「複数行」）"_s))
        << Out().toStdString();

    const QJsonArray read = JrnlReads(file);
    ASSERT_EQ(read.size(), qsizetype(diary.size()));
    const char* const dates[] = {
        "1965-07-20 06:00:00", "2024-01-02 09:00:00", "2024-01-02 09:00:01",
        "2024-01-02 09:00:02", "2024-01-03 18:30:00", "2024-01-04 12:00:00",
        "2024-01-05 08:00:00", "2024-01-06 10:30:00", "2024-02-29 07:15:00"};
    for (qsizetype i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read.at(i)[u"date"].toString(), QString::fromLatin1(dates[i])) << i;
        EXPECT_EQ(read.at(i)[u"starred"].toBool(), i == 5) << i;
    }
    EXPECT_EQ(read.at(4)[u"title"].toString(), u"複数行"_s);
    EXPECT_EQ(read.at(4)[u"body"].toString(), u"一行目の前に空行。\n  字下げした行。\n\n最後"_s);
    EXPECT_EQ(read.at(5)[u"title"].toString(), u"星付きの日記"_s);
    EXPECT_EQ(read.at(7)[u"body"].toString(), u"#hashtag と @At_Tag、@仕事"_s);

    ASSERT_EQ(Import(OtherDiary(), "jrnl", file), 0) << Err().toStdString();
    EXPECT_EQ(Snapshot(OtherDiary()), diary);
}

// jrnl's own files: what jrnl 4.6 wrote comes back out as jrnl wrote it,
// but that the three entries of one minute keep their seconds.
TEST_F(PeersTest, JrnlsOwnJournalGoesBackOutAsJrnlWroteIt) {
    ASSERT_EQ(Import(Diary(), "jrnl", Peer(QStringLiteral("jrnl-4.6/journal.txt"))), 0);
    const QString file = Work() + QStringLiteral("/journal.txt");
    ASSERT_EQ(Export("jrnl", file), 0) << Err().toStdString();
    QString expected = QString::fromUtf8(ReadAll(Peer(QStringLiteral("jrnl-4.6/journal.txt"))));
    expected.replace(u"09:00:00 AM] Same"_s, u"09:00:01 AM] Same"_s);
    expected.replace(u"09:00:00 AM] 同じ分"_s, u"09:00:02 AM] 同じ分"_s);
    // CP932 holds U+301C as the full-width tilde.
    expected.replace(u'\u301C', u'\uFF5E');
    EXPECT_EQ(QString::fromUtf8(ReadAll(file)), expected);
}

// What jrnl's journal file cannot hold is said, and the rest comes back
// exactly: a body line jrnl would take for another entry's header gets a
// space before it, and a title ending in "*" is starred.
TEST_F(PeersTest, WhatJrnlsJournalCannotHoldIsSaid) {
    Files diary = EveryShape();
    diary[QStringLiteral("20240301090000.drf")] =
        Sjis(u"見出しに見える行\r\n[2024-03-01 10:00:00 AM] 会議\r\n[ToDo] 短い括弧\r\n"_s);
    diary[QStringLiteral("20240302090000.drf")] = Sjis(u"重要*\r\n本文\r\n"_s);
    diary[QStringLiteral("20240303000030.drf")] = Sjis(u"真夜中\r\n本文\r\n"_s);
    PutAll(diary);
    const QString file = Work() + QStringLiteral("/journal.txt");
    ASSERT_EQ(Export("jrnl", file), 0) << Err().toStdString();
    EXPECT_TRUE(Out().contains(
        u"本文に jrnl が次の日記の見出しと読む行があるため、その行の頭に空白を1つ足した日記: 1 件"
        u"（2024/03/01 09:00:00「見出しに見える行」）"_s))
        << Out().toStdString();
    EXPECT_TRUE(
        Out().contains(u"タイトルが「*」で終わるため、jrnl では星付きと読まれる日記: 1 件"_s))
        << Out().toStdString();
    EXPECT_TRUE(
        Out().contains(u"0時0分台の秒を jrnl が読まないため、jrnl では秒が 0 になる日記: "
                       u"1 件（2024/03/03 00:00:30「真夜中」）"_s))
        << Out().toStdString();
    // jrnl reads the first as one entry.
    const QJsonArray read = JrnlReads(file);
    ASSERT_EQ(read.size(), qsizetype(diary.size()));
    EXPECT_EQ(read.at(9)[u"body"].toString(), u"[2024-03-01 10:00:00 AM] 会議\n[ToDo] 短い括弧"_s);

    ASSERT_EQ(Import(OtherDiary(), "jrnl", file), 0) << Err().toStdString();
    Files back = Snapshot(OtherDiary());
    EXPECT_EQ(back[QStringLiteral("20240301090000.drf")],
              Sjis(u"見出しに見える行\r\n [2024-03-01 10:00:00 AM] 会議\r\n[ToDo] 短い括弧\r\n"_s));
    EXPECT_EQ(back[QStringLiteral("20240302090000.drf")], Sjis(u"★重要\r\n本文\r\n"_s));
    for (const char* changed : {"20240301090000.drf", "20240302090000.drf"}) {
        back.erase(QString::fromLatin1(changed));
        diary.erase(QString::fromLatin1(changed));
    }
    EXPECT_EQ(back, diary);
}

// The JSON is what `jrnl --format json` writes, laid out as Python writes
// it, with jrnl's tags and star; jrnl's own journal gives jrnl's own JSON.
TEST_F(PeersTest, JrnlJsonIsShapedAsJrnlWritesIt) {
    ASSERT_EQ(Import(Diary(), "jrnl", Peer(QStringLiteral("jrnl-4.6/journal.txt"))), 0);
    const QString file = Work() + QStringLiteral("/journal.json");
    ASSERT_EQ(Export("jrnl-json", file), 0) << Err().toStdString();
    const QString check = QStringLiteral(R"(
import json, sys
ours_text = open(sys.argv[1], encoding="utf-8").read()
ours, jrnls = json.loads(ours_text), json.load(open(sys.argv[2], encoding="utf-8"))
assert json.dumps(ours, indent=2) + "\n" == ours_text, "not laid out as json.dumps"
assert list(ours) == list(jrnls), list(ours)
assert ours["tags"] == jrnls["tags"], ours["tags"]
assert len(ours["entries"]) == len(jrnls["entries"])
for mine, theirs in zip(ours["entries"], jrnls["entries"]):
    assert list(mine) == list(theirs), list(mine)
    mine["tags"].sort(), theirs["tags"].sort()
    # CP932 holds U+301C as the full-width tilde.
    theirs["title"] = theirs["title"].replace("\u301c", "\uff5e")
    assert mine == theirs, (mine, theirs)
print("ok")
)");
    const Ran ran = RunProgram(
        QStringLiteral("python3"),
        {QStringLiteral("-c"), check, file, Peer(QStringLiteral("jrnl-4.6/export.json"))});
    EXPECT_TRUE(ran.ok) << ran.failure.toStdString();
    EXPECT_EQ(ran.out, "ok\n");
    EXPECT_TRUE(
        Out().contains(u"jrnl の JSON は時刻を分までしか持てないため、秒を落とした日記: 2 件"_s))
        << Out().toStdString();
}

// Out to jrnl's JSON and back: exact but for what it cannot hold (seconds,
// a title line alone), which the summary names.
TEST_F(PeersTest, JrnlJsonRoundTripKeepsAllButWhatItSays) {
    Files diary = EveryShape();
    diary[QStringLiteral("20240301214530.drf")] = Sjis(u"秒のある日記\r\n本文\r\n"_s);
    diary[QStringLiteral("20240302090000.drf")] = Sjis(u"題だけ\r\n"_s);
    PutAll(diary);
    const QString file = Work() + QStringLiteral("/journal.json");
    ASSERT_EQ(Export("jrnl-json", file), 0) << Err().toStdString();
    EXPECT_TRUE(
        Out().contains(u"秒を落とした日記: 3 件（2024/01/02 09:00:01「Same minute」、"
                       u"2024/01/02 09:00:02「三つ目、本文は空」、"
                       u"2024/03/01 21:45:30「秒のある日記」）"_s))
        << Out().toStdString();
    EXPECT_TRUE(Out().contains(u"タイトルの行だけの日記"_s)) << Out().toStdString();
    const QJsonObject json = QJsonDocument::fromJson(ReadAll(file)).object();
    EXPECT_EQ(json[u"tags"].toObject(),
              (QJsonObject{{u"@like_this"_s, 1}, {u"#hashtag"_s, 1}, {u"@at_tag"_s, 1}}));

    ASSERT_EQ(Import(OtherDiary(), "jrnl", file), 0) << Err().toStdString();
    Files back = Snapshot(OtherDiary());
    // The entries of one minute come back at their seconds all the same.
    EXPECT_EQ(back[QStringLiteral("20240301214500.drf")],
              diary[QStringLiteral("20240301214530.drf")]);
    EXPECT_EQ(back[QStringLiteral("20240302090000.drf")], Sjis(u"題だけ\r\n\r\n"_s));
    back.erase(QStringLiteral("20240301214500.drf"));
    back.erase(QStringLiteral("20240302090000.drf"));
    diary.erase(QStringLiteral("20240301214530.drf"));
    diary.erase(QStringLiteral("20240302090000.drf"));
    EXPECT_EQ(back, diary);
}

// This program's own JSON tells a file of its title line alone from one
// with an empty body, and comes back exactly.
TEST_F(PeersTest, OwnJsonRoundTripOfATitleLineAloneIsExact) {
    const Files diary = {
        {QStringLiteral("20240301090000.drf"), Sjis(u"本文なし\r\n"_s)},
        {QStringLiteral("20240302090000.drf"), Sjis(u"本文は空\r\n\r\n"_s)},
        {QStringLiteral("20240303090000.drf"), Sjis(u"空行で終わる\r\n本文\r\n\r\n"_s)},
    };
    PutAll(diary);
    const QString file = Work() + QStringLiteral("/diary.json");
    ASSERT_EQ(Export("json", file), 0) << Err().toStdString();
    ASSERT_EQ(Import(OtherDiary(), "jrnl", file), 0) << Err().toStdString();
    EXPECT_EQ(Snapshot(OtherDiary()), diary);
}

// Month files RedNotebook's own storage code writes: a day's text, its
// categories (also a day of categories alone, titled by its first), a
// first line of spaces (said), and a day of several timed entries.
TEST_F(PeersTest, MonthFilesRedNotebookWritesComeIn) {
    const QString data = dir_.filePath(QStringLiteral("rednotebook"));
    QDir().mkpath(data);
    const QByteArray months = R"({"2024-05": {
        "1": {"text": "朝\n本文\n\n  字下げ"},
        "2": {"text": "", "Work": {"meeting": null}, "仕事": {"会議": null, "報告書": null}},
        "3": {"text": "   \n先頭が空白"},
        "4": {"text": "=== 09:00:00 朝 ===\n一行目\n\n=== 21:30:15 夜 ===\n二行目", "Ideas": null}}})";
    const Ran wrote =
        RunProgram(QStringLiteral("python3"),
                   {Script("rednotebook_months.py"), QStringLiteral("write"), data}, months);
    ASSERT_TRUE(wrote.ok) << wrote.failure.toStdString();
    ASSERT_EQ(Import(Diary(), "rednotebook", data), 0) << Err().toStdString();
    const Files expected = {
        {QStringLiteral("20240501000000.drf"), Sjis(u"朝\r\n本文\r\n\r\n  字下げ\r\n"_s)},
        {QStringLiteral("20240502000000.drf"),
         Sjis(u"Work\r\nカテゴリー:\r\nWork: meeting\r\n仕事: 会議, 報告書\r\n"_s)},
        {QStringLiteral("20240503000000.drf"), Sjis(u"先頭が空白\r\n\r\n"_s)},
        {QStringLiteral("20240504090000.drf"), Sjis(u"朝\r\n一行目\r\n"_s)},
        {QStringLiteral("20240504213015.drf"),
         Sjis(u"夜\r\n二行目\r\n\r\nカテゴリー:\r\nIdeas\r\n"_s)},
    };
    EXPECT_EQ(Snapshot(Diary()), expected);
    EXPECT_TRUE(
        Out().contains(u"読み方を選んだ日記: 1 件\n  2024-05.txt の 3日: 1行目まで空白だけの"
                       u"行のため、その行を除き、2行目をタイトルにしました"_s))
        << Out().toStdString();
}

// The month files RedNotebook 2.29.3 wrote itself.
TEST_F(PeersTest, RedNotebooksOwnMonthFilesComeIn) {
    ASSERT_EQ(Import(Diary(), "rednotebook", Peer(QStringLiteral("rednotebook-2.29.3"))), 0)
        << Err().toStdString();
    const Files files = Snapshot(Diary());
    EXPECT_EQ(files.size(), 7U);
    EXPECT_EQ(files.at(QStringLiteral("20231104000000.drf")),
              Sjis(u"Work\r\nカテゴリー:\r\nWork: meeting\r\n仕事: 会議, 報告書\r\n"_s));
    EXPECT_EQ(files.at(QStringLiteral("20240301000000.drf")), Sjis(u"先頭行が空白だけ\r\n\r\n"_s));
    EXPECT_EQ(
        files.at(QStringLiteral("20240101000000.drf")),
        Sjis(
            u"元旦\r\n=== 見出し ===\r\n本文。\r\n    字下げ\r\n\r\nカテゴリー:\r\n家族: 初詣\r\n"_s));
    EXPECT_TRUE(Out().contains(u"2024-03.txt の 1日: 1行目まで空白だけの行"_s))
        << Out().toStdString();
}

// Out to RedNotebook's data folder: RedNotebook's own storage code reads
// each day, several entries after their timed headings; and back in, every
// entry file byte for byte.
TEST_F(PeersTest, RedNotebookRoundTripIsExactAndRedNotebookReadsEveryDay) {
    Files diary = EveryShape();
    // Characters a YAML reader takes only escaped.
    diary[QStringLiteral("20240301090000.drf")] =
        Sjis(u"制御文字\r\n\x01 と \x7F と 'single' と : colon # hash\r\n"_s);
    PutAll(diary);
    const QString data = Work() + QStringLiteral("/rednotebook");
    ASSERT_EQ(Export("rednotebook", data), 0) << Err().toStdString();
    EXPECT_TRUE(Out().endsWith(u"に RedNotebook の月のファイルを 4 個作りました。（10 件）\n"_s))
        << Out().toStdString();
    const QJsonObject read = RedNotebookReads(data);
    EXPECT_EQ(read.keys(), QStringList({u"1965-07"_s, u"2024-01"_s, u"2024-02"_s, u"2024-03"_s}));
    const QJsonObject january = read[u"2024-01"].toObject();
    EXPECT_EQ(january.keys(), QStringList({u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s}));
    EXPECT_EQ(january[u"2"][u"text"].toString(),
              u"=== 09:00:00 初詣に行った ===\n神社は混んでいた。 @like_this\n\n"
              u"=== 09:00:01 Same minute ===\nsecond entry.\n\n"
              u"=== 09:00:02 三つ目、本文は空 ===\n"_s);
    EXPECT_EQ(january[u"3"][u"text"].toString(),
              u"=== 18:30:00 複数行 ===\n\n一行目の前に空行。\n  字下げした行。\n\n最後\n"_s);
    EXPECT_EQ(january[u"5"][u"text"].toString(), u"=== 08:00:00 ===\n題のない日記の本文"_s);
    EXPECT_EQ(read[u"2024-03"][u"1"][u"text"].toString(),
              u"=== 09:00:00 制御文字 ===\n\x01 と \x7F と 'single' と : colon # hash"_s);

    ASSERT_EQ(Import(OtherDiary(), "rednotebook", data), 0) << Err().toStdString();
    EXPECT_EQ(Snapshot(OtherDiary()), diary);
}

// The export never replaces a month RedNotebook already holds, needs a
// folder, and says what the format cannot hold.
TEST_F(PeersTest, RedNotebookExportReplacesNothingAndSaysWhatItCannotHold) {
    PutAll({{QStringLiteral("20240301090000.drf"),
             Sjis(u"見出しのような行\r\n=== 10:00:00 会議 ===\r\n"_s)},
            {QStringLiteral("memo.drf"), Sjis(u"名前の違う日記\r\n"_s)}});
    const QString data = Work() + QStringLiteral("/rednotebook");
    QDir().mkpath(data);
    ASSERT_TRUE(cli_test::WriteAll(data + QStringLiteral("/2024-03.txt"), "1: {text: mine}\n"));
    EXPECT_EQ(Export("rednotebook", data), 1);
    EXPECT_TRUE(Err().contains(u"フォルダーに同じ月のファイルがあります（2024-03.txt）"_s))
        << Err().toStdString();
    EXPECT_EQ(ReadAll(data + QStringLiteral("/2024-03.txt")), "1: {text: mine}\n");
    EXPECT_EQ(RunOn(Diary(), {"export", "--format", "rednotebook"}), 2);
    EXPECT_TRUE(Err().contains(u"-o で書き出すフォルダー"_s)) << Err().toStdString();

    const QString fresh = Work() + QStringLiteral("/fresh");
    ASSERT_EQ(Export("rednotebook", fresh), 0) << Err().toStdString();
    EXPECT_TRUE(
        Out().contains(u"名前に日付と時刻がないため、書き出さなかった日記: 1 件（memo.drf）"_s))
        << Out().toStdString();
    EXPECT_TRUE(Out().contains(u"その行の頭に空白を1つ足した日記: 1 件"_s)) << Out().toStdString();
    EXPECT_EQ(RedNotebookReads(fresh)[u"2024-03"][u"1"][u"text"].toString(),
              u"=== 09:00:00 見出しのような行 ===\n === 10:00:00 会議 ==="_s);
}

}  // namespace
