/*
 * Checks the export of a diary folder to a single Shift_JIS HTML page, byte for byte. A test puts
 * raw entry files into its own temporary folder, takes the listing from a store on that folder,
 * and compares what BuildHtmlDiary returns, or what WriteHtmlDiary leaves on disk, with hand-built
 * bytes. The listing is passed in as an argument, so a test can also hand over an empty one or one
 * that names files that are gone. Cases that need resource limits, lost privileges, a full disk or
 * a kill run the export in a child process, and the parent then looks at the files left behind.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <limits>
#include <map>
#include <thread>

#include "diary/store/entry_store.h"
#include "diary/text/cp932.h"
#include "export/html_diary.h"
#include "tests/support/diary_test_support.h"

namespace {

using diary_test::kCannotRun;
using diary_test::RawNames;
using diary_test::ReadAll;
using diary_test::Sjis;
using diary_test::TempFolder;
using diary_test::WriteRaw;

// Must match the address in the fixture file exactly, or the replacement in Fixture finds nothing
// and a build with another address fails the page comparison.
constexpr char kFixtureAddress[] = "https://penlark.example.org/";
// The last two bytes are the CP932 form of the mark "■", and the entry's title follows them
// directly. Tests therefore append the title without a space.
const QByteArray kBlockStart =
    "<TABLE BORDER=0 CELLSPACING=0 WIDTH=80%><TR><TD BGCOLOR=#888888><FONT COLOR=#FFFFFF><B>"
    "\x81\xA1";

// The environment variable wins over the path compiled in, so a test binary can run against a
// source tree in another place. The caller checks for an empty result to notice a missing fixture.
QByteArray Fixture(const char* name) {
    const QByteArray root = qgetenv("PENLARK_SOURCE_DIR");
    const QString dir =
        root.isEmpty() ? QStringLiteral(PENLARK_TEST_SOURCE_DIR) : QString::fromLocal8Bit(root);
    QByteArray data = ReadAll(dir + QStringLiteral("/tests/html/fixtures/") + name);
    // The fixture holds the default address; a build may link elsewhere.
    data.replace(kFixtureAddress, HomePageAddress().toUtf8());
    return data;
}

// The name of the k-th entry of a diary that starts on 2003/01/01 08:00,
// one entry an hour, and the date its title bar shows.
QString HourlyName(int k) {
    // For k = 0 this gives 20030101080000.drf and for k = 16 it gives 20030102000000.drf. The
    // digits have fixed width, so a larger k also sorts later by name. 3600LL keeps the product in
    // 64 bits.
    return QDateTime(QDate(2003, 1, 1), QTime(8, 0))
               .addSecs(3600LL * k)
               .toString(QStringLiteral("yyyyMMddHHmmss")) +
           QStringLiteral(".drf");
}
QByteArray PageDateOf(const QString& name) {
    // Cuts by position and does not check for digits: 20030514210709.drf gives 2003/05/14.
    return (name.mid(0, 4) + u'/' + name.mid(4, 2) + u'/' + name.mid(6, 2)).toLatin1();
}

// The counter of /proc/<pid>/io that line starts with ("rchar: ",
// "wchar: "); -1 when it cannot be read.
qint64 IoCounter(pid_t pid, const QByteArray& counter) {
    // Looks for the line by its prefix and parses the rest, so "rchar: 1234" asked for with
    // "rchar: " gives 1234.
    const QByteArray io = ReadAll(QStringLiteral("/proc/%1/io").arg(pid));
    for (const QByteArray& line : io.split('\n')) {
        if (line.startsWith(counter)) {
            return line.mid(counter.size()).toLongLong();
        }
    }
    return -1;
}

// Gives each test a fresh temporary diary folder and a store that reads it. Entries mostly go in
// as raw bytes through PutEntry, so a test controls line ends and undecodable bytes that writing
// through the store might not let it choose.
class HtmlDiaryTest : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test body from running, so no test works on a folder that
    // could not be made.
    void SetUp() override { ASSERT_TRUE(folder_.Valid()); }

    // Writing to a name that exists replaces its content, which lets a test loop over several
    // contents for one entry. A failed assertion marks the test as failed but returns only from
    // this helper, not from the calling test.
    void PutEntry(const QString& name, const QByteArray& content) {
        ASSERT_TRUE(WriteRaw(folder_.File(name), content)) << name.toStdString();
    }

    // The entries block: everything after write 5 up to the footer.
    static QByteArray Block(const QByteArray& page) {
        // 11 is the length of "</H1><HR>\r\n": 5 + 4 + 2 bytes, so the slice begins at the first
        // block's <TABLE>.
        const qsizetype start = page.indexOf("</H1><HR>\r\n") + 11;
        // Searches from the end, so entry text that looks like the footer would not cut the slice
        // short. The CR LF before <HR> counts as part of the footer, and the slice ends with the
        // last block's <BR>.
        const qsizetype end = page.lastIndexOf("\r\n<HR>Made with");
        return page.mid(start, end - start);
    }

    // Must stay declared before store_: members are initialised in the order of declaration, and
    // store_ takes its path from this one.
    TempFolder folder_;
    EntryStore store_{folder_.Path()};
};

TEST_F(HtmlDiaryTest, OneEntryGivesTheNineLinePageByteForByte) {
    ASSERT_TRUE(store_
                    .WriteEntryAt(QDateTime(QDate(2003, 5, 14), QTime(21, 7, 9)),
                                  QStringLiteral("晴れ"), QStringLiteral("散歩した。"))
                    .ok);
    const QByteArray expected = Fixture("one_entry_page.html");
    ASSERT_FALSE(expected.isEmpty()) << "fixture not found";
    // A fixture whose line ends were converted, for example on checkout, stops here with a clear
    // count instead of failing later as a long byte mismatch.
    ASSERT_EQ(expected.count("\r\n"), 9);

    const QString out = folder_.File(QStringLiteral("mydiary.html"));
    const HtmlResult result =
        WriteHtmlDiary(store_, out, QStringLiteral("日記帳"), store_.ReadListing());
    EXPECT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.count, 1);
    EXPECT_EQ(ReadAll(out), expected);
    // The page built in memory and the page written to disk must be the same bytes. The listing is
    // read again after the export, so this also shows that the page lying in the diary folder is
    // not taken for an entry.
    EXPECT_EQ(BuildHtmlDiary(store_, QStringLiteral("日記帳"), store_.ReadListing()), expected);
}

TEST_F(HtmlDiaryTest, NewestEntryComesFirstWithNothingBetweenBlocks) {
    PutEntry(QStringLiteral("20030101080000.drf"), "first\r\nold body\r\n");
    PutEntry(QStringLiteral("20030102080000.drf"), "second\r\nnew body\r\n");
    const QByteArray block =
        Block(BuildHtmlDiary(store_, QStringLiteral("t"), store_.ReadListing()));
    // The CR LF that ends a body line stays inside the cell, before </TD>, and the next block
    // starts right after <BR>.
    EXPECT_EQ(block, kBlockStart +
                         "second</B> <FONT SIZE=2>(2003/01/02)</FONT></FONT></TD></TR>"
                         "<TR><TD>new body\r\n</TD></TR></TABLE><BR>" +
                         kBlockStart +
                         "first</B> <FONT SIZE=2>(2003/01/01)</FONT></FONT></TD></TR>"
                         "<TR><TD>old body\r\n</TD></TR></TABLE><BR>");
}

// The date is cut from the file name at 4, 2 and 2 characters, whatever these are, and a date in
// the entry's text plays no part. "abc.drf" gives "abc.", "dr" and "f". "x.drf" gives "x.dr", "f"
// and an empty last part, because the name ends there.
TEST_F(HtmlDiaryTest, DateComesFromTheNameAlone) {
    PutEntry(QStringLiteral("abc.drf"), "foreign\r\n2003/05/14 と書いてある\r\n");
    PutEntry(QStringLiteral("x.drf"), "");
    const QByteArray block =
        Block(BuildHtmlDiary(store_, QStringLiteral("t"), store_.ReadListing()));
    EXPECT_TRUE(block.contains("foreign</B> <FONT SIZE=2>(abc./dr/f)</FONT>")) << block.data();
    // An empty file: empty title, no body lines, the date slices of x.drf.
    EXPECT_TRUE(block.startsWith(kBlockStart + "</B> <FONT SIZE=2>(x.dr/f/)</FONT></FONT>"
                                               "</TD></TR><TR><TD></TD></TR></TABLE><BR>"))
        << block.data();
}

TEST_F(HtmlDiaryTest, TitleOnlyEntryHasAnEmptyBodyCell) {
    // A title with and without its line end must give the same block: the line end after the title
    // does not count as an empty body line. The second round overwrites the first round's file.
    for (const QByteArray& content : {QByteArray("only"), QByteArray("only\r\n")}) {
        PutEntry(QStringLiteral("20030101080000.drf"), content);
        const QByteArray block =
            Block(BuildHtmlDiary(store_, QStringLiteral("t"), store_.ReadListing()));
        EXPECT_TRUE(
            block.endsWith("only</B> <FONT SIZE=2>(2003/01/01)</FONT></FONT></TD></TR>"
                           "<TR><TD></TD></TR></TABLE><BR>"))
            << block.data();
    }
}

TEST_F(HtmlDiaryTest, TextsGoInUnescapedAndEntryBytesUnchanged) {
    // Body bytes CP932 cannot decode still pass through as they are; lone
    // line ends become CR LF.
    const QByteArray body = Sjis(QStringLiteral("本文")) + "<B>&amp;\x80\xFF\nline2\rline3";
    PutEntry(QStringLiteral("20030101080000.drf"), Sjis(QStringLiteral("題<B>&")) + "\r\n" + body);
    // The page title, unlike the entry bytes, has to be encoded. CP932 has no 😀, so it becomes the
    // decimal reference of U+1F600, which is &#128512;. The tags and the bare & in the same title
    // are left alone.
    const QByteArray page =
        BuildHtmlDiary(store_, QStringLiteral("<B>日記</B> & 😀"), store_.ReadListing());
    EXPECT_TRUE(
        page.startsWith("<HTML><HEAD><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; "
                        "charset=Shift_JIS\"><TITLE>\r\n<B>" +
                        Sjis(QStringLiteral("日記")) +
                        "</B> & &#128512;\r\n</TITLE></HEAD><BODY><CENTER><H1>\r\n<B>" +
                        Sjis(QStringLiteral("日記")) + "</B> & &#128512;\r\n</H1><HR>\r\n"))
        << page.data();
    EXPECT_TRUE(page.contains(Sjis(QStringLiteral("■題<B>&")) + "</B> <FONT SIZE=2>"));
    EXPECT_TRUE(page.contains("<TR><TD>" + Sjis(QStringLiteral("本文")) +
                              "<B>&amp;\x80\xFF\r\nline2\r\nline3\r\n</TD></TR>"));
}

TEST_F(HtmlDiaryTest, EmptyPageTitleGivesEmptyElements) {
    PutEntry(QStringLiteral("20030101080000.drf"), "t\r\n");
    const QByteArray page = BuildHtmlDiary(store_, QString(), store_.ReadListing());
    // The CR LF before and after the title text stays even when there is no text, which is why two
    // of them stand in a row in both elements.
    EXPECT_TRUE(
        page.startsWith("<HTML><HEAD><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; "
                        "charset=Shift_JIS\"><TITLE>\r\n\r\n</TITLE></HEAD><BODY><CENTER><H1>\r\n"
                        "\r\n</H1><HR>\r\n"));
}

TEST_F(HtmlDiaryTest, FooterLinksToTheHomePage) {
    PutEntry(QStringLiteral("20030101080000.drf"), "t\r\n");
    const QByteArray page = BuildHtmlDiary(store_, QString(), store_.ReadListing());
    EXPECT_FALSE(HomePageAddress().isEmpty());
    // Also fixes the seam between the last block and the footer, which Block relies on to find the
    // end of the entries. The address comes from the program, so the test holds for a build that
    // links elsewhere.
    EXPECT_TRUE(page.endsWith("</TD></TR></TABLE><BR>\r\n<HR>Made with <A HREF=\"" +
                              HomePageAddress().toUtf8() +
                              "\">Penlark</A>.\r\n</CENTER></BODY></HTML>\r\n"));
}

TEST_F(HtmlDiaryTest, SixHundredEntriesGiveSixHundredBlocks) {
    QDateTime when(QDate(2001, 1, 1), QTime(0, 0, 0));
    // One entry a day gives 600 distinct names in rising order, so the title "entry 599" belongs
    // to the newest one.
    for (int i = 0; i < 600; ++i, when = when.addDays(1)) {
        PutEntry(when.toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(".drf"),
                 "entry " + QByteArray::number(i) + "\r\nbody\r\n");
    }
    const QString out = folder_.File(QStringLiteral("page.html"));
    const HtmlResult result =
        WriteHtmlDiary(store_, out, QStringLiteral("t"), store_.ReadListing());
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.count, 600);
    const QByteArray page = ReadAll(out);
    EXPECT_EQ(page.count("<TABLE BORDER=0"), 600);
    EXPECT_EQ(page.count("</TABLE><BR>"), 600);
    // The closing tag is part of the search text, so "entry 1</B>" cannot match the block of entry
    // 10 or entry 100.
    EXPECT_LT(page.indexOf("entry 599</B>"), page.indexOf("entry 598</B>"));
    EXPECT_LT(page.indexOf("entry 1</B>"), page.indexOf("entry 0</B>"));
}

TEST_F(HtmlDiaryTest, EmptyListingWritesNothingAndKeepsAnExistingPage) {
    const QString out = folder_.File(QStringLiteral("mydiary.html"));
    ASSERT_TRUE(WriteRaw(out, "old page"));
    // The listing decides what is exported. An empty one is a success with count 0, so a caller
    // has to look at count as well as ok to know whether a page was written.
    const HtmlResult result = WriteHtmlDiary(store_, out, QStringLiteral("t"), QStringList());
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.count, 0);
    EXPECT_TRUE(result.error.isEmpty());
    EXPECT_EQ(ReadAll(out), QByteArray("old page"));

    const QString absent = folder_.File(QStringLiteral("absent.html"));
    EXPECT_EQ(WriteHtmlDiary(store_, absent, QStringLiteral("t"), QStringList()).count, 0);
    EXPECT_FALSE(QFileInfo::exists(absent));
    // Even a path that could not be written is not looked at.
    EXPECT_TRUE(WriteHtmlDiary(store_, QString(), QStringLiteral("t"), QStringList()).ok);
}

TEST_F(HtmlDiaryTest, RelativePathIsTakenInTheDiaryFolder) {
    PutEntry(QStringLiteral("20030101080000.drf"), "t\r\n");
    // The working directory belongs to the whole process. The export must resolve the path against
    // the store's folder without changing directory, as the comparison below shows.
    const QString cwd = QDir::currentPath();
    const HtmlResult result = WriteHtmlDiary(store_, QStringLiteral("mydiary.html"),
                                             QStringLiteral("t"), store_.ReadListing());
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.count, 1);
    EXPECT_TRUE(QFileInfo::exists(folder_.File(QStringLiteral("mydiary.html"))));
    EXPECT_EQ(QDir::currentPath(), cwd);
    // Guards the test itself: if the process ran inside the diary folder, both ways of resolving
    // the path would agree and the checks above would prove nothing.
    EXPECT_NE(QDir(cwd).absoluteFilePath(QStringLiteral("mydiary.html")),
              folder_.File(QStringLiteral("mydiary.html")));
}

TEST_F(HtmlDiaryTest, ExportingTwiceLeavesOnlyTheSecondPage) {
    PutEntry(QStringLiteral("20030101080000.drf"), "one\r\n");
    const QString out = folder_.File(QStringLiteral("mydiary.html"));
    ASSERT_TRUE(WriteHtmlDiary(store_, out, QStringLiteral("first"), store_.ReadListing()).ok);
    PutEntry(QStringLiteral("20030102080000.drf"), "two\r\n");
    ASSERT_TRUE(WriteHtmlDiary(store_, out, QStringLiteral("second"), store_.ReadListing()).ok);
    // Compares with a page built from both entries, so bytes left over from the first page, or a
    // second page added after it, would show up here.
    EXPECT_EQ(ReadAll(out), BuildHtmlDiary(store_, QStringLiteral("second"), store_.ReadListing()));
    // No temporary file stays beside the page.
    EXPECT_EQ(
        RawNames(folder_.Path()),
        (std::vector<std::string>{"20030101080000.drf", "20030102080000.drf", "mydiary.html"}));
}

TEST_F(HtmlDiaryTest, UnwritablePathsFailWithAReasonAndKeepTheOldPage) {
    // At least one entry is needed. With an empty listing the export returns success before it
    // looks at the path, and none of the cases below would fail.
    PutEntry(QStringLiteral("20030101080000.drf"), "t\r\n");
    folder_.MakeFolder(QStringLiteral("folder.html"));
    struct Case {
        QString path;
        QString reason;
    };
    // A name of spaces counts as no name, and so does a path that ends in a slash, because nothing
    // is left after the last one. In the case with x.html the parent exists but is an entry file,
    // so it is reported as a folder that cannot be found. The folder.html case comes as a full and
    // as a relative path.
    const Case cases[] = {
        {QString(), QStringLiteral("ファイル名が入力されていません")},
        {QStringLiteral("   "), QStringLiteral("ファイル名が入力されていません")},
        {folder_.File(QStringLiteral("no/such/folder/page.html")),
         QStringLiteral("保存先のフォルダーが見つかりません")},
        {folder_.File(QStringLiteral("folder.html")),
         QStringLiteral("同じ名前のフォルダーがあります")},
        {QStringLiteral("folder.html"), QStringLiteral("同じ名前のフォルダーがあります")},
        {folder_.File(QStringLiteral("20030101080000.drf/x.html")),
         QStringLiteral("保存先のフォルダーが見つかりません")},
        {folder_.File(QStringLiteral("new/")), QStringLiteral("ファイル名が入力されていません")},
    };
    for (const Case& c : cases) {
        const HtmlResult result =
            WriteHtmlDiary(store_, c.path, QStringLiteral("t"), store_.ReadListing());
        EXPECT_FALSE(result.ok) << c.path.toStdString();
        EXPECT_EQ(result.count, 0) << c.path.toStdString();
        EXPECT_TRUE(result.error.contains(c.reason))
            << c.path.toStdString() << ": " << result.error.toStdString();
    }
    // One of the paths used this entry's file as if it were a folder, so its content is checked
    // afterwards.
    EXPECT_EQ(ReadAll(folder_.File(QStringLiteral("20030101080000.drf"))), QByteArray("t\r\n"));
}

// The page never takes an entry's place, whichever way the path names it.
TEST_F(HtmlDiaryTest, AnEntryFileAtThePathIsNeverReplaced) {
    const QByteArray entry = "t\r\nbody\r\n";
    PutEntry(QStringLiteral("20030101080000.drf"), entry);
    // The upper-case ending matters: this file is an entry too, as the count of 2 at the end of
    // the test shows, and needs the same protection.
    PutEntry(QStringLiteral("foreign.DRF"), entry);
    const QString other = folder_.MakeFolder(QStringLiteral("elsewhere"));
    // The link lies outside the diary folder and has a harmless name, so only following it reveals
    // that the path leads to an entry.
    ASSERT_EQ(
        symlink(QFile::encodeName(folder_.File(QStringLiteral("20030101080000.drf"))).constData(),
                QFile::encodeName(other + QStringLiteral("/page.html")).constData()),
        0);
    // Reaches the entries by a relative path, a full path, a detour through "..", and the link.
    // Comparing path strings alone would not catch all of these.
    for (const QString& path :
         {QStringLiteral("20030101080000.drf"), folder_.File(QStringLiteral("20030101080000.drf")),
          QStringLiteral("elsewhere/../foreign.DRF"), other + QStringLiteral("/page.html")}) {
        const HtmlResult result =
            WriteHtmlDiary(store_, path, QStringLiteral("t"), store_.ReadListing());
        EXPECT_FALSE(result.ok) << path.toStdString();
        EXPECT_EQ(result.count, 0) << path.toStdString();
        EXPECT_TRUE(result.error.contains(QStringLiteral("同じ名前の日記があります")))
            << path.toStdString() << ": " << result.error.toStdString();
    }
    EXPECT_EQ(ReadAll(folder_.File(QStringLiteral("20030101080000.drf"))), entry);
    EXPECT_EQ(ReadAll(folder_.File(QStringLiteral("foreign.DRF"))), entry);
    // A page that merely ends in ".drf" outside the diary folder is written.
    const HtmlResult outside = WriteHtmlDiary(store_, other + QStringLiteral("/copy.drf"),
                                              QStringLiteral("t"), store_.ReadListing());
    EXPECT_TRUE(outside.ok) << outside.error.toStdString();
    EXPECT_EQ(outside.count, 2);
}

// In the diary folder a new page with an entry's name would be listed, and
// exported again, as an entry; however the path reaches the folder.
TEST_F(HtmlDiaryTest, ANewPageNeverTakesAnEntrysNameInTheDiaryFolder) {
    PutEntry(QStringLiteral("20030101080000.drf"), "t\r\nbody\r\n");
    const QString other = folder_.MakeFolder(QStringLiteral("elsewhere"));
    // A link to the diary folder itself, so other + "/diary/z.drf" is a new file in the diary
    // folder although its path names a different parent.
    ASSERT_EQ(symlink(QFile::encodeName(folder_.Path()).constData(),
                      QFile::encodeName(other + QStringLiteral("/diary")).constData()),
              0);
    // None of these files exists yet, so the refusal must come from the name and the real folder.
    // The mixed-case endings show that the case of the letters does not matter.
    for (const QString& path :
         {QStringLiteral("page.drf"), QStringLiteral("PAGE.DRF"),
          folder_.File(QStringLiteral("x.Drf")), QStringLiteral("elsewhere/../y.drf"),
          other + QStringLiteral("/diary/z.drf")}) {
        const HtmlResult result =
            WriteHtmlDiary(store_, path, QStringLiteral("t"), store_.ReadListing());
        EXPECT_FALSE(result.ok) << path.toStdString();
        EXPECT_EQ(result.count, 0) << path.toStdString();
        EXPECT_TRUE(result.error.contains(QStringLiteral("「.drf」で終わる名前")))
            << path.toStdString() << ": " << result.error.toStdString();
    }
    // Checks the reason for the rule directly: after the refused exports the listing still holds
    // the one real entry, and neither folder has gained a file.
    EXPECT_EQ(store_.ReadListing(), QStringList{QStringLiteral("20030101080000.drf")});
    EXPECT_EQ(RawNames(folder_.Path()),
              (std::vector<std::string>{"20030101080000.drf", "elsewhere"}));
    EXPECT_EQ(RawNames(other), std::vector<std::string>{"diary"});
}

// The page's folder is often a public web folder: an export killed half-way
// leaves the old page there and nothing else.
TEST_F(HtmlDiaryTest, AKilledExportLeavesOnlyTheOldPage) {
    // The body alone is 65536 bytes, sixteen times the file size limit set below, so the page
    // cannot be finished within the limit.
    PutEntry(QStringLiteral("20030101080000.drf"), "t\r\n" + QByteArray(64 * 1024, 'b'));
    const QString www = folder_.MakeFolder(QStringLiteral("www"));
    const QString out = www + QStringLiteral("/mydiary.html");
    ASSERT_TRUE(WriteRaw(out, "old page"));
    const QStringList listing = store_.ReadListing();
    const int rc = diary_test::RunInChild([&] {
        // Going past the file size limit ends the process as a kill would,
        // in the middle of writing the page.
        const rlimit noCore{0, 0};
        // SIGXFSZ dumps core by default, and a limit of 0 keeps a core file from being left
        // behind.
        setrlimit(RLIMIT_CORE, &noCore);
        // Restores the default action, which ends the process. If the signal were ignored, the
        // write would fail with EFBIG instead, and the export could tidy up and return, which is
        // not the case under test.
        signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{4096, 4096};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            return kCannotRun;
        }
        WriteHtmlDiary(store_, out, QStringLiteral("t"), listing);
        return 0;
    });
    ASSERT_NE(rc, kCannotRun);
    // A child that got through the export would return 0, so anything but -1 means the limit did
    // not stop it.
    ASSERT_EQ(rc, -1) << "the export was not cut short";
    EXPECT_EQ(ReadAll(out), QByteArray("old page"));
    EXPECT_EQ(RawNames(www), std::vector<std::string>{"mydiary.html"});
}

// Run as root, a rename over a device would replace the device itself.
TEST_F(HtmlDiaryTest, SpecialFilesAtThePathAreNeverReplaced) {
    PutEntry(QStringLiteral("20030101080000.drf"), "t\r\n");
    const QByteArray fifo = QFile::encodeName(folder_.File(QStringLiteral("fifo.html")));
    // Opening a FIFO for writing normally waits for a reader. There is none here, so an export
    // that opened the path before checking its type would hang.
    ASSERT_EQ(mkfifo(fifo.constData(), 0644), 0);
    const QByteArray link = QFile::encodeName(folder_.File(QStringLiteral("null.html")));
    ASSERT_EQ(symlink("/dev/null", link.constData()), 0);

    for (const char* name : {"fifo.html", "null.html"}) {
        const HtmlResult result = WriteHtmlDiary(store_, QString::fromLatin1(name),
                                                 QStringLiteral("t"), store_.ReadListing());
        EXPECT_FALSE(result.ok) << name;
        EXPECT_TRUE(result.error.contains(QStringLiteral("特殊なファイル")))
            << name << ": " << result.error.toStdString();
    }
    // lstat looks at the path itself and stat follows links. Both are needed: the FIFO and the
    // link must still be there in their own right, and the device behind the link must still be a
    // character device.
    struct stat st {};
    ASSERT_EQ(lstat(fifo.constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    ASSERT_EQ(lstat(link.constData(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(HtmlDiaryTest, NoWriteAccessFailsAndKeepsTheOldPage) {
    PutEntry(QStringLiteral("20030101080000.drf"), "t\r\n");
    const QString locked = folder_.MakeFolder(QStringLiteral("locked"));
    const QString oldPage = locked + QStringLiteral("/mydiary.html");
    ASSERT_TRUE(WriteRaw(oldPage, "old page"));
    chmod(QFile::encodeName(oldPage).constData(), 0644);
    // Mode 0555 lets the folder be entered and listed but takes no new, renamed or removed files.
    // The old page in it keeps mode 0644, so here the folder is what stands in the way.
    chmod(QFile::encodeName(locked).constData(), 0555);
    const QString readOnlyPage = folder_.File(QStringLiteral("readonly.html"));
    ASSERT_TRUE(WriteRaw(readOnlyPage, "read-only page"));
    // A rename needs write access to the folder, not to the file it replaces, so it could put a
    // new page over this read-only one. The export has to respect the file's own mode.
    chmod(QFile::encodeName(readOnlyPage).constData(), 0444);

    const QStringList listing = store_.ReadListing();
    // Root passes over permission bits, so the exports must run without privileges. The checks
    // inside report through the child's result, which the parent compares with 0 below.
    const int rc = diary_test::RunUnprivileged([&] {
        for (const QString& path : {oldPage, locked + QStringLiteral("/new.html"), readOnlyPage}) {
            const HtmlResult result = WriteHtmlDiary(store_, path, QStringLiteral("t"), listing);
            CHILD_CHECK(!result.ok);
            CHILD_CHECK(result.count == 0);
            CHILD_CHECK(result.error.contains(QStringLiteral("書き込む権限がありません")));
        }
        return 0;
    });
    ASSERT_NE(rc, kCannotRun);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(ReadAll(oldPage), QByteArray("old page"));
    EXPECT_EQ(ReadAll(readOnlyPage), QByteArray("read-only page"));
    EXPECT_EQ(RawNames(locked), std::vector<std::string>{"mydiary.html"});
    // Gives write access back, since without it the page inside could not be removed when the
    // folder is cleared away.
    chmod(QFile::encodeName(locked).constData(), 0755);
}

TEST_F(HtmlDiaryTest, FullDiskFailsAndKeepsTheOldPage) {
    QByteArray body;
    // Each line is 46 bytes, so the body comes to 92000 bytes, far more than is free once the disk
    // has been filled.
    for (int i = 0; i < 2000; ++i) {
        body += "a line of the body that makes the page large\r\n";
    }
    PutEntry(QStringLiteral("20030101080000.drf"), "t\r\n" + body);
    const QString small = folder_.MakeFolder(QStringLiteral("small"));
    const QStringList listing = store_.ReadListing();
    const int rc = diary_test::RunOnFullDisk(small, [&] {
        // An old page that was written before the disk filled up.
        const QString out = small + QStringLiteral("/mydiary.html");
        // Removing the filler makes room for the old page. The disk is then filled again, so that
        // the page exists before space runs out.
        CHILD_CHECK(unlink(QFile::encodeName(small + "/filler").constData()) == 0);
        CHILD_CHECK(WriteRaw(out, "old page"));
        const QByteArray filler = QFile::encodeName(small + "/filler");
        const int fd = open(filler.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        CHILD_CHECK(fd >= 0);
        char one = 'x';
        // Writing single bytes uses up the last block to its end, where a larger write could fail
        // with a little space left. The loop ends when write no longer reports a byte written.
        while (write(fd, &one, 1) > 0) {
        }
        close(fd);

        const HtmlResult result = WriteHtmlDiary(store_, out, QStringLiteral("t"), listing);
        CHILD_CHECK(!result.ok);
        CHILD_CHECK(result.error.contains(QStringLiteral("ディスクの空き容量が足りません")));
        CHILD_CHECK(ReadAll(out) == QByteArray("old page"));
        // Only the filler and the old page may remain: a half-written temporary file would also
        // keep hold of the space that has run out.
        CHILD_CHECK((RawNames(small) == std::vector<std::string>{"filler", "mydiary.html"}));
        return 0;
    });
    // Mounting needs rights that many test machines do not give, so this is a skip and not a
    // failure.
    if (rc == kCannotRun) {
        GTEST_SKIP() << "mounting a small file system is not allowed here";
    }
    EXPECT_EQ(rc, 0);
}

// A sparse file on tmpfs can report the largest signed 64-bit size.
TEST(HtmlDiaryLargestFile, IsExportedUpToTheReadBound) {
    // Needs a folder on tmpfs, so this test stands apart from the fixture, whose folder may lie on
    // another file system.
    QTemporaryDir tmpfs(QStringLiteral("/dev/shm/penlark-XXXXXX"));
    if (!tmpfs.isValid()) {
        GTEST_SKIP() << "no tmpfs at /dev/shm";
    }
    const QByteArray path = QFile::encodeName(tmpfs.filePath(QStringLiteral("20030101080000.drf")));
    ASSERT_TRUE(WriteRaw(path, "title\r\nbody\r\n"));
    // Extends the file without storing anything: the added part reads as zero bytes. At this size,
    // adding even 1 to the reported size would overflow a signed 64-bit number, so the size cannot
    // be used unchecked for a buffer.
    if (truncate(path.constData(), std::numeric_limits<off_t>::max()) != 0) {
        GTEST_SKIP() << "/dev/shm takes no file of the largest size";
    }
    const EntryStore store(tmpfs.path());
    const QByteArray page = BuildHtmlDiary(store, QStringLiteral("t"), store.ReadListing());
    EXPECT_TRUE(page.contains(kBlockStart + "title</B>"));
    EXPECT_TRUE(page.contains("<TR><TD>body\r\n"));
    // The page must stay near the read limit whatever size the file reports. The 1024 bytes leave
    // room for the markup around the one entry.
    EXPECT_LT(page.size(), kEntryReadLimit + 1024);
}

TEST_F(HtmlDiaryTest, UnreadableOrVanishedEntriesStillGetTheirBlock) {
    PutEntry(QStringLiteral("20030101080000.drf"), "there\r\n");
    QStringList listing = store_.ReadListing();
    listing.append(QStringLiteral("20030102080000.drf"));  // listed, then deleted
    // The missing entry was appended last, so it is the newest and its block comes first. It looks
    // like the block of an empty file, and the readable entry follows it whole.
    const QByteArray block = Block(BuildHtmlDiary(store_, QStringLiteral("t"), listing));
    EXPECT_TRUE(block.startsWith(kBlockStart +
                                 "</B> <FONT SIZE=2>(2003/01/02)</FONT></FONT>"
                                 "</TD></TR><TR><TD></TD></TR></TABLE><BR>" +
                                 kBlockStart + "there</B>"))
        << block.data();
}

// However the reads are shared out, the blocks come in the listing's order,
// newest first: entries of very different sizes finish out of turn, and a
// run of one entry gives more pieces than one writev takes.
TEST_F(HtmlDiaryTest, EveryWayOfSharingTheReadsGivesThePageInTheListingsOrder) {
    constexpr int kEntries = 1200;
    // 16 bytes of text and a CR LF make 18 bytes, so the 8000 repeats below add 144000 bytes to
    // each large entry, against a few bytes for the others.
    const QByteArray longLine = Sjis(QStringLiteral("長い一日だった。")) + "\r\n";
    for (int k = 0; k < kEntries; ++k) {
        // Every 50th entry is large; every third has lone LF line ends.
        const QByteArray end = k % 3 == 1 ? "\n" : "\r\n";
        // Entry 100 is both large and one with lone LF, so it mixes line ends: LF after its first
        // two lines and CR LF after the repeated ones.
        QByteArray content = "entry " + QByteArray::number(k) + end + "body" + end;
        if (k % 50 == 0) {
            content += longLine.repeated(8000);
        }
        PutEntry(HourlyName(k), content);
    }
    const QStringList listing = store_.ReadListing();
    ASSERT_EQ(listing.size(), kEntries);
    // One thread with a single run over all entries is the reference that the other ways are
    // compared with. It is checked on its own first, since comparing pages with each other would
    // not show a mistake they share.
    const QByteArray serial =
        BuildHtmlDiary(store_, QStringLiteral("t"), listing, {.threads = 1, .runSize = kEntries});

    // The serial page holds every entry once, newest first.
    qsizetype at = 0;
    for (int k = kEntries - 1; k >= 0; --k) {
        const QByteArray title = kBlockStart + "entry " + QByteArray::number(k) + "</B>";
        // The search starts behind the title found before, so a block out of order is not found
        // and gives -1, which is below at. Together with the block count after the loop this rules
        // out duplicates as well.
        const qsizetype found = serial.indexOf(title, at);
        ASSERT_GE(found, at) << "entry " << k << " missing or out of order";
        at = found + title.size();
    }
    EXPECT_EQ(serial.count(kBlockStart), kEntries);

    // With 1200 entries, runs of 1 give 1200 runs, and runs of 7 give 172 with 3 entries in the
    // last. Runs of 64 give 19 with 48 in the last, and the fourth way has two threads for one
    // run. The empty braces take the default options.
    const HtmlReadOptions ways[] = {{.threads = 8, .runSize = 1},
                                    {.threads = 3, .runSize = 7},
                                    {.threads = 16, .runSize = 64},
                                    {.threads = 2, .runSize = kEntries},
                                    {}};
    const QString out = folder_.File(QStringLiteral("mydiary.html"));
    for (const HtmlReadOptions& way : ways) {
        const std::string what =
            std::to_string(way.threads) + " threads, runs of " + std::to_string(way.runSize);
        EXPECT_EQ(BuildHtmlDiary(store_, QStringLiteral("t"), listing, way), serial) << what;
        const HtmlResult result = WriteHtmlDiary(store_, out, QStringLiteral("t"), listing, way);
        ASSERT_TRUE(result.ok) << what << ": " << result.error.toStdString();
        EXPECT_EQ(result.count, kEntries) << what;
        EXPECT_EQ(ReadAll(out), serial) << what;
    }
}

// A file that cannot be read (no permission, a FIFO, a folder, gone since
// the listing) gives an empty block with its date, in its own place, as a
// read one at a time gives it; the entries around it are whole.
TEST_F(HtmlDiaryTest, UnreadableEntriesGetAnEmptyBlockInTheirPlaceWhateverTheThreads) {
    constexpr int kEntries = 200;
    // The places are chosen for their neighbours: 37 and 38, and 120 and 121, lie side by side,
    // also within one run of 5, and 199 is the newest entry, so it gives the first block of the
    // page.
    const std::map<int, const char*> unreadable = {{37, "no permission"},
                                                   {38, "FIFO"},
                                                   {120, "folder"},
                                                   {121, "gone"},
                                                   {199, "no permission"}};
    QStringList listing;
    QByteArray expected;
    for (int k = kEntries - 1; k >= 0; --k) {
        const QString name = HourlyName(k);
        // The loop runs from the newest entry to the oldest. Prepending leaves the listing oldest
        // first, as the store gives it, while the expected blocks are appended in page order,
        // newest first.
        listing.prepend(name);
        const QByteArray path = QFile::encodeName(folder_.File(name));
        const auto odd = unreadable.find(k);
        const QByteArray kind = odd == unreadable.end() ? QByteArray() : QByteArray(odd->second);
        // A file without permission still gets real content, so a read that succeeds by mistake
        // changes the page. For "gone" nothing is created at all and only the name stays in the
        // listing.
        if (kind.isEmpty() || kind == "no permission") {
            PutEntry(name, "entry " + QByteArray::number(k) + "\r\nbody " + QByteArray::number(k) +
                               "\r\n");
        }
        if (kind == "no permission") {
            ASSERT_EQ(chmod(path.constData(), 0), 0);
        } else if (kind == "FIFO") {
            // Opening a FIFO for reading normally waits for a writer, so a reader thread that did
            // not guard against this would never finish.
            ASSERT_EQ(mkfifo(path.constData(), 0644), 0);
        } else if (kind == "folder") {
            folder_.MakeFolder(name);
        }
        const QByteArray date = PageDateOf(name);
        expected += kind.isEmpty()
                        ? kBlockStart + "entry " + QByteArray::number(k) + "</B> <FONT SIZE=2>(" +
                              date + ")</FONT></FONT></TD></TR><TR><TD>body " +
                              QByteArray::number(k) + "\r\n</TD></TR></TABLE><BR>"
                        : kBlockStart + "</B> <FONT SIZE=2>(" + date +
                              ")</FONT></FONT></TD></TR><TR><TD></TD></TR></TABLE><BR>";
    }
    // Unprivileged, so that the permission bits apply.
    const int rc = diary_test::RunUnprivileged([&] {
        for (const HtmlReadOptions& way :
             {HtmlReadOptions{.threads = 8, .runSize = 1},
              HtmlReadOptions{.threads = 3, .runSize = 5}, HtmlReadOptions{}}) {
            const QByteArray page = BuildHtmlDiary(store_, QStringLiteral("t"), listing, way);
            // The child prints the options that failed and returns 1, since a gtest expectation
            // failing in the child would not be counted in the parent.
            if (Block(page) != expected) {
                std::fprintf(stderr, "%d threads, runs of %lld: the blocks differ\n", way.threads,
                             static_cast<long long>(way.runSize));
                return 1;
            }
        }
        return 0;
    });
    ASSERT_NE(rc, kCannotRun);
    EXPECT_EQ(rc, 0);
}

// The entries are read on helper threads before anything is written: a
// kill while they read, while the page is written or while it reaches the
// disk leaves the old page (or none) or the whole new one, and nothing else
// in the page's folder.
TEST_F(HtmlDiaryTest, AnExportKilledWhileReadingOrWritingLeavesTheOldPageOrTheNewOne) {
    constexpr int kEntries = 600;
    // 22 bytes repeated 1500 times make 33000 bytes an entry and about 19.8 MB for the 600, enough
    // for the export to run long enough to be caught at a chosen point.
    const QByteArray body = Sjis(QStringLiteral("川沿いを長く歩いた。\r\n")).repeated(1500);
    qint64 entryBytes = 0;
    for (int k = 0; k < kEntries; ++k) {
        const QByteArray content = "entry " + QByteArray::number(k) + "\r\n" + body;
        PutEntry(HourlyName(k), content);
        entryBytes += content.size();
    }
    const QStringList listing = store_.ReadListing();
    // Built before any export is started, with the same title and listing as the child uses, so a
    // finished page must equal it exactly.
    const QByteArray whole = BuildHtmlDiary(store_, QStringLiteral("t"), listing);
    const QString www = folder_.MakeFolder(QStringLiteral("www"));
    const QString out = www + QStringLiteral("/mydiary.html");
    const QByteArray old = "the page of yesterday";

    // When the kill comes: once the export has read or written a part of
    // its bytes (a counter of /proc/<pid>/io), or the moment the file at
    // the page's path is seen to change.
    struct Moment {
        const char* counter;  // nullptr: the page's path changed
        double part;
    };
    // These counters include bytes served from the page cache, so they rise even though the
    // entries were written only a moment ago. A part of 0.05 for rchar means about 1 MB of the
    // 19.8 MB read.
    const Moment moments[] = {
        {"rchar: ", 0.05}, {"rchar: ", 0.4}, {"rchar: ", 0.8}, {"wchar: ", 0.5}, {nullptr, 0}};
    // An inode number reveals a page put in place by a rename, and size and modification time
    // reveal one written in place. A missing page gives an empty string, so its first appearance
    // counts as a change too.
    auto stateOf = [&out] {
        struct stat st {};
        const bool there = stat(QFile::encodeName(out).constData(), &st) == 0;
        return there ? std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
                           std::to_string(st.st_mtim.tv_nsec)
                     : std::string();
    };
    int rounds = 0;
    int killedMidway = 0;
    for (const bool hadPage : {true, false}) {
        for (const Moment& moment : moments) {
            ++rounds;
            // Each round starts from the same state, whatever page the round before left behind.
            QFile::remove(out);
            if (hadPage) {
                ASSERT_TRUE(WriteRaw(out, old));
            }
            const std::string before = stateOf();
            // Empties the stdio buffers, so that the child does not start with a copy of output
            // that is still waiting to be written.
            std::fflush(nullptr);
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                // The child must not return into the test, where it would carry on as a second
                // test process. _exit also skips the exit handlers and destructors that belong to
                // the parent.
                _exit(WriteHtmlDiary(store_, out, QStringLiteral("t"), listing).ok ? 0 : 1);
            }
            // Progress in reading is measured against the bytes of all entries and progress in
            // writing against the size of the finished page.
            const qint64 total =
                moment.counter && moment.counter[0] == 'r' ? entryBytes : whole.size();
            const auto goal = qint64(moment.part * double(total));
            int status = 0;
            bool running = true;
            for (;;) {
                // WNOHANG makes this return 0 at once while the child runs. When it returns the
                // pid, the child has been reaped, so running is cleared and no signal is sent to a
                // pid that may be in use again.
                if (waitpid(pid, &status, WNOHANG) == pid) {
                    running = false;
                    break;
                }
                if (!moment.counter) {
                    // No pause here: a page written in place would be cut
                    // the moment it is seen.
                    if (stateOf() != before) {
                        break;
                    }
                    continue;
                }
                const qint64 done = IoCounter(pid, moment.counter);
                if (done < 0 && waitpid(pid, &status, WNOHANG) == 0) {
                    kill(pid, SIGKILL);
                    waitpid(pid, &status, 0);
                    GTEST_SKIP() << "/proc/<pid>/io cannot be read here";
                }
                if (done >= goal) {
                    break;
                }
                // The pause is short compared with the export, so the kill falls close to the
                // chosen part without the loop keeping a processor busy.
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
            if (running) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                // The child can still finish between the last look and the kill. It then counts as
                // a normal exit, and only a child really ended by a signal is added.
                killedMidway += WIFSIGNALED(status) ? 1 : 0;
            } else {
                // An export that ended before its moment came must have succeeded, otherwise the
                // round would prove nothing about kills.
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            }
            const std::string what =
                std::string(hadPage ? "over a page, " : "no page, ") +
                (moment.counter ? moment.counter + std::to_string(moment.part) : "page changed");
            const QByteArray now = ReadAll(out);
            if (hadPage) {
                // With a page there before, the file must exist at every moment: a missing or
                // partly written page matches neither value.
                EXPECT_TRUE(now == old || now == whole) << what << ": " << now.size() << " bytes";
                EXPECT_EQ(RawNames(www), std::vector<std::string>{"mydiary.html"}) << what;
            } else {
                // Without an earlier page, having none is a valid result, but a page that exists
                // must be complete. At most one name in the folder leaves no room for a temporary
                // file beside it.
                EXPECT_TRUE(!QFileInfo::exists(out) || now == whole) << what;
                EXPECT_LE(RawNames(www).size(), 1U) << what;
            }
        }
    }
    // The kills must really have cut exports short.
    EXPECT_GE(killedMidway, rounds / 2);
}

}  // namespace
