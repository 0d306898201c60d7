// The penlark program itself run with commands: no display needed, the
// diary in the program's folder, the exit statuses and the two output
// streams, and text in the locale's encoding.
#include <gtest/gtest.h>

#include <iconv.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>

#include "tests/cli/cli_test_support.h"
#include "tests/support/case_names.h"

namespace {

using cli_test::ReadAll;
using cli_test::Sjis;

// Status stays -1 unless the program ended by itself, so a crash matches none of the statuses the
// tests expect.
struct Result {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

class ProgramTest : public ::testing::Test {
  protected:
    // Run starts the program in dir_ itself, so the diary gets a subfolder of its own. That lets a
    // test tell an entry written to the diary from one written to the working folder. ASSERT_TRUE
    // ends the test here if the temporary folder could not be made.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        QDir(dir_.path()).mkpath(QStringLiteral("diary"));
    }

    // Runs the program with no display at all and settings of its own.
    Result Run(const QString& program, const QStringList& args, const QByteArray& input = {},
               const QStringList& extraEnv = {}) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The rest of the system environment is kept. LANGUAGE goes too because it can choose a
        // message language independently of LC_ALL, which is set below.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LANGUAGE"}) {
            env.remove(QString::fromLatin1(name));
        }
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        // The name is the part before the first '=' and the value is all that follows, so a value
        // may hold '=' itself: "LD_DEBUG=files" gives LD_DEBUG and files. These pairs go in last
        // so that they can replace the defaults above, as the EUC-JP test does with LC_ALL.
        for (const QString& pair : extraEnv) {
            env.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
        }
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(dir_.path());
        process.start(program, args);
        // EXPECT rather than ASSERT, here and below: a fatal assertion returns without a value,
        // which a function returning Result cannot do.
        EXPECT_TRUE(process.waitForStarted(10000));
        process.write(input);
        // Closing the channel gives the program its end of input. Without it, a command that reads
        // standard input would wait until the time limit, even when input is empty.
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(60000));
        Result result;
        // exitCode() has a meaning only after a normal exit. When a test goes through /bin/sh, the
        // process seen here is the shell, and a program killed by a signal shows up as the shell's
        // 128 plus the signal number instead of -1.
        result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }
    // Runs the built program where it stands, with its modules in reach. Tests that need a bare
    // copy of it or a shell around it call the overload above.
    Result Run(const QStringList& args, const QByteArray& input = {},
               const QStringList& extraEnv = {}) {
        return Run(QStringLiteral(PENLARK_BINARY), args, input, extraEnv);
    }
    QString Diary() const { return dir_.filePath(QStringLiteral("diary")); }
    // Sorted by name. The entry names seen in these tests begin with date and time digits, so this
    // is also the order of writing, which the EUC-JP test relies on for entries[0] and entries[1].
    QStringList Entries(const QString& folder) const {
        return QDir(folder).entryList({QStringLiteral("*.drf")}, QDir::Files, QDir::Name);
    }

    // Googletest makes a new fixture for each test, so every test has its own folder, removed
    // again when the fixture is destroyed.
    QTemporaryDir dir_;
};

