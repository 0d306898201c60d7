/*
 * Runs parts of a test under a time limit or in other processes. A watchdog thread waits on a
 * condition variable and ends the process if it is not disarmed in time. A worker is forked with a
 * pipe to its input and one from its output; lines go out whole, and answers collect in a buffer
 * from which complete lines are cut. The current test can also be started again in a child, where
 * mount, file size limit and user change are applied between fork and exec, and the exit code
 * carries the result back.
 */
#include "tests/reliability/rel_support.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#ifndef REL_WORKER_PATH
#error "REL_WORKER_PATH must name the rel_worker executable"
#endif

extern char** environ;

namespace rel {

Watchdog::Watchdog(std::chrono::milliseconds limit, QString what) {
    thread_ = std::thread([this, limit, what = std::move(what)] {
        std::unique_lock lock(mutex_);
        // The predicate covers spurious wakeups and a disarm that comes before this thread starts
        // waiting; the result is false only if the limit passes while still armed.
        if (!done_.wait_for(lock, limit, [this] { return disarmed_; })) {
            std::fprintf(stderr, "\nWATCHDOG: %s did not finish within %lld ms\n",
                         what.toUtf8().constData(), static_cast<long long>(limit.count()));
            std::fflush(stderr);
            // Skips destructors and exit handlers, which could block on the very thread that
            // hangs.
            _exit(3);
        }
    });
}

Watchdog::~Watchdog() {
    {
        // Setting the flag under the mutex keeps the notification from falling between the
        // waiter's check and its sleep.
        const std::lock_guard lock(mutex_);
        disarmed_ = true;
    }
    done_.notify_all();
    thread_.join();
}

Worker::Worker(const QString& diaryFolder, const QString& settingsFile) {
    int in[2];
    int out[2];
    // Close-on-exec keeps these ends out of other children; a stray copy of a write end would hide
    // the end of file from the reader.
    if (pipe2(in, O_CLOEXEC) != 0) {
        return;
    }
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return;
    }
    const QByteArray folder = QFile::encodeName(diaryFolder);
    const QByteArray settings = QFile::encodeName(settingsFile);
    // Output still buffered at the fork would exist in both processes and could be printed twice.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // The descriptors made by dup2 do not inherit close-on-exec, so they survive the exec
        // while the original pipe ends close.
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        char* const args[] = {const_cast<char*>(REL_WORKER_PATH), const_cast<char*>(folder.data()),
                              const_cast<char*>(settings.data()), nullptr};
        execve(REL_WORKER_PATH, args, environ);
        _exit(127);
    }
    // The parent drops the child's ends; while it held the write end of the output pipe, reading
    // would never reach end of file.
    close(in[0]);
    close(out[1]);
    if (pid < 0) {
        close(in[1]);
        close(out[0]);
        return;
    }
    pid_ = pid;
    toChild_ = in[1];
    fromChild_ = out[0];
}

Worker::~Worker() {
    if (pid_ > 0) {
        Kill();
    }
    if (toChild_ >= 0) {
        close(toChild_);
    }
    if (fromChild_ >= 0) {
        close(fromChild_);
    }
}

