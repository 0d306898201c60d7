// Where the commands stop: the one size limit of an entry, dates that are
// none and ranges that run backwards, and arguments whose bytes are not
// text in the locale's encoding (file names among them).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QFileInfo>

#include "cli/terminal.h"
#include "diary/store/new_entry.h"
#include "tests/cli/cli_test_support.h"
#include "tests/support/case_names.h"

namespace {

using cli_test::CliTest;
using cli_test::Sjis;

const QString kReplacement(QChar::ReplacementCharacter);

// The names in a folder as the file system holds them (Qt's own listing
// cannot give names that are not UTF-8).
std::vector<QByteArray> RawNames(const QByteArray& folder) {
    std::vector<QByteArray> names;
    DIR* dir = opendir(folder.constData());
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    closedir(dir);
    return names;
}

// Removes what the folder holds, one level of folders deep, by the bytes
// of the names (QTemporaryDir cannot).
void RemoveRaw(const QByteArray& folder) {
    for (const QByteArray& name : RawNames(folder)) {
        const QByteArray path = folder + '/' + name;
        for (const QByteArray& inner : RawNames(path)) {
            unlink((path + '/' + inner).constData());
        }
        if (unlink(path.constData()) != 0) {
            rmdir(path.constData());
        }
    }
}

class LimitsTest : public CliTest {
  protected:
    // An entry of the title, then zero bytes up to size in all (a sparse
    // file: the disk holds only the title).
    void PutSized(const QString& name, const QString& title, qint64 size) {
        QFile file(DiaryFile(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(Sjis(title + QStringLiteral("\r\n"))), Sjis(title).size() + 2);
        ASSERT_TRUE(file.resize(size));
    }
    static std::vector<QByteArray> Bytes(std::initializer_list<QByteArray> args) {
        return std::vector<QByteArray>(args);
    }
    static std::vector<QByteArray> Of(const std::vector<const char*>& args) {
        return std::vector<QByteArray>(args.begin(), args.end());
    }
};

// --- The size limit --------------------------------------------------------

constexpr const char* kHugeName = "20030514210709.drf";

struct TooLargeCase {
    const char* name;
    std::vector<const char*> args;
    const char* refusal;  // what the message says cannot be done
};

void PrintTo(const TooLargeCase& c, std::ostream* os) {
    *os << c.name;
}

class TooLargeTest : public LimitsTest, public ::testing::WithParamInterface<TooLargeCase> {};

// An entry one byte over the limit is never given in part: the command names
// it (title, date, file name) and fails; at the limit itself it is whole.
TEST_P(TooLargeTest, NamesTheEntryAndGivesNoPartOfIt) {
    PutEntry(QStringLiteral("20030101000000.drf"), QStringLiteral("小さい\r\nneedle\r\n"));
    PutSized(QString::fromLatin1(kHugeName), QStringLiteral("大きい"), kEntrySizeLimit + 1);
    ASSERT_EQ(Run(Of(GetParam().args)), 1) << Out().toStdString();
    EXPECT_TRUE(
        Err().contains(QStringLiteral("「大きい」(2003/05/14 21:07、20030514210709.drf) は") +
                       QString::fromUtf8(GetParam().refusal)))
        << Err().toStdString();
    EXPECT_TRUE(Err().contains(EntryTooLargeReason(kEntrySizeLimit + 1))) << Err().toStdString();
    EXPECT_FALSE(io_.out.contains('\0')) << "part of the large entry was given";
    EXPECT_FALSE(QFile::exists(Work() + QStringLiteral("/out")));

    // At the limit the same command reads it whole.
    PutSized(QString::fromLatin1(kHugeName), QStringLiteral("大きい"), kEntrySizeLimit);
    EXPECT_EQ(Run(Of(GetParam().args)), 0) << Err().toStdString();
    EXPECT_FALSE(Err().contains(QStringLiteral("大きすぎます"))) << Err().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Commands, TooLargeTest,
    ::testing::Values(TooLargeCase{"Show", {"show", kHugeName}, "表示できません"},
                      TooLargeCase{"ShowByDate", {"show", "2003-05-14"}, "表示できません"},
                      TooLargeCase{"SearchText", {"search", "needle"}, "検索できません"},
                      TooLargeCase{"ExportHtml", {"export"}, "書き出せません"},
                      TooLargeCase{"ExportText", {"export", "--format", "text"}, "書き出せません"},
                      TooLargeCase{"ExportJsonToFile",
                                   {"export", "--format", "json", "-o", "out"},
                                   "書き出せません"},
                      TooLargeCase{"ExportHtmlToFile", {"export", "-o", "out"}, "書き出せません"}),
    CaseName());

TEST_F(LimitsTest, SearchGivesWhatItFoundThenNamesWhatItCouldNotLookThrough) {
    PutEntry(QStringLiteral("20030101000000.drf"), QStringLiteral("小さい\r\nneedle\r\n"));
    PutSized(QString::fromLatin1(kHugeName), QStringLiteral("大きい"), kEntrySizeLimit + 1);
    ASSERT_EQ(Run({"search", "needle"}), 1);
    EXPECT_EQ(Out(), QStringLiteral("2003/01/01 00:00  小さい\n"));
    EXPECT_TRUE(Err().contains(QStringLiteral("20030514210709.drf) は検索できません")));
    // Its date alone makes it a match, and so does the text in the part
    // that was read: either way it is found, and nothing is missed.
    ASSERT_EQ(Run({"search", "2003/05"}), 0) << Err().toStdString();
    EXPECT_EQ(Out(), QStringLiteral("2003/05/14 21:07  大きい\n"));
    EXPECT_TRUE(io_.err.isEmpty()) << Err().toStdString();
    ASSERT_EQ(Run({"search", "大きい"}), 0) << Err().toStdString();
    EXPECT_EQ(Out(), QStringLiteral("2003/05/14 21:07  大きい\n"));
    EXPECT_TRUE(io_.err.isEmpty()) << Err().toStdString();
}

TEST_F(LimitsTest, ManyTooLargeEntriesAreCountedPastTheTenth) {
    for (int i = 0; i < 12; ++i) {
        PutSized(QStringLiteral("200305%1000000.drf").arg(i + 10), QStringLiteral("t%1").arg(i),
                 kEntrySizeLimit + 1);
    }
    ASSERT_EQ(Run({"export", "--format", "text"}), 1);
    EXPECT_EQ(Err().count(QStringLiteral("は書き出せません")), 10);
    EXPECT_TRUE(Err().contains(QStringLiteral("ほかに 2 件の日記が大きすぎます")));
    EXPECT_TRUE(Err().contains(QStringLiteral("何も書き出していません")));
    EXPECT_TRUE(io_.out.isEmpty());
}

// new holds to the limit as the new entry window does: the file it would
// write, in CP932 with CR LF, is measured.
TEST_F(LimitsTest, NewWritesNoEntryOverTheLimit) {
    // "無題" CR LF body CR LF: 4 + 2 + n + 2 bytes.
    const qsizetype fits = kEntrySizeLimit - 8;
    io_.input = QByteArray(fits, 'a');
    ASSERT_EQ(Run({"new"}), 0) << Err().left(300).toStdString();
    ASSERT_EQ(EntryNames().size(), 1);
    EXPECT_EQ(QFileInfo(DiaryFile(EntryNames()[0])).size(), kEntrySizeLimit);
    QFile::remove(DiaryFile(EntryNames()[0]));

    // One byte more; a line end that becomes CR LF counts its two.
    for (const QByteArray& input : {QByteArray(fits + 1, 'a'), QByteArray(fits - 2, 'a') + "\nb"}) {
        io_.input = input;
        EXPECT_EQ(Run({"new"}), 1);
        EXPECT_TRUE(Err().startsWith(EntryTooLargeText(kEntrySizeLimit + 1)))
            << Err().left(300).toStdString();
        EXPECT_TRUE(EntryNames().isEmpty());
    }
    // Far more than could ever fit is not read to its end.
    io_.input = QByteArray(5 * kEntrySizeLimit, 'a');
    EXPECT_EQ(Run({"new"}), 1);
    EXPECT_TRUE(Err().contains(QStringLiteral("標準入力が大きすぎます"))) << Err().toStdString();
    EXPECT_TRUE(Err().contains(EntrySizeLimitText()));
    EXPECT_TRUE(EntryNames().isEmpty());
}

// --- Dates -----------------------------------------------------------------

struct BadDateCase {
    const char* name;
    std::vector<const char*> args;
    const char* message;  // what standard error holds
};

void PrintTo(const BadDateCase& c, std::ostream* os) {
    *os << c.name;
}

class BadDateTest : public LimitsTest, public ::testing::WithParamInterface<BadDateCase> {};

// A date that is none is a usage error with one message wherever it is given.
TEST_P(BadDateTest, IsAUsageErrorWithOneMessage) {
    PutEntry(QStringLiteral("20030514210709.drf"), QStringLiteral("晴れ\r\n本文\r\n"));
    EXPECT_EQ(Run(Of(GetParam().args)), 2);
    EXPECT_TRUE(io_.out.isEmpty()) << Out().toStdString();
    EXPECT_TRUE(Err().contains(QString::fromUtf8(GetParam().message))) << Err().toStdString();
    EXPECT_TRUE(Err().contains(QStringLiteral("使い方は penlark --help"))) << Err().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Dates, BadDateTest,
    ::testing::Values(
        BadDateCase{"ShowMonth13",
                    {"show", "2003/13/45"},
                    "show: 日付が読めません: 2003/13/45（例: 2003-05-14、2003-05、2003）"},
        BadDateCase{"ShowFebruary30", {"show", "2003-02-30"}, "日付が読めません: 2003-02-30（"},
        BadDateCase{"ShowDigits", {"show", "20031345"}, "日付が読めません: 20031345（"},
        BadDateCase{
            "ShowHour24", {"show", "2003/05/14 24:00"}, "日付が読めません: 2003/05/14 24:00（"},
        BadDateCase{"ShowYearZero", {"show", "0000"}, "日付が読めません: 0000（"},
        BadDateCase{"ListMonth13",
                    {"list", "--from", "2003-13"},
                    "list: --from の日付が読めません: 2003-13（例: 2003-05-14、2003-05、2003）"},
        BadDateCase{
            "ListYearZero", {"list", "--from", "0000"}, "--from の日付が読めません: 0000（"},
        BadDateCase{"ListYearZeroTo", {"list", "--to=0000"}, "--to の日付が読めません: 0000（"},
        BadDateCase{
            "ExportDay", {"export", "--to", "2003/02/30"}, "--to の日付が読めません: 2003/02/30（"},
        BadDateCase{"ExportYearZero",
                    {"export", "--from", "0000", "-o", "out"},
                    "--from の日付が読めません: 0000（"},
        BadDateCase{"ListReversed",
                    {"list", "--from", "2025", "--to", "2003"},
                    "list: --from の日付 (2025) が --to の日付 (2003) より後です"},
        BadDateCase{"ListReversedDays",
                    {"list", "--from", "2003-05-15", "--to", "2003-05-14"},
                    "--from の日付 (2003-05-15) が --to の日付 (2003-05-14) より後です"},
        BadDateCase{"ExportReversed",
                    {"export", "--from=2003-06", "--to=2003-05", "-o", "out"},
                    "export: --from の日付 (2003-06) が --to の日付 (2003-05) より後です"}),
    CaseName());

TEST_F(LimitsTest, DatesThatAreOnesStillFindTheirEntries) {
    PutEntry(QStringLiteral("20030514210709.drf"), QStringLiteral("晴れ\r\n本文\r\n"));
    // A foreign file named like a date that is none is found by its name.
    PutEntry(QStringLiteral("20031345.drf"), QStringLiteral("よそ\r\n本文\r\n"));
    for (const char* wanted : {"2003/05/14 21:07:09", "2003/5/14", "200305", "2003年5月14日"}) {
        EXPECT_EQ(Run({"show", wanted}), 0) << wanted << Err().toStdString();
        EXPECT_EQ(Out(), QStringLiteral("晴れ\n本文\n")) << wanted;
    }
    ASSERT_EQ(Run({"show", "20031345"}), 0) << Err().toStdString();
    EXPECT_EQ(Out(), QStringLiteral("よそ\n本文\n"));
    // A range of one day, and one whose ends share a month, is no reversal.
    EXPECT_EQ(Run({"list", "--from", "2003-05", "--to", "2003-05-14"}), 0);
    EXPECT_EQ(Out(), QStringLiteral("2003/05/14 21:07  晴れ\n"));
    EXPECT_EQ(Run({"export", "--format", "text", "--from", "2003", "--to", "2003-05"}), 0);
    EXPECT_TRUE(Out().contains(QStringLiteral("晴れ")));
}

// --- Arguments that are not UTF-8 ------------------------------------------

struct BytesCase {
    const char* name;
    std::vector<QByteArray> args;
    QByteArray input;
    int status;
    const char* message;  // on standard error, the bytes shown as \xNN
};

void PrintTo(const BytesCase& c, std::ostream* os) {
    *os << c.name;
}

class ShownBytesTest : public LimitsTest, public ::testing::WithParamInterface<BytesCase> {};

TEST_P(ShownBytesTest, KeepsTheBytesVisibleInMessages) {
    PutEntry(QStringLiteral("20030514210709.drf"), QStringLiteral("晴れ\r\n本文\r\n"));
    io_.input = GetParam().input;
    EXPECT_EQ(Run(GetParam().args), GetParam().status) << Err().toStdString();
    EXPECT_TRUE(Err().contains(QString::fromUtf8(GetParam().message))) << Err().toStdString();
    EXPECT_FALSE(Err().contains(kReplacement)) << Err().toStdString();
    EXPECT_EQ(EntryNames().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ShownBytesTest,
    ::testing::Values(
        BytesCase{"Command", {"l\xFFst"}, {}, 2, "知らないコマンドです: l\\xFFst"},
        BytesCase{"Option", {"list", "--j\xC3son"}, {}, 2, "知らないオプションです: --j\\xC3son"},
        BytesCase{
            "DateOption", {"list", "--from", "2003\xFE"}, {}, 2, "日付が読めません: 2003\\xFE（"},
        BytesCase{"ShowWanted",
                  {"show", "\xE6\x99\xB4\xFF"},
                  {},
                  1,
                  "「晴\\xFF」に当たる日記がありません"},
        BytesCase{"Search", {"search", "\x80x"}, {}, 0, "「\\x80x」に当たる日記はありません"},
        BytesCase{"DiaryFolder",
                  {"--diary", "nowhere\xFF", "list"},
                  {},
                  1,
                  "日記フォルダーが見つかりません: nowhere\\xFF"},
        BytesCase{"NewTitle",
                  {"new", "--title", "\xE6\x99\xB4\xFF\xE3\x82\x8C", "本文"},
                  {},
                  1,
                  "タイトルに、端末の文字コード (UTF-8) として読めないバイトがあります: 晴\\xFFれ"},
        BytesCase{"NewBody",
                  {"new", "ok", "b\xC0\xAFz"},
                  {},
                  1,
                  "本文に、端末の文字コード (UTF-8) として読めないバイトがあります: b\\xC0\\xAFz"},
        BytesCase{"NewInput",
                  {"new"},
                  "first\nsecond \xED\xA0\x80 end\nthird\n",
                  1,
                  "標準入力の 2 行目に、端末の文字コード (UTF-8) として読めないバイトがあります: "
                  "second \\xED\\xA0\\x80 end"}),
    CaseName());

// In another locale the same: its own characters read as they are, bytes
// it cannot read shown as \xNN.
TEST_F(LimitsTest, BytesAreShownInTheLocalesOwnEncoding) {
    const LocaleCodec eucJp("EUC-JP");
    EXPECT_EQ(eucJp.Shown("\xC0\xB2\xA4\xEC\xFF"), QStringLiteral("晴れ\\xFF"));
    EXPECT_EQ(eucJp.FirstInvalid("\xC0\xB2\xA4\xEC\xFF"), 4);
    EXPECT_EQ(eucJp.FirstInvalid("\xC0\xB2\xA4\xEC"), -1);
    const LocaleCodec utf8("UTF-8");
    EXPECT_EQ(utf8.Shown("\xE6\x99\xB4\xE3\x82"), QStringLiteral("晴\\xE3\\x82"));  // cut short
    EXPECT_EQ(utf8.FirstInvalid("ab\xE3\x82"), 2);
}

// File names of other bytes than UTF-8 (a name from another locale) reach
// the file they name, which Qt's own file names cannot carry.
TEST_F(LimitsTest, FileNamesOfOtherBytesOpenThatVeryFile) {
    const QByteArray work = QFile::encodeName(Work());
    const QByteArray folder = "\x93\xFA\x8B\x4C";  // 日記 in Shift_JIS
    struct Cleanup {
        QByteArray folder;
        ~Cleanup() { RemoveRaw(folder); }
    } cleanup{work};
    ASSERT_EQ(mkdir((work + '/' + folder).constData(), 0755), 0);
    const QByteArray entry = work + '/' + folder + "/20030514210709.drf";
    ASSERT_TRUE(cli_test::WriteAll(QStringLiteral("%1/tmp.drf").arg(Work()),
                                   Sjis(QStringLiteral("晴れ\r\n本文\r\n"))));
    ASSERT_EQ(rename((work + "/tmp.drf").constData(), entry.constData()), 0);
    auto readRaw = [](const QByteArray& path) {
        QByteArray bytes;
        const int fd = open(path.constData(), O_RDONLY);
        if (fd < 0) {
            return QByteArray("<missing>");
        }
        char buffer[4096];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
            bytes.append(buffer, n);
        }
        close(fd);
        return bytes;
    };

    // The diary folder, relative and absolute.
    ASSERT_EQ(Run(Bytes({"--diary", folder, "list"})), 0) << Err().toStdString();
    EXPECT_EQ(Out(), QStringLiteral("2003/05/14 21:07  晴れ\n"));
    ASSERT_EQ(Run(Bytes({"--diary=" + work + '/' + folder, "new", "--title", "雨", "x"})), 0)
        << Err().toStdString();
    ASSERT_EQ(Run(Bytes({"--diary", folder, "list"})), 0);
    EXPECT_TRUE(Out().startsWith(QStringLiteral("2"))) << Out().toStdString();
    EXPECT_TRUE(Out().contains(QStringLiteral("  雨\n2003/05/14 21:07  晴れ\n")));
    EXPECT_EQ(RawNames(work), std::vector<QByteArray>{folder});  // no second folder

    // An export to a file of such a name, in a folder of such a name, and
    // over an existing one.
    const QByteArray page = "\x83\x79\x81\x5B\x83\x57.html";  // ページ.html
    ASSERT_EQ(Run(Bytes({"--diary", folder, "export", "-o", page})), 0) << Err().toStdString();
    EXPECT_TRUE(readRaw(work + '/' + page).startsWith("<HTML>"));
    EXPECT_TRUE(Err().isEmpty());
    EXPECT_TRUE(Out().startsWith(QStringLiteral("\\x83y\\x81[\\x83W.htmlを生成しました。")))
        << Out().toStdString();
    ASSERT_EQ(Run(Bytes({"--diary", folder, "export", "--format", "text", "-o", page})), 0);
    EXPECT_TRUE(readRaw(work + '/' + page).contains("\n■ 2003/05/14 21:07 晴れ\n本文\n"));
    ASSERT_EQ(
        Run(Bytes({"--diary", folder, "export", "--format", "text", "-o", folder + "/out.txt"})), 0)
        << Err().toStdString();
    EXPECT_TRUE(readRaw(work + '/' + folder + "/out.txt").startsWith("■ "));
    // The checks of every export hold: never over an entry or a folder.
    EXPECT_EQ(Run(Bytes({"--diary", folder, "export", "--format", "text", "-o",
                         folder + "/20030514210709.drf"})),
              1);
    EXPECT_TRUE(Err().contains(QStringLiteral("同じ名前の日記があります"))) << Err().toStdString();
    EXPECT_EQ(
        Run(Bytes({"--diary", folder, "export", "--format", "text", "-o", folder + "/\xFF.drf"})),
        1);
    EXPECT_TRUE(Err().contains(QStringLiteral("日記として読まれてしまいます")));
    EXPECT_EQ(Run(Bytes({"--diary", folder, "export", "--format", "text", "-o", folder})), 1);
    EXPECT_TRUE(Err().contains(QStringLiteral("同じ名前のフォルダーがあります")));
    EXPECT_EQ(readRaw(entry), Sjis(QStringLiteral("晴れ\r\n本文\r\n")));
}

}  // namespace