TEST_F(ProgramTest, TheDiaryIsTheFolderThatHoldsTheProgram) {
    // The copy stands in a subfolder, apart from the working folder Run sets, so the two possible
    // places for the entry can be told apart. No --diary is given in this test, since it is the
    // default that is being checked.
    const QString home = dir_.filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    const QString program = home + QStringLiteral("/penlark");
    ASSERT_TRUE(QFile::copy(QStringLiteral(PENLARK_BINARY), program));
    const Result written = Run(program, {QStringLiteral("new"), QStringLiteral("--title"),
                                         QStringLiteral("晴れ"), QStringLiteral("散歩した。")});
    ASSERT_EQ(written.status, 0) << written.err.toStdString();
    const QStringList entries = Entries(home);
    ASSERT_EQ(entries.size(), 1);
    // An entry file is the title line followed by the body, each line ended by CRLF, whatever the
    // locale of the run. The body argument had no line end; the file has one.
    EXPECT_EQ(ReadAll(home + u'/' + entries[0]), Sjis(QStringLiteral("晴れ\r\n散歩した。\r\n")));
    EXPECT_TRUE(Entries(dir_.path()).isEmpty());  // not the working folder
    // The settings of the user: lasttime in the [sv] section.
    const QByteArray ini = ReadAll(dir_.filePath(QStringLiteral("config/penlark/at.ini")));
    // Run points XDG_CONFIG_HOME at dir_/config, which keeps the user's own settings out of the
    // tests. The value of lasttime depends on the moment of the run, so the check stops at the
    // '='.
    EXPECT_TRUE(ini.startsWith("[sv]\nlasttime=")) << ini.toStdString();

    const Result listed = Run(program, {QStringLiteral("list")});
    EXPECT_EQ(listed.status, 0);
    // What stands before the two spaces depends on the time of writing, so just the end of the
    // output is compared.
    EXPECT_TRUE(QString::fromUtf8(listed.out).endsWith(QStringLiteral("  晴れ\n")));
}

TEST_F(ProgramTest, ErrorsGoToStandardErrorWithTheirStatus) {
    // A misspelt command is a usage error with status 2; a well-formed command that fails, like
    // the one below, gives 1. The misspelling must stay, since the message quotes it back.
    const Result unknown = Run({QStringLiteral("lsit")});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_TRUE(unknown.out.isEmpty());
    EXPECT_TRUE(
        QString::fromUtf8(unknown.err).contains(QStringLiteral("知らないコマンドです: lsit")));

    // "nowhere" is taken from the working folder, where SetUp made nothing but "diary", so the
    // named diary does not exist.
    const Result missing =
        Run({QStringLiteral("--diary"), QStringLiteral("nowhere"), QStringLiteral("list")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.out.isEmpty());

    const Result version = Run({QStringLiteral("--version")});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, QByteArray("penlark 1.0.0\n"));
    EXPECT_TRUE(version.err.isEmpty()) << version.err.toStdString();
}

// Commands start with Qt Core alone: the loader is asked to tell every file
// it opens, and none of the desktop's libraries is among them. Without the
// windows' module, a start for the windows says what is missing.
TEST_F(ProgramTest, CommandsLoadNoneOfTheWindowsLibraries) {
    for (const QStringList& args :
         {QStringList{QStringLiteral("--version")},
          QStringList{QStringLiteral("--diary"), Diary(), QStringLiteral("list"),
                      QStringLiteral("--json")},
          QStringList{QStringLiteral("--diary"), Diary(), QStringLiteral("new"),
                      QStringLiteral("--title"), QStringLiteral("晴れ"), QStringLiteral("x")}}) {
        // LD_DEBUG makes the loader write its trace to standard error. Here result.err is
        // therefore that trace mixed with the program's own messages and cannot be expected to be
        // empty.
        const Result result = Run(args, {}, {QStringLiteral("LD_DEBUG=files")});
        EXPECT_EQ(result.status, 0) << args.join(u' ').toStdString();
        const QString loaded = QString::fromLocal8Bit(result.err);
        // Proves that there is a trace at all. With an empty one, the checks below that a library
        // is absent would pass without showing anything.
        EXPECT_TRUE(loaded.contains(QStringLiteral("libQt6Core.so"))) << loaded.toStdString();
        for (const char* library :
             {"libQt6Gui", "libQt6Widgets", "libX11", "libfontconfig", "libpenlark_windows"}) {
            EXPECT_FALSE(loaded.contains(QLatin1String(library)))
                << library << " loaded for " << args.join(u' ').toStdString();
        }
    }

    const QString alone = dir_.filePath(QStringLiteral("alone"));
    QDir().mkpath(alone);
    // Copying the program by itself leaves the modules behind. Run without arguments, it starts
    // for the windows and has to report the missing module with status 1.
    ASSERT_TRUE(QFile::copy(QStringLiteral(PENLARK_BINARY), alone + QStringLiteral("/penlark")));
    const Result windows = Run(alone + QStringLiteral("/penlark"), {});
    EXPECT_EQ(windows.status, 1);
    EXPECT_TRUE(QString::fromUtf8(windows.err)
                    .contains(QStringLiteral("penlark: 画面の部品を読み込めません")))
        << windows.err.toStdString();
}

