// The program's streamed exports from outside: a kill at any point of an
// export to a file leaves the file that was there (or none), and the peak
// memory of an export does not grow with the diary.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/cli_test_support.h"

namespace {

using cli_test::ReadAll;
using cli_test::Sjis;

// Fills folder with count entries of about `size` bytes of Japanese text.
void MakeDiary(const QString& folder, int count, qsizetype size) {
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray line = Sjis(QStringLiteral("今日は晴れて、川沿いを長く歩いた。\r\n"));
    QByteArray body;
    while (body.size() + line.size() <= size) {
        body += line;
    }
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("2010%1%2%3%4%5.drf")
                                 .arg(1 + i / 600 % 12, 2, 10, QLatin1Char('0'))
                                 .arg(1 + i / 24 % 25, 2, 10, QLatin1Char('0'))
                                 .arg(i % 24, 2, 10, QLatin1Char('0'))
                                 .arg(i % 60, 2, 10, QLatin1Char('0'))
                                 .arg(i / 60 % 60, 2, 10, QLatin1Char('0'));
        ASSERT_TRUE(cli_test::WriteAll(folder + u'/' + name,
                                       Sjis(QStringLiteral("日記 %1\r\n").arg(i)) + body));
    }
}

// penlark --diary <diary> args..., standard output and error to /dev/null,
// on at most `cores` processor cores (0: any). Gives the child's id.
pid_t Start(const QString& diary, const QStringList& args, int cores = 0) {
    std::vector<std::string> words{PENLARK_BINARY, "--diary", diary.toStdString()};
    for (const QString& arg : args) {
        words.push_back(arg.toStdString());
    }
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c = 0; c < cores; ++c) {
        CPU_SET(c, &set);
    }
    const pid_t pid = fork();
    if (pid == 0) {
        if (cores > 0) {
            sched_setaffinity(0, sizeof set, &set);
        }
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// The bytes the process has written so far; -1 when they cannot be seen.
qint64 BytesWritten(pid_t pid) {
    const QByteArray io = ReadAll(QStringLiteral("/proc/%1/io").arg(pid));
    for (const QByteArray& line : io.split('\n')) {
        if (line.startsWith("wchar: ")) {
            return line.mid(7).toLongLong();
        }
    }
    return -1;
}

// The files of folder, hidden ones left out (a killed writer's temporary,
// where the file system has no nameless files, is swept later).
QStringList Visible(const QString& folder) {
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

class StreamProgramTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString Path(const QString& name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
};

TEST_F(StreamProgramTest, AKillDuringAnExportLeavesTheOldFileOrNone) {
    const QString diary = Path(QStringLiteral("diary"));
    MakeDiary(diary, 400, 16 * 1024);
    const QString out = Path(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    const QString target = out + QStringLiteral("/diary.md");
    const QStringList args{QStringLiteral("export"), QStringLiteral("--format"),
                           QStringLiteral("markdown"), QStringLiteral("-o"), target};

    // The whole export, to know how far a kill gets.
    int status = 0;
    ASSERT_EQ(
        waitpid(Start(diary, args), &status, 0) > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1,
        0);
    const QByteArray full = ReadAll(target);
    ASSERT_GT(full.size(), 400 * 16 * 1024);

    const QByteArray old = "the export of yesterday\n";
    int killedMidway = 0;
    int rounds = 0;
    for (const bool hadFile : {true, false}) {
        for (const double part : {0.0, 0.05, 0.25, 0.5, 0.75, 0.95}) {
            ++rounds;
            QFile::remove(target);
            if (hadFile) {
                ASSERT_TRUE(cli_test::WriteAll(target, old));
            }
            const pid_t pid = Start(diary, args);
            ASSERT_GT(pid, 0);
            const auto goal = qint64(part * double(full.size()));
            bool running = true;
            for (;;) {
                if (waitpid(pid, &status, WNOHANG) == pid) {
                    running = false;
                    break;
                }
                const qint64 written = BytesWritten(pid);
                if (written < 0 && waitpid(pid, &status, WNOHANG) == 0) {
                    kill(pid, SIGKILL);
                    waitpid(pid, &status, 0);
                    GTEST_SKIP() << "/proc/<pid>/io cannot be read here";
                }
                if (written >= goal) {
                    break;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            if (running) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                if (WIFSIGNALED(status)) {
                    ++killedMidway;
                }
            }
            const QByteArray now = ReadAll(target);
            const std::string what =
                (hadFile ? "over a file, " : "no file, ") + std::to_string(part) + " written";
            if (hadFile) {
                EXPECT_TRUE(now == old || now == full) << what << ": " << now.size() << " bytes";
                EXPECT_EQ(Visible(out), QStringList{QStringLiteral("diary.md")}) << what;
            } else {
                EXPECT_TRUE(!QFile::exists(target) || now == full) << what;
                EXPECT_LE(Visible(out).size(), 1) << what;
            }
        }
    }
    // The kills must really have cut exports short.
    EXPECT_GE(killedMidway, rounds / 2);
    std::printf("%d rounds, %d killed mid-export\n", rounds, killedMidway);
}

// ru_maxrss of a finished child, in KiB.
long PeakKib(pid_t pid) {
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    return usage.ru_maxrss;
}

// Six times the entries (of 64 KiB each: 40 MiB more of output, held whole
// about 100 MiB more) cost the export no more than a few MiB of memory:
// what it holds is a window of entries, and the names. So for the exports
// that read the diary twice (jrnl's JSON) or write a file per month of up
// to 600 entries here (RedNotebook).
TEST_F(StreamProgramTest, PeakMemoryDoesNotFollowTheDiary) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a sanitized build keeps freed memory in quarantine, so its peak tells nothing";
#endif
    constexpr int kFew = 128;
    constexpr int kMany = 6 * kFew;
    const QString few = Path(QStringLiteral("few"));
    const QString many = Path(QStringLiteral("many"));
    MakeDiary(few, kFew, 64 * 1024);
    MakeDiary(many, kMany, 64 * 1024);
    for (const char* format :
         {"markdown", "text", "json", "web", "jrnl", "jrnl-json", "rednotebook"}) {
        // RedNotebook's data folder is a folder of month files.
        const bool folder = std::string(format) == "rednotebook";
        for (const bool toFile : {true, false}) {
            if (folder && !toFile) {
                continue;
            }
            QStringList args{QStringLiteral("export"), QStringLiteral("--format"),
                             QString::fromLatin1(format)};
            if (toFile) {
                args << QStringLiteral("-o") << Path(QStringLiteral("export.out"));
            }
            // Two cores: the window is the same for both diaries.
            const long fewPeak = PeakKib(Start(few, args, 2));
            // The month files are never written over.
            QDir(Path(QStringLiteral("export.out"))).removeRecursively();
            const long manyPeak = PeakKib(Start(many, args, 2));
            const std::string what = std::string(format) + (toFile ? " to a file" : " to stdout");
            ASSERT_GT(fewPeak, 0) << what;
            ASSERT_GT(manyPeak, 0) << what;
            EXPECT_LT(manyPeak - fewPeak, 12 * 1024)
                << what << ": " << fewPeak << " KiB for " << kFew << " entries, " << manyPeak
                << " KiB for " << kMany;
            QFile::remove(Path(QStringLiteral("export.out")));
            QDir(Path(QStringLiteral("export.out"))).removeRecursively();
        }
    }
}

}  // namespace
