#pragma once

// Helpers for tests of the diary data: a temporary diary folder, raw files
// and their CP932 bytes, and child processes that run without root's
// privileges or on a tiny file system.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "diary/listing/entry_list.h"

#include "diary/text/cp932.h"

namespace diary_test {

// The CP932 bytes of a text, as an entry file holds it.
inline QByteArray Sjis(const QString& text) {
    return EncodeCp932(text).bytes;
}

// Exit code a child gives when the environment cannot run the test.
inline constexpr int kCannotRun = 77;

inline QByteArray ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

// Every title of the list, newest first (each read on the way).
inline std::vector<QString> Titles(const EntryList& list) {
    std::vector<QString> titles;
    for (int i = 0; i < list.Count(); ++i) {
        titles.push_back(list.TitleAt(i));
    }
    return titles;
}

inline bool WriteRaw(const QByteArray& path, const QByteArray& data) {
    const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    const bool ok = write(fd, data.constData(), size_t(data.size())) == data.size();
    return close(fd) == 0 && ok;
}

inline bool WriteRaw(const QString& path, const QByteArray& data) {
    return WriteRaw(QFile::encodeName(path), data);
}

// Every name in the folder (files, folders, anything), as raw bytes, sorted;
// the history's own hidden folder left out, which its own tests look into.
inline std::vector<std::string> RawNames(const QString& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        return names;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && name != ".penlark-history") {
            names.push_back(name);
        }
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Runs body in a forked child and gives its exit code (or -1 when it did not
// exit normally). body returns 0 for success; it reports details on stderr.
inline int RunInChild(const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        return -1;
    }
    if (pid == 0) {
        const int rc = body();
        std::fflush(nullptr);
        _exit(rc);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// In a child: drop root's privileges so that permission bits apply.
inline bool DropRoot() {
    if (geteuid() != 0) {
        return true;
    }
    return setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0 &&
           geteuid() == 65534;
}

// Runs body in a child without root's privileges (anyone may traverse the
// test folders: they are made world-readable by the caller).
inline int RunUnprivileged(const std::function<int()>& body) {
    return RunInChild([&body] {
        if (!DropRoot()) {
            return kCannotRun;
        }
        return body();
    });
}

// Runs body in a child whose view of `folder` is a fresh tmpfs of a few
// pages that is already full, or gives kCannotRun where mounting is not
// allowed.
inline int RunOnFullDisk(const QString& folder, const std::function<int()>& body) {
    return RunInChild([&] {
        const QByteArray path = QFile::encodeName(folder);
        if (unshare(CLONE_NEWNS) != 0) {
            return kCannotRun;
        }
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return kCannotRun;
        }
        if (mount("tmpfs", path.constData(), "tmpfs", 0, "size=64k,mode=0777") != 0) {
            return kCannotRun;
        }
        // Fill every block.
        const QByteArray filler = path + "/filler";
        const int fd = open(filler.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            return kCannotRun;
        }
        const QByteArray chunk(4096, 'x');
        while (write(fd, chunk.constData(), size_t(chunk.size())) > 0) {
        }
        char one = 'x';
        while (write(fd, &one, 1) > 0) {
        }
        close(fd);
        return body();
    });
}

// A child's check: prints what failed and gives 1.
#define CHILD_CHECK(cond)                                                                       \
    do {                                                                                        \
        if (!(cond)) {                                                                          \
            std::fprintf(stderr, "%s:%d: child check failed: %s\n", __FILE__, __LINE__, #cond); \
            return 1;                                                                           \
        }                                                                                       \
    } while (0)

// A temporary folder that other users may enter (tests drop root in a
// child), removed at the end.
class TempFolder {
  public:
    TempFolder() { chmod(QFile::encodeName(dir_.path()).constData(), 0755); }
    ~TempFolder() {
        // QTemporaryDir cannot remove names that are not UTF-8.
        const QByteArray path = QFile::encodeName(dir_.path());
        for (const std::string& name : RawNames(dir_.path())) {
            const QByteArray raw(name.c_str());
            if (QFile::encodeName(QFile::decodeName(raw)) != raw) {
                const QByteArray full = path + '/' + raw;
                if (unlink(full.constData()) != 0) {
                    rmdir(full.constData());
                }
            }
        }
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    bool Valid() const { return dir_.isValid(); }
    QString Path() const { return dir_.path(); }
    QString File(const QString& name) const { return dir_.filePath(name); }
    QString MakeFolder(const QString& name, mode_t mode = 0755) const {
        const QString p = dir_.filePath(name);
        mkdir(QFile::encodeName(p).constData(), mode);
        chmod(QFile::encodeName(p).constData(), mode);
        return p;
    }

  private:
    QTemporaryDir dir_;
};

}  // namespace diary_test
