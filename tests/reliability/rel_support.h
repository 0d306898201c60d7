#pragma once

// Helpers of the reliability tests: a watchdog that turns a hang into a
// failure, worker processes that stand in for a second copy of the program,
// and a way to run one test again in a child process under harsher
// conditions (a file size limit, no root privileges).

#include <sys/types.h>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace rel {

// Ends the whole test process with a message when it is still armed after
// the given time: a hang fails the test instead of blocking the run.
class Watchdog {
  public:
    Watchdog(std::chrono::milliseconds limit, QString what);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

  private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool disarmed_ = false;
    std::thread thread_;
};

// A rel_worker process over a diary folder and a settings file.
class Worker {
  public:
    Worker(const QString& diaryFolder, const QString& settingsFile);
    ~Worker();  // kills the process if it still runs
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    bool Running() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    void Send(const QString& line);
    // The next answer line, or nothing when none came within the timeout or
    // the process ended.
    std::optional<QString> ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Every complete line still in the pipe once the process has ended.
    QStringList DrainAfterExit();
    // SIGKILL, then reaps the process.
    void Kill();
    // "quit", then waits for the exit; gives the exit code (-1 otherwise).
    int Quit();

  private:
    bool FillBuffer(int timeoutMs);
    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    QByteArray buffer_;
};

// Running the current test again in a child process.
struct ChildOptions {
    // RLIMIT_FSIZE for the child, with SIGXFSZ ignored so that writes past
    // it fail with EFBIG; 0 for no limit.
    long long fileSizeLimit = 0;
    // Drop root's privileges (to nobody) so that permission bits apply.
    bool unprivileged = false;
    // Mount a fresh tmpfs of this many KiB over this folder, seen only by
    // the child (needs a private mount namespace; the child exits with
    // kCannotRun where that is not allowed).
    QString tmpfsAt;
    int tmpfsKib = 0;
    // Extra environment for the child, "NAME=value".
    QStringList environment;
};
// Exit code of a child that could not set up its conditions.
inline constexpr int kCannotRun = 77;
// True in the child started by RunThisTestInChild.
bool InChild();
// The child's value of an environment variable set through ChildOptions.
QString ChildEnv(const char* name);
// Re-executes this test binary for the current test only, in a child with
// the options applied before exec; gives its exit code (0: the child's test
// passed), or -1 when it did not exit normally.
int RunThisTestInChild(const ChildOptions& options);

// Makes a folder and all above it reachable for an unprivileged child.
void OpenUpForOthers(const QString& path);

}  // namespace rel