// The OpenPGP library (librnp, Botan, ...) is loaded for an encrypted diary
// only, from the module beside the windows' module; a program without the
// module says so and writes nothing.
TEST_F(ProgramTest, TheOpenPgpLibraryIsLoadedForAnEncryptedDiaryOnly) {
    const QString pass = dir_.filePath(QStringLiteral("pass"));
    {
        // The inner block closes the file before the program is run, so that the buffered line is
        // on disk when --passphrase-file reads it.
        QFile file(pass);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("a passphrase\n");
    }
    const QStringList loaderTells = {QStringLiteral("LD_DEBUG=files")};
    const auto loads = [](const Result& result, const char* library) {
        return QString::fromLocal8Bit(result.err).contains(QLatin1String(library));
    };
    // These runs must come before the encrypt command below, while the diary is still plain. "new"
    // goes first so that "list" has an entry to read.
    for (const QStringList& args :
         {QStringList{QStringLiteral("new"), QStringLiteral("晴れ")}, QStringList{"list"}}) {
        const Result plain =
            Run(QStringList{QStringLiteral("--diary"), Diary()} + args, {}, loaderTells);
        EXPECT_EQ(plain.status, 0) << plain.err.toStdString();
        EXPECT_FALSE(loads(plain, "librnp")) << args.join(u' ').toStdString();
        EXPECT_FALSE(loads(plain, "libpenlark_openpgp")) << args.join(u' ').toStdString();
    }

    const Result encrypted = Run({QStringLiteral("--diary"), Diary(), QStringLiteral("encrypt"),
                                  QStringLiteral("--passphrase-file"), pass},
                                 {}, loaderTells);
    ASSERT_EQ(encrypted.status, 0) << encrypted.err.toStdString();
    // The folder is part of the text looked for, so this also checks where the module was loaded
    // from. The plain runs above look for the bare name, which would match in any folder.
    EXPECT_TRUE(loads(encrypted, "/lib/penlark/libpenlark_openpgp.so"));
    EXPECT_TRUE(loads(encrypted, "librnp.so"));
    // No passphrase is given here and the run must still succeed: adding an entry to an encrypted
    // diary does not ask for one.
    const Result sealed =
        Run({QStringLiteral("--diary"), Diary(), QStringLiteral("new"), QStringLiteral("雨")}, {},
            loaderTells);
    EXPECT_EQ(sealed.status, 0) << sealed.err.toStdString();
    EXPECT_TRUE(loads(sealed, "librnp.so"));

    const QString alone = dir_.filePath(QStringLiteral("alone"));
    QDir().mkpath(alone);
    ASSERT_TRUE(QFile::copy(QStringLiteral(PENLARK_BINARY), alone + QStringLiteral("/penlark")));
    // Hidden files are listed too, so a leftover temporary file with a leading dot would show up
    // as a difference. entryList sorts by name by default, which makes the two lists comparable.
    const QStringList before = QDir(Diary()).entryList(QDir::Files | QDir::Hidden);
    const Result refused =
        Run(alone + QStringLiteral("/penlark"),
            {QStringLiteral("--diary"), Diary(), QStringLiteral("new"), QStringLiteral("曇り")});
    EXPECT_EQ(refused.status, 1);
    const QString told = QString::fromUtf8(refused.err);
    EXPECT_TRUE(told.contains(QStringLiteral("penlark: 暗号の部品を読み込めません")))
        << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("何も保存していません"))) << told.toStdString();
    EXPECT_EQ(QDir(Diary()).entryList(QDir::Files | QDir::Hidden), before);
}

