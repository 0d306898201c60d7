// penlark_peak REPORT PROGRAM [ARGS...]: runs the program as its child and
// writes its largest resident set to REPORT ("maxrss_kib=N").
//
// A process started straight from the benchmark program cannot tell its
// own: the kernel keeps the high-water mark of the memory a process
// replaces when it starts another program, and a spawned child first runs
// in the benchmark program's memory. This program is small, and forks
// before it starts the one measured. Its exit status is the child's.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: penlark_peak REPORT PROGRAM [ARGS...]\n", stderr);
        return 2;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("penlark_peak: fork");
        return 1;
    }
    if (pid == 0) {
        execv(argv[2], argv + 2);
        std::fprintf(stderr, "penlark_peak: %s: %s\n", argv[2], std::strerror(errno));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    pid_t waited = 0;
    do {
        waited = wait4(pid, &status, 0, &usage);
    } while (waited < 0 && errno == EINTR);
    if (waited != pid) {
        std::perror("penlark_peak: wait4");
        return 1;
    }
    FILE* report = std::fopen(argv[1], "w");
    if (!report || std::fprintf(report, "maxrss_kib=%ld\n", usage.ru_maxrss) < 0 ||
        std::fclose(report) != 0) {
        std::perror("penlark_peak: the report");
        return 1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
