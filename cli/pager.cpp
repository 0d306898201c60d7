#include "cli/pager.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArrayList>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cwchar>
#include <vector>

#include "diary/files/posix_write.h"

extern char** environ;

Pager::Pager(int rows, int columns, QByteArray command)
    : rows_(rows), columns_(columns), command_(std::move(command)) {}

Pager::~Pager() {
    Finish();
}

QByteArray Pager::CommandForStandardOutput() {
    if (isatty(STDOUT_FILENO) != 1) {
        return {};
    }
    const char* pager = std::getenv("PAGER");
    const QByteArray command = pager == nullptr ? QByteArray("less") : QByteArray(pager).trimmed();
    return command == "cat" ? QByteArray() : command;
}

void Pager::ScreenSize(int& rows, int& columns) {
    winsize size{};
    const bool told = ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0;
    rows = told && size.ws_row > 0 ? size.ws_row : 24;
    columns = told && size.ws_col > 0 ? size.ws_col : 80;
}

void Pager::CountScreenLines(QByteArrayView bytes) {
    // Display columns in the locale's encoding: a wide character takes two.
    std::mbstate_t state{};
    const char* at = bytes.data();
    const char* const end = at + bytes.size();
    while (at < end && screenLines_ < rows_) {
        if (*at == '\n') {
            ++screenLines_;
            lineWidth_ = 0;
            ++at;
            continue;
        }
        wchar_t c = 0;
        const size_t n = std::mbrtowc(&c, at, size_t(end - at), &state);
        if (n == size_t(-1) || n == size_t(-2) || n == 0) {
            state = {};
            ++at;
            ++lineWidth_;
        } else {
            at += n;
            lineWidth_ += std::max(0, wcwidth(c));
        }
        if (lineWidth_ > columns_) {
            ++screenLines_;
            lineWidth_ = lineWidth_ - columns_;
        }
    }
}

int Pager::Write(QByteArrayView bytes) {
    if (pipe_ >= 0) {
        return WriteAll(pipe_, bytes);
    }
    held_.append(bytes.data(), bytes.size());
    CountScreenLines(bytes);
    // Up to rows - 1 lines fit on the screen with the prompt after them.
    if (screenLines_ < rows_) {
        return 0;
    }
    if (const int err = Start(); err != 0) {
        // No pager: the output goes to the terminal as it is.
        command_.clear();
        const int written = WriteAll(STDOUT_FILENO, held_);
        held_.clear();
        return written;
    }
    const int written = WriteAll(pipe_, held_);
    held_.clear();
    return written;
}

int Pager::Start() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return errno;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
    // less, and lv, page without clearing the screen and quit at once when
    // the text fits after all, unless the user says otherwise (as git does).
    QByteArrayList added;
    if (std::getenv("LESS") == nullptr) {
        added.append("LESS=FRX");
    }
    if (std::getenv("LV") == nullptr) {
        added.append("LV=-c");
    }
    std::vector<char*> env;
    for (QByteArray& pair : added) {
        env.push_back(pair.data());
    }
    for (char** e = environ; *e != nullptr; ++e) {
        env.push_back(*e);
    }
    env.push_back(nullptr);
    // The command is the user's own setting, run by the shell as every
    // program that honours PAGER runs it.
    char sh[] = "/bin/sh";
    char dashC[] = "-c";
    char* argv[] = {sh, dashC, command_.data(), nullptr};
    const int err = posix_spawn(&pager_, sh, &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(ends[0]);
    if (err != 0) {
        close(ends[1]);
        pager_ = -1;
        return err;
    }
    pipe_ = ends[1];
    // Ctrl+C and Ctrl+\ are the pager's while it shows the text.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGQUIT, SIG_IGN);
    return 0;
}

int Pager::Finish() {
    int err = 0;
    if (!held_.isEmpty()) {
        err = WriteAll(STDOUT_FILENO, held_);
        held_.clear();
    }
    if (pipe_ >= 0) {
        close(pipe_);
        pipe_ = -1;
    }
    if (pager_ > 0) {
        int status = 0;
        while (waitpid(pager_, &status, 0) < 0 && errno == EINTR) {
        }
        pager_ = -1;
    }
    return err;
}