TEST_F(ProgramTest, StandardInputBecomesTheBody) {
    // With neither a title nor a text argument, the body comes from standard input and the title
    // becomes 無題. The LF line ends turn into CRLF, and the final one adds no empty line: two lines
    // in, two body lines in the file.
    const Result written =
        Run({QStringLiteral("--diary"), Diary(), QStringLiteral("new")}, QByteArray("朝\n昼\n"));
    ASSERT_EQ(written.status, 0) << written.err.toStdString();
    const QStringList entries = Entries(Diary());
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(ReadAll(Diary() + u'/' + entries[0]), Sjis(QStringLiteral("無題\r\n朝\r\n昼\r\n")));
}

// Each command run with standard output on a full disk (/dev/full) and
// with standard output closed.
struct OutputCase {
    const char* name;
    // What follows "--diary <folder>" on the command line. It must not be empty, since the test
    // reads its first element to recognise "new".
    QStringList args;
};

// Googletest finds this through the namespace of OutputCase, so the two must stay in the same one.
// Without it, a failure message would show the raw bytes of the struct.
void PrintTo(const OutputCase& c, std::ostream* os) {
    *os << c.name;
}

class OutputFailureTest : public ProgramTest, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(OutputFailureTest, IsToldOnStandardErrorWithStatusOne) {
    // Gives the reading commands something to print: "show 2003-05-14" finds this entry by the
    // date in its name and "search 散歩" by its body. With no output there would be no write to
    // fail.
    ASSERT_TRUE(cli_test::WriteAll(Diary() + QStringLiteral("/20030514210709.drf"),
                                   Sjis(QStringLiteral("晴れ\r\n散歩した。\r\n"))));
    // A write to /dev/full fails as on a full disk, while ">&-" starts the program with no
    // descriptor 1 at all. The reason in the message must tell the two apart.
    for (const auto& [redirect, reason] :
         {std::pair{"> /dev/full", "（ディスクの空き容量が足りません）"},
          std::pair{">&-", "（標準出力が閉じられています）"}}) {
        // In "sh -c", the argument after the command text becomes $0 and the rest "$@", so List
        // runs as: "penlark" "--diary" "<folder>" "list" > /dev/full. Only the redirection is
        // shell text; the quotes pass paths and Japanese words through unchanged. The shell exits
        // with the status of this one command, so result.status is the program's.
        QStringList args{QStringLiteral("-c"), QStringLiteral("\"$0\" \"$@\" ") + redirect,
                         QStringLiteral(PENLARK_BINARY), QStringLiteral("--diary"), Diary()};
        args += GetParam().args;
        const Result result = Run(QStringLiteral("/bin/sh"), args);
        EXPECT_EQ(result.status, 1) << redirect;
        const QString err = QString::fromUtf8(result.err);
        EXPECT_TRUE(err.contains(QStringLiteral("標準出力に書き出せませんでした") +
                                 QString::fromUtf8(reason)))
            << redirect << ": " << err.toStdString();
        if (GetParam().args.front() == QStringLiteral("new")) {
            // The entry is there; only the message about it was lost.
            EXPECT_TRUE(err.contains(QStringLiteral("日記は保存しました（"))) << err.toStdString();
        }
    }
}

// The export cases name no output file, so the export itself goes to standard output and must fail
// there.
INSTANTIATE_TEST_SUITE_P(
    Commands, OutputFailureTest,
    ::testing::Values(OutputCase{"List", {QStringLiteral("list")}},
                      OutputCase{"ListJson", {QStringLiteral("list"), QStringLiteral("--json")}},
                      OutputCase{"Show", {QStringLiteral("show"), QStringLiteral("2003-05-14")}},
                      OutputCase{"Search", {QStringLiteral("search"), QStringLiteral("散歩")}},
                      OutputCase{"ExportHtml", {QStringLiteral("export")}},
                      OutputCase{"ExportMarkdown",
                                 {QStringLiteral("export"), QStringLiteral("--format"),
                                  QStringLiteral("markdown")}},
                      OutputCase{"New",
                                 {QStringLiteral("new"), QStringLiteral("--title"),
                                  QStringLiteral("t"), QStringLiteral("x")}},
                      OutputCase{"Help", {QStringLiteral("--help")}},
                      OutputCase{"Version", {QStringLiteral("--version")}}),
    CaseName());