void Worker::Send(const QString& line) {
    if (toChild_ < 0) {
        return;
    }
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    qsizetype done = 0;
    while (done < bytes.size()) {
        // A pipe may take only part of the bytes, so the loop goes on from the count already
        // written.
        const ssize_t n = write(toChild_, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        done += n;
    }
}

// Returns false alike for a timeout, an error and end of file; on success it appends one chunk,
// which may hold several lines or a piece of one.
bool Worker::FillBuffer(int timeoutMs) {
    pollfd p{fromChild_, POLLIN, 0};
    int r;
    do {
        r = poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    if (r <= 0) {
        return false;
    }
    char chunk[65536];
    const ssize_t n = read(fromChild_, chunk, sizeof chunk);
    if (n <= 0) {
        return false;
    }
    buffer_.append(chunk, n);
    return true;
}

std::optional<QString> Worker::ReadLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        const qsizetype end = buffer_.indexOf('\n');
        if (end >= 0) {
            const QString line = QString::fromUtf8(buffer_.left(end));
            buffer_.remove(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Once the deadline has passed the wait is clamped to 0, which still picks up data already
        // in the pipe; a negative timeout would make poll wait forever.
        if (fromChild_ < 0 || !FillBuffer(int(std::max<long long>(0, left.count())))) {
            return std::nullopt;
        }
    }
}

QStringList Worker::DrainAfterExit() {
    QStringList lines;
    // With the writer gone, poll reports the hang-up at once and read gives 0, which ends the
    // loop; a living worker could merely be between two writes.
    while (FillBuffer(0)) {
    }
    while (true) {
        const qsizetype end = buffer_.indexOf('\n');
        if (end < 0) {
            break;
        }
        lines.append(QString::fromUtf8(buffer_.left(end)));
        buffer_.remove(0, end + 1);
    }
    buffer_.clear();  // a partial line cannot be: each line is one write()
    return lines;
}

void Worker::Kill() {
    if (pid_ <= 0) {
        return;
    }
    kill(pid_, SIGKILL);
    int status = 0;
    // Until it is reaped the process keeps its pid, so the signal above cannot hit a stranger. The
    // pipes stay open, so output can still be drained afterwards.
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

// Waits without a time limit of its own; a worker ended by a signal gives -1, as does one that is
// not running.
int Worker::Quit() {
    if (pid_ <= 0) {
        return -1;
    }
    Send(QStringLiteral("quit"));
    int status = 0;
    pid_t r;
    do {
        r = waitpid(pid_, &status, 0);
    } while (r < 0 && errno == EINTR);
    pid_ = -1;
    return r > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

constexpr const char* kChildMarker = "PENLARK_REL_CHILD";

}  // namespace

bool InChild() {
    return qEnvironmentVariableIsSet(kChildMarker);
}

QString ChildEnv(const char* name) {
    return qEnvironmentVariable(name);
}

int RunThisTestInChild(const ChildOptions& options) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!test) {
        return -1;
    }
    const std::string filter =
        std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();

    // Everything the child needs is prepared before fork: between fork and
    // exec only async-signal-safe calls are made.
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        envStrings.emplace_back(*e);
    }
    envStrings.emplace_back(std::string(kChildMarker) + "=1");
    for (const QString& extra : options.environment) {
        envStrings.push_back(extra.toStdString());
    }
    std::vector<char*> env;
    // Pointers are taken only after the last string is added, since growth of the vector would
    // move the strings and leave them dangling.
    for (std::string& s : envStrings) {
        env.push_back(s.data());
    }
    env.push_back(nullptr);
    QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    // Another user cannot start a program inside a checkout that lies in a
    // folder closed to others (a 0700 home, mktemp -d): that child starts a
    // copy in a folder anyone may enter.
    std::optional<QTemporaryDir> reachable;
    if (options.unprivileged && geteuid() == 0) {
        // The optional lives to the end of the function, so the copy is removed only after the
        // child has been waited for.
        reachable.emplace(QDir::tempPath() + QStringLiteral("/penlark-child-XXXXXX"));
        const QString copy = reachable->filePath(QFileInfo(program).fileName());
        if (!reachable->isValid() ||
            chmod(QFile::encodeName(reachable->path()).constData(), 0755) != 0 ||
            !QFile::copy(program, copy) || chmod(QFile::encodeName(copy).constData(), 0755) != 0) {
            std::fprintf(stderr, "cannot copy %s to a folder other users may enter\n",
                         QFile::encodeName(program).constData());
            return kCannotRun;
        }
        program = copy;
    }
    std::string self = QFile::encodeName(program).toStdString();
    std::string filterArg = filter;
    char* const args[] = {self.data(), filterArg.data(), nullptr};
    // Soft and hard limit are the same value, so an unprivileged child cannot raise it again.
    const rlimit limit{rlim_t(options.fileSizeLimit), rlim_t(options.fileSizeLimit)};
    const QByteArray tmpfsPath = QFile::encodeName(options.tmpfsAt);
    // For 512 KiB this reads "size=512k,mode=0777"; the open mode lets a child without root write
    // there.
    const QByteArray tmpfsData = "size=" + QByteArray::number(options.tmpfsKib) + "k,mode=0777";

    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        return -1;
    }
    if (pid == 0) {
        if (!tmpfsPath.isEmpty()) {
            // The new namespace's mounts are made private first, or the tmpfs could propagate back
            // to the parent's. All this needs privileges, so it comes before the user change.
            if (unshare(CLONE_NEWNS) != 0 ||
                mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("tmpfs", tmpfsPath.constData(), "tmpfs", 0, tmpfsData.constData()) != 0) {
                _exit(kCannotRun);
            }
        }
        if (options.fileSizeLimit > 0) {
            signal(SIGXFSZ, SIG_IGN);  // stays ignored across exec
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                _exit(kCannotRun);
            }
        }
        if (options.unprivileged && geteuid() == 0) {
            // Groups go first and the user last: after setuid the process no longer has the right
            // to change its groups.
            if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
                _exit(kCannotRun);
            }
            // The temporary folder itself may lie where other users cannot go.
            if (access(args[0], X_OK) != 0) {
                constexpr char kUnreachable[] =
                    "the unprivileged child cannot reach the test program\n";
                write(STDERR_FILENO, kUnreachable, sizeof kUnreachable - 1);
                _exit(kCannotRun);
            }
        }
        execve(args[0], args, env.data());
        _exit(127);
    }
    int status = 0;
    pid_t r;
    do {
        r = waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    // A child ended by a signal, such as a crash, has no exit code and gives -1.
    if (r != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// Walks upwards and stops before the root: /tmp/a/b opens /tmp/a/b, /tmp/a and /tmp. If the path
// is a file, only the folders above it change.
void OpenUpForOthers(const QString& path) {
    QString p = QFileInfo(path).absoluteFilePath();
    while (!p.isEmpty() && p != QStringLiteral("/")) {
        struct stat st {};
        const QByteArray local = QFile::encodeName(p);
        if (stat(local.constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
            // Adds read and enter for others and keeps the mode bits already set.
            chmod(local.constData(), st.st_mode | S_IXOTH | S_IROTH);
        }
        p = QFileInfo(p).path();
    }
}

}  // namespace rel
