// Start-up the way a user sees it: from starting the installed program to
// the first picture of its main window on the X server, on generated
// diaries of several sizes. A private Xvfb (and D-Bus session) runs for the
// benchmark; the XDamage extension reports the first drawing on the window.
// The sizes take turns, round after round, so that whatever else the
// machine does meanwhile falls on all of them alike; each round starts the
// program twice per size, in turns: with its listing index in place, as
// every start after the first finds it, and with the index removed, as the
// very first start does.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_programs.h"
#include "bench/generated_diary.h"
#include "diary/listing/listing_index.h"

// Xlib defines Bool and Status as macros: after every Qt header.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 21;
constexpr auto kStartLimit = std::chrono::seconds(20);
const int kSizes[] = {0, 5000, 50000, 200000};

std::string FindOnPath(const char* name) {
    const char* path = getenv("PATH");
    for (const QByteArray& dir : QByteArray(path ? path : "/usr/bin:/bin").split(':')) {
        const std::string candidate = dir.toStdString() + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

// A child process that prints one line on a pipe once it is ready (Xvfb its
// display number, dbus-daemon its address); ended with the benchmark.
class Helper {
  public:
    ~Helper() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    // argv may contain "@FD@", replaced by the pipe's descriptor number.
    std::optional<std::string> Start(std::vector<std::string> argv) {
        int fds[2];
        if (pipe(fds) != 0) {
            return std::nullopt;
        }
        for (std::string& arg : argv) {
            const auto at = arg.find("@FD@");
            if (at != std::string::npos) {
                arg.replace(at, 4, std::to_string(fds[1]));
            }
        }
        std::vector<char*> args;
        for (std::string& arg : argv) {
            args.push_back(arg.data());
        }
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::string line;
        if (spawned == 0) {
            pollfd p{fds[0], POLLIN, 0};
            char c;
            while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') {
                line += c;
            }
        } else {
            pid_ = -1;
        }
        close(fds[0]);
        if (line.empty()) {
            return std::nullopt;
        }
        return line;
    }

  private:
    pid_t pid_ = -1;
};

// Measures starts of the program under one X server.
class StartMeter {
  public:
    explicit StartMeter(Display* display) : display_(display) {
        int error = 0;
        XDamageQueryExtension(display_, &damageEvent_, &error);
        root_ = DefaultRootWindow(display_);
        XSelectInput(display_, root_, SubstructureNotifyMask);
        protocols_ = XInternAtom(display_, "WM_PROTOCOLS", False);
        deleteWindow_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
        XSync(display_, False);
    }

    // Milliseconds from starting program (in its own folder) to the first
    // damage of a window it made; the window is then closed as the close
    // box would, and the program waited for. Nothing when it failed.
    std::optional<double> Start(const std::string& program, const std::vector<std::string>& env) {
        std::vector<char*> envp;
        std::vector<std::string> envCopy = env;
        for (std::string& e : envCopy) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        std::string programCopy = program;
        char* argv[] = {programCopy.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const Clock::time_point start = Clock::now();
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            return std::nullopt;
        }

        std::vector<Damage> damages;
        std::optional<double> elapsed;
        Window painted = 0;
        while (!elapsed && Clock::now() - start < kStartLimit) {
            if (!XPending(display_)) {
                pollfd p{ConnectionNumber(display_), POLLIN, 0};
                poll(&p, 1, 100);
                continue;
            }
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == CreateNotify && event.xcreatewindow.parent == root_) {
                // Before the program can draw on it.
                damages.push_back(
                    XDamageCreate(display_, event.xcreatewindow.window, XDamageReportNonEmpty));
                XFlush(display_);
            } else if (event.type == damageEvent_ + XDamageNotify) {
                elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                painted = reinterpret_cast<XDamageNotifyEvent*>(&event)->drawable;
            }
        }
        if (painted != 0) {
            XEvent close{};
            close.xclient.type = ClientMessage;
            close.xclient.window = painted;
            close.xclient.message_type = protocols_;
            close.xclient.format = 32;
            close.xclient.data.l[0] = long(deleteWindow_);
            close.xclient.data.l[1] = CurrentTime;
            XSendEvent(display_, painted, False, NoEventMask, &close);
            XFlush(display_);
        }
        // The program writes its listing index as it ends.
        const Clock::time_point closing = Clock::now();
        bool ended = false;
        while (!ended && Clock::now() - closing < std::chrono::seconds(10)) {
            ended = waitpid(pid, nullptr, WNOHANG) == pid;
            if (!ended) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            elapsed.reset();
        }
        for (const Damage damage : damages) {
            XDamageDestroy(display_, damage);
        }
        XSync(display_, False);
        while (XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
        }
        return elapsed;
    }

  private:
    Display* display_;
    int damageEvent_ = 0;
    Window root_ = 0;
    Atom protocols_ = 0;
    Atom deleteWindow_ = 0;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Waits until the folder's last change lies far enough back for the
// program to write its listing index.
void WaitUntilQuiet(const QString& folder) {
    struct stat st {};
    if (stat(QFile::encodeName(folder).constData(), &st) != 0) {
        return;
    }
    const double last = std::max(double(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec * 1e-9,
                                 double(st.st_ctim.tv_sec) + st.st_ctim.tv_nsec * 1e-9);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const double wait = last + 3.3 - (double(now.tv_sec) + now.tv_nsec * 1e-9);
    if (wait > 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    }
}

// A file in place as a link to the built one, or a copy where no link can be.
bool PlaceFile(const QByteArray& built, const QByteArray& target) {
    return access(target.constData(), R_OK) == 0 ||
           link(built.constData(), target.constData()) == 0 ||
           QFile::copy(QFile::decodeName(built), QFile::decodeName(target));
}

// The program in the diary's folder with its windows' module, as an install
// puts them there.
std::string PlaceProgram(const QString& folder) {
    const QByteArray target = QFile::encodeName(folder) + "/penlark";
    const QString moduleFolder =
        QDir(folder).filePath(QFile::decodeName(WindowsModuleFromProgram()));
    const QByteArray module = QFile::encodeName(QDir::cleanPath(
        moduleFolder + u'/' + QFileInfo(QFile::decodeName(WindowsModule())).fileName()));
    if (!QDir().mkpath(moduleFolder) || !PlaceFile(WindowsModule(), module) ||
        !PlaceFile(PenlarkProgram(), target)) {
        return {};
    }
    return target.toStdString();
}

void StartToFirstPaintOutside(benchmark::State& state) {
    const std::string xvfb = FindOnPath("Xvfb");
    if (xvfb.empty() || access(PenlarkProgram().constData(), X_OK) != 0) {
        state.SkipWithError("needs Xvfb and the program");
        return;
    }
    std::vector<std::string> programs;
    for (const int size : kSizes) {
        programs.push_back(PlaceProgram(GeneratedDiary(size)));
        if (programs.back().empty()) {
            state.SkipWithError("cannot place the program beside a diary");
            return;
        }
    }
    QTemporaryDir home;
    const QString config = home.filePath(QStringLiteral("config"));
    const QString cache = home.filePath(QStringLiteral("cache"));
    const QString runtime = home.filePath(QStringLiteral("runtime"));
    QDir().mkpath(config + QStringLiteral("/penlark"));
    QDir().mkpath(cache);
    QDir().mkpath(runtime);
    chmod(QFile::encodeName(runtime).constData(), 0700);
    {
        QFile settings(config + QStringLiteral("/penlark/at.ini"));
        if (!settings.open(QIODevice::WriteOnly) || settings.write("[sv]\nlog0=DONE.\n") < 0) {
            state.SkipWithError("cannot write the settings");
            return;
        }
    }

    Helper server;
    const std::optional<std::string> display =
        server.Start({xvfb, "-displayfd", "@FD@", "-noreset", "-nolisten", "tcp", "-screen", "0",
                      "1024x768x24"});
    if (!display) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    Helper bus;
    std::optional<std::string> busAddress;
    if (const std::string daemon = FindOnPath("dbus-daemon"); !daemon.empty()) {
        busAddress = bus.Start({daemon, "--session", "--nofork", "--print-address=@FD@"});
    }

    const std::string displayName = ":" + *display;
    Display* x = XOpenDisplay(displayName.c_str());
    if (!x) {
        state.SkipWithError("cannot reach Xvfb");
        return;
    }
    // Windows that go before their damage is destroyed make harmless errors.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    StartMeter meter(x);
    const std::vector<std::string> env = {
        "PATH=/usr/bin:/bin",
        "LANG=C.UTF-8",
        "DISPLAY=" + displayName,
        "QT_QPA_PLATFORM=xcb",
        "HOME=" + home.path().toStdString(),
        "XDG_CONFIG_HOME=" + config.toStdString(),
        "XDG_CACHE_HOME=" + cache.toStdString(),
        "XDG_RUNTIME_DIR=" + runtime.toStdString(),
        "DBUS_SESSION_BUS_ADDRESS=" + busAddress.value_or("disabled:"),
    };
    // The index of one diary, where the program keeps it.
    const QByteArray indexFolder = QFile::encodeName(cache + QStringLiteral("/penlark"));
    auto forgetIndex = [&](int size) {
        const QString folder = QFileInfo(GeneratedDiary(size)).canonicalFilePath();
        unlink(ListingIndexFile(indexFolder, QFile::encodeName(folder)).constData());
    };

    const size_t n = std::size(kSizes);
    std::vector<std::vector<double>> indexed(n), first(n);
    for (auto _ : state) {
        for (const int size : kSizes) {
            WaitUntilQuiet(GeneratedDiary(size));
        }
        // A first round writes the indexes and warms the caches.
        for (size_t i = 0; i < n; ++i) {
            meter.Start(programs[i], env);
        }
        for (int round = 0; round < kRounds; ++round) {
            for (size_t k = 0; k < n; ++k) {
                const size_t i = (k + size_t(round)) % n;
                // Each start ends by writing the index again; which of the
                // two comes first changes from round to round.
                std::optional<double> withIndex, withoutIndex;
                if (round % 2 == 0) {
                    withIndex = meter.Start(programs[i], env);
                    forgetIndex(kSizes[i]);
                    withoutIndex = meter.Start(programs[i], env);
                } else {
                    forgetIndex(kSizes[i]);
                    withoutIndex = meter.Start(programs[i], env);
                    withIndex = meter.Start(programs[i], env);
                }
                if (!withIndex || !withoutIndex) {
                    state.SkipWithError("the program did not paint its window");
                    XCloseDisplay(x);
                    return;
                }
                indexed[i].push_back(*withIndex);
                first[i].push_back(*withoutIndex);
            }
        }
    }
    XCloseDisplay(x);
    for (size_t i = 0; i < n; ++i) {
        state.counters["ms_" + std::to_string(kSizes[i])] = Median(indexed[i]);
        state.counters["first_ms_" + std::to_string(kSizes[i])] = Median(first[i]);
    }
}

}  // namespace

BENCHMARK(StartToFirstPaintOutside)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