// A reader that goes away (head, a pager that quit) ends a command quietly:
// killed by SIGPIPE as any program is, or, where SIGPIPE is ignored, with
// the status the command gave before (0, and 1 for an unfinished export).
TEST_F(ProgramTest, AReaderThatGoesAwayEndsTheCommandQuietly) {
    // More than a pipe holds, so that the reader is surely gone.
    const QString title(40000, u'a');
    // A title is 40,000 bytes and a body 100,000, so one entry shown is already past the 65,536
    // bytes a Linux pipe holds by default, and three titles together come to 120,000.
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(cli_test::WriteAll(
            Diary() + QStringLiteral("/2003051%1000000.drf").arg(i),
            Sjis(title + QStringLiteral("\r\n") + QString(100000, u'b') + QStringLiteral("\r\n"))));
    }
    // A pipeline ends with the status of its last command, here "true", so the program's own
    // status has to be carried out through a file.
    const QString statusFile = dir_.filePath(QStringLiteral("status"));
    struct Case {
        QStringList args;
        int ignored;  // the status where SIGPIPE is ignored
    };
    for (const Case& c :
         {Case{{QStringLiteral("list")}, 0},
          Case{{QStringLiteral("show"), QStringLiteral("2003-05-11")}, 0},
          Case{{QStringLiteral("search"), QStringLiteral("aaa")}, 0},
          Case{{QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("text")},
               1}}) {
        for (const bool ignore : {false, true}) {
            // $0 is the status file, and "$@" the program with its arguments. "true" reads nothing
            // and ends at once, which breaks the pipe. The echo is redirected to the file, so it
            // does not touch the broken pipe. An ignored signal stays ignored in the programs a
            // shell starts, so the trap placed in front reaches penlark as well.
            QStringList args{QStringLiteral("-c"),
                             QStringLiteral("%1 s=$0; { \"$@\"; echo $? > \"$s\"; } | true")
                                 .arg(ignore ? QStringLiteral("trap '' PIPE;") : QString()),
                             statusFile,
                             QStringLiteral(PENLARK_BINARY),
                             QStringLiteral("--diary"),
                             Diary()};
            args += c.args;
            const Result result = Run(QStringLiteral("/bin/sh"), args);
            ASSERT_EQ(result.status, 0);
            const int status = ReadAll(statusFile).trimmed().toInt();
            // The shell reports a command killed by a signal as 128 plus its number: 128 + 13 =
            // 141 for SIGPIPE on Linux.
            EXPECT_EQ(status, ignore ? c.ignored : 128 + SIGPIPE)
                << c.args.front().toStdString() << " ignored " << ignore;
            EXPECT_TRUE(result.err.isEmpty())
                << c.args.front().toStdString() << ": " << result.err.toStdString();
        }
    }
}

