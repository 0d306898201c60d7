// The floors of this machine for the command line's work: small programs
// without Qt that do the least the work needs, for the benchmarks to set
// each command against.
//
//   penlark_floors read FOLDER            every entry file (*.drf) read whole,
//                                         by as many threads as cores
//   penlark_floors search FOLDER BYTES    the same, and the names of the files
//                                         that hold BYTES (memmem), newest first
//   penlark_floors durable FOLDER NAME    standard input written to FOLDER/NAME
//                                         durably: a temporary file written
//                                         and synced, renamed, the folder synced
//
// Exit status 0, or 1 with a message when something could not be done.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// Files a thread takes from the shared list at a time.
constexpr size_t kBlock = 64;

int Fail(const std::string& what) {
    std::fprintf(stderr, "penlark_floors: %s: %s\n", what.c_str(), std::strerror(errno));
    return 1;
}

// The names of the folder's entry files, as readdir gives them.
void ListEntries(DIR* dir, std::vector<std::string>& names) {
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name.size() > 4 && name.ends_with(".drf") && name.front() != '.') {
            names.emplace_back(name);
        }
    }
}

// Reads the whole file into buffer (grown as needed); false when it cannot.
bool ReadWhole(int folder, const std::string& name, std::vector<char>& buffer, size_t& size) {
    const int fd = openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    size = 0;
    for (;;) {
        if (size == buffer.size()) {
            buffer.resize(buffer.size() * 2);
        }
        const ssize_t got = read(fd, buffer.data() + size, buffer.size() - size);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            close(fd);
            return false;
        }
        if (got == 0) {
            break;
        }
        size += size_t(got);
    }
    return close(fd) == 0;
}

// Every entry file read by min(cores, files) threads; with a word, the
// indexes of the files that hold it. False when a file could not be read.
bool ReadAll(int folder, const std::vector<std::string>& names, std::string_view word,
             std::vector<size_t>& matches) {
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    const size_t threads = std::max<size_t>(
        1, std::min(size_t(cores > 0 ? cores : 1), (names.size() + kBlock - 1) / kBlock));
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::vector<size_t>> found(threads);
    auto work = [&](std::vector<size_t>& mine) {
        std::vector<char> buffer(64 * 1024);
        size_t size = 0;
        for (size_t from = next.fetch_add(kBlock); from < names.size();
             from = next.fetch_add(kBlock)) {
            for (size_t i = from; i < std::min(from + kBlock, names.size()); ++i) {
                if (!ReadWhole(folder, names[i], buffer, size)) {
                    failed = true;
                    return;
                }
                if (!word.empty() && memmem(buffer.data(), size, word.data(), word.size())) {
                    mine.push_back(i);
                }
            }
        }
    };
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threads; ++t) {
        helpers.emplace_back(work, std::ref(found[t]));
    }
    work(found[0]);
    for (std::thread& helper : helpers) {
        helper.join();
    }
    for (const std::vector<size_t>& some : found) {
        matches.insert(matches.end(), some.begin(), some.end());
    }
    return !failed;
}

int ReadFolder(const char* path, std::string_view word) {
    DIR* dir = opendir(path);
    if (!dir) {
        return Fail(path);
    }
    std::vector<std::string> names;
    ListEntries(dir, names);
    std::vector<size_t> matches;
    if (!ReadAll(dirfd(dir), names, word, matches)) {
        return Fail(std::string("a file of ") + path);
    }
    closedir(dir);
    if (word.empty()) {
        std::printf("%zu\n", names.size());
        return 0;
    }
    // The program's names sort by their date and time.
    std::sort(matches.begin(), matches.end(),
              [&](size_t a, size_t b) { return names[a] > names[b]; });
    for (const size_t i : matches) {
        std::fputs(names[i].c_str(), stdout);
        std::fputc('\n', stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : Fail("standard output");
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t put = write(fd, data, size);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        data += put;
        size -= size_t(put);
    }
    return true;
}

int WriteDurably(const char* folderPath, const char* name) {
    std::string input;
    char chunk[16 * 1024];
    for (ssize_t got; (got = read(STDIN_FILENO, chunk, sizeof chunk)) != 0;) {
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return Fail("standard input");
        }
        input.append(chunk, size_t(got));
    }
    const int folder = open(folderPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return Fail(folderPath);
    }
    const std::string temporary = "." + std::string(name) + "." + std::to_string(getpid());
    const int fd = openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        return Fail(temporary);
    }
    if (!WriteAll(fd, input.data(), input.size()) || fsync(fd) != 0) {
        return Fail(temporary);
    }
    if (close(fd) != 0) {
        return Fail(temporary);
    }
    if (renameat(folder, temporary.c_str(), folder, name) != 0) {
        return Fail(name);
    }
    if (fsync(folder) != 0) {
        return Fail(folderPath);
    }
    close(folder);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "read" && argc == 3) {
        return ReadFolder(argv[2], {});
    }
    if (mode == "search" && argc == 4 && argv[3][0] != '\0') {
        return ReadFolder(argv[2], argv[3]);
    }
    if (mode == "durable" && argc == 4) {
        return WriteDurably(argv[2], argv[3]);
    }
    std::fputs("usage: penlark_floors read FOLDER | search FOLDER BYTES | durable FOLDER NAME\n",
               stderr);
    return 2;
}
