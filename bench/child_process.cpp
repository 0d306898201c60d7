/*
 * Runs one program to its end, blocking the caller and timing it on the steady clock; Median then
 * condenses the times of repeated runs.
 */
#include "bench/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>

extern char** environ;

namespace {

// The pointers lead into the strings, which must outlive the spawn unchanged; the closing null is
// the end mark that argv and envp need.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

ChildResult RunChild(const ChildRun& run) {
    ChildResult result;
    std::vector<std::string> argv = run.argv;
    std::vector<std::string> env = run.env;
    const std::vector<char*> args = Pointers(argv);
    const std::vector<char*> envp = Pointers(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!run.folder.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, run.folder.c_str());
    }
    // File actions run in the child in the order added, so after the folder change relative paths
    // here resolve in run.folder.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, run.input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, run.output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, run.errors.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(),
                                     run.env.empty() ? environ : envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The error comes back as the return value, and no child exists to wait for; started stays
    // false.
    if (spawned != 0) {
        return result;
    }
    int status = 0;
    pid_t waited = 0;
    // A signal can interrupt the wait, so it is retried until the child is reaped.
    do {
        waited = waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (waited != pid) {
        return result;
    }
    result.started = true;
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    // An even count gives the upper middle value: for 1, 2, 3, 4 index 2 holds 3.
    return values[values.size() / 2];
}