// Relative names are taken from the working folder as the file system
// names it, even when that name is not UTF-8 (a folder named in Shift_JIS).
TEST_F(ProgramTest, AWorkingFolderOfOtherBytesHoldsTheRelativeNames) {
    const QString script = dir_.filePath(QStringLiteral("run.sh"));
    // The octal escapes are the raw bytes of the folder name. An octal escape takes at most three
    // digits, so the L after \213 is a letter of its own. The && chain stops at the first failure
    // and passes its status on, and the output of "new" is dropped so that the export's message
    // comes first.
    ASSERT_TRUE(cli_test::WriteAll(script,
                                   "mkdir \"$TOP/\223\372\213L\" && cd \"$TOP/\223\372\213L\" &&\n"
                                   "\"$PROGRAM\" --diary . new --title t body > /dev/null &&\n"
                                   "\"$PROGRAM\" --diary . export --format text -o out.txt &&\n"
                                   "cat out.txt\n"));
    const Result result =
        Run(QStringLiteral("/bin/sh"), {script}, {},
            {QStringLiteral("PROGRAM=" PENLARK_BINARY), QStringLiteral("TOP=") + dir_.path()});
    EXPECT_EQ(result.status, 0) << result.err.toStdString();
    // The message of the export is followed by the text that cat prints. The date after "■ "
    // changes from run to run, so the output is checked at its start and its end.
    EXPECT_TRUE(result.out.startsWith("out.txtを生成しました。（1 件）\n■ "))
        << result.out.toStdString();
    EXPECT_TRUE(result.out.endsWith(" t\nbody\n")) << result.out.toStdString();
    // QTemporaryDir cannot remove a folder of such a name.
    QProcess::execute(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"), QStringLiteral("rm -rf \"$0\"/*"), dir_.path()});
}

QByteArray EucJp(const QString& text) {
    const iconv_t cd = iconv_open("EUC-JP", "UTF-8");
    QByteArray in = text.toUtf8();
    // iconv advances the pointers and counts down the bytes left, so the length written is the
    // buffer size less outLeft. For 晴れ, 6 bytes of UTF-8 give a buffer of 20; EUC-JP needs 4,
    // which leaves 16, and the result is cut to 20 - 16 = 4.
    QByteArray out(in.size() * 2 + 8, '\0');
    char* inPtr = in.data();
    char* outPtr = out.data();
    size_t inLeft = size_t(in.size());
    size_t outLeft = size_t(out.size());
    iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    out.truncate(out.size() - qsizetype(outLeft));
    return out;
}

TEST_F(ProgramTest, TextIsReadAndWrittenInTheLocalesEncoding) {
    // A Japanese EUC-JP locale made for this test alone.
    const QString locales = dir_.filePath(QStringLiteral("locales"));
    QDir().mkpath(locales);
    QProcess::execute(QStringLiteral("localedef"),
                      {QStringLiteral("-i"), QStringLiteral("ja_JP"), QStringLiteral("-f"),
                       QStringLiteral("EUC-JP"), locales + QStringLiteral("/ja_JP.EUC-JP")});
    // The file decides, not the exit status of localedef. Where the tool or its ja_JP source is
    // not installed, the test is skipped instead of failing.
    if (!QFile::exists(locales + QStringLiteral("/ja_JP.EUC-JP/LC_CTYPE"))) {
        GTEST_SKIP() << "localedef could not make ja_JP.EUC-JP";
    }
    // Arguments and input in EUC-JP bytes, as a terminal in that locale
    // gives them; a script carries them, since they are not UTF-8.
    const QString script = dir_.filePath(QStringLiteral("run.sh"));
    // The first entry takes its title and body from arguments, the second its body from a pipe, so
    // both ways in are decoded from EUC-JP. A pipeline's status is that of its last command, so
    // the && after it judges "new" and not printf.
    ASSERT_TRUE(cli_test::WriteAll(
        script, "\"$PROGRAM\" --diary \"$DIARY\" new --title '" + EucJp(QStringLiteral("晴れ")) +
                    "' '" + EucJp(QStringLiteral("散歩した")) + "' &&\n" + "printf '" +
                    EucJp(QStringLiteral("朝")) +
                    "\\n' | \"$PROGRAM\" --diary \"$DIARY\" new --title x &&\n"
                    "\"$PROGRAM\" --diary \"$DIARY\" list\n"));
    // LOCPATH makes the C library look for locales in the folder made above. LC_ALL here replaces
    // the C.UTF-8 that Run sets.
    const Result result =
        Run(QStringLiteral("/bin/sh"), {script}, {},
            {QStringLiteral("LOCPATH=") + locales, QStringLiteral("LC_ALL=ja_JP.EUC-JP"),
             QStringLiteral("PROGRAM=" PENLARK_BINARY), QStringLiteral("DIARY=") + Diary()});
    ASSERT_EQ(result.status, 0) << result.err.toStdString();
    const QStringList entries = Entries(Diary());
    ASSERT_EQ(entries.size(), 2);
    // The files are compared with Sjis text, not EUC-JP: the locale governs arguments, input and
    // output, not how an entry is stored. The two entries are written moments apart and must still
    // get separate names in the order of writing.
    EXPECT_EQ(ReadAll(Diary() + u'/' + entries[0]), Sjis(QStringLiteral("晴れ\r\n散歩した\r\n")));
    EXPECT_EQ(ReadAll(Diary() + u'/' + entries[1]), Sjis(QStringLiteral("x\r\n朝\r\n")));
    // What the program prints is EUC-JP too (the last line is the list).
    EXPECT_TRUE(result.out.contains(EucJp(QStringLiteral("今日の日記の保存に成功しました!"))));
    // The entry written first is the last line, so the list runs from newest to oldest.
    EXPECT_TRUE(result.out.endsWith("  " + EucJp(QStringLiteral("晴れ")) + "\n"))
        << result.out.toHex().toStdString();
}

}  // namespace

namespace {

// A real picture through Qt's image plugins, which the program takes from
// the windows' module: attached, listed by show --pictures; a file that is
// no image is refused with nothing added, the other pictures still added.
TEST_F(ProgramTest, AttachCopiesPicturesBesideTheEntry) {
    // A fixed name lets the commands below address the entry: attach by its digits alone, show by
    // the whole file name. Both forms must be accepted.
    const QString entry = QStringLiteral("20260102030405.drf");
    ASSERT_TRUE(cli_test::WriteAll(Diary() + u'/' + entry, "t\r\nb\r\n"));
    // The smallest PNG there is: one white pixel.
    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4//8/"
        "AAX+Av4N70a4AAAAAElFTkSuQmCC");
    const QString photo = dir_.filePath(QStringLiteral("白.png"));
    const QString notes = dir_.filePath(QStringLiteral("notes.txt"));
    ASSERT_TRUE(cli_test::WriteAll(photo, png));
    ASSERT_TRUE(cli_test::WriteAll(notes, "not a picture"));
    // The good picture and the bad file go into one call, so the status is 1 although the picture
    // is added.
    const Result attached = Run({QStringLiteral("--diary"), Diary(), QStringLiteral("attach"),
                                 QStringLiteral("20260102030405"), photo, notes});
    EXPECT_EQ(attached.status, 1);
    EXPECT_TRUE(QString::fromUtf8(attached.err)
                    .contains(QStringLiteral("「notes.txt」は読める画像ではありません")))
        << attached.err.toStdString();
    const QString copied = Diary() + QStringLiteral("/20260102030405.files/白.png");
    // The copy must be the same byte for byte; a picture that was decoded and saved again could
    // differ.
    EXPECT_EQ(ReadAll(copied), png);
    EXPECT_EQ(QDir(Diary() + QStringLiteral("/20260102030405.files"))
                  .entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("白.png")});

    const Result shown = Run({QStringLiteral("--diary"), Diary(), QStringLiteral("show"),
                              QStringLiteral("--pictures"), entry});
    EXPECT_EQ(shown.status, 0) << shown.err.toStdString();
    // One full path to a line and nothing else, the title and body left out.
    EXPECT_EQ(QString::fromUtf8(shown.out), copied + u'\n');
    // The entry itself reads as it did.
    const Result text = Run({QStringLiteral("--diary"), Diary(), QStringLiteral("show"), entry});
    // The stored CRLF line ends are printed as LF, and the attached picture leaves no trace in the
    // text.
    EXPECT_EQ(text.out, QByteArray("t\nb\n"));
}

}  // namespace
