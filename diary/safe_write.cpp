#include "diary/safe_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <utility>

#include "diary/entry_file.h"
#include "diary/folder_stream.h"
#include "diary/posix_write.h"
#include "diary/unique_fd.h"

namespace {

constexpr int kTempNameAttempts = 16;

// A nameless file is given a name through its descriptor's entry here;
// linkat with AT_EMPTY_PATH would need a capability most users lack.
QByteArray DescriptorPath(int fd) {
    return "/proc/self/fd/" + QByteArray::number(fd);
}

// One file being written in folder dirfd. It owns the file's descriptor and
// removes a temporary name it gave the file unless the file has moved from
// there to its place.
class PendingFile {
  public:
    PendingFile(int dirfd, const SafeWriteOptions& options) : dirfd_(dirfd), options_(options) {}
    ~PendingFile() {
        fd_.Reset();
        if (!temp_.isEmpty()) {
            unlinkat(dirfd_, temp_.constData(), 0);
        }
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Creates the file with permissions mode (the umask applies unless
    // exactMode) and puts bytes on disk. Gives 0 or the errno.
    int Write(QByteArrayView bytes, mode_t mode, bool exactMode) {
        int err = Create(mode);
        if (err == 0 && exactMode && fchmod(fd_.Get(), mode) != 0) {
            err = errno;
        }
        if (err == 0) {
            err = WriteAll(fd_.Get(), bytes);
        }
        if (err == 0 && fsync(fd_.Get()) != 0) {
            err = errno;
        }
        // A nameless file needs its descriptor until it has a name; the data
        // are on disk already, so closing it later cannot lose any.
        if (err == 0 && !nameless_) {
            err = fd_.CloseChecked();
        }
        return err;
    }

    // Gives the written file the name without replacing anything there:
    // 0, EEXIST when the name is taken, or another errno.
    int LinkAs(const QByteArray& name) {
        if (nameless_) {
            return linkat(AT_FDCWD, DescriptorPath(fd_.Get()).constData(), dirfd_, name.constData(),
                          AT_SYMLINK_FOLLOW) == 0
                       ? 0
                       : errno;
        }
        if (renameat2(dirfd_, temp_.constData(), dirfd_, name.constData(), RENAME_NOREPLACE) == 0) {
            temp_.clear();
            return 0;
        }
        const int err = errno;
        if (err != EINVAL && err != ENOSYS && err != ENOTSUP) {
            return err;
        }
        // The file system has no RENAME_NOREPLACE: a hard link fails the same
        // way on a taken name, and the temporary name goes afterwards.
        if (linkat(dirfd_, temp_.constData(), dirfd_, name.constData(), 0) != 0) {
            return errno;
        }
        unlinkat(dirfd_, std::exchange(temp_, {}).constData(), 0);
        return 0;
    }

    // Moves the written file to name in place of whatever is there.
    int RenameOver(const QByteArray& name) {
        if (nameless_ && temp_.isEmpty()) {
            // A rename needs a name to move: the file takes a hidden one
            // for the moment between the two calls.
            int err = EEXIST;
            for (int attempt = 0; attempt < kTempNameAttempts && err == EEXIST; ++attempt) {
                const QByteArray temp = TemporaryName(options_.tempPrefix);
                err = linkat(AT_FDCWD, DescriptorPath(fd_.Get()).constData(), dirfd_,
                             temp.constData(), AT_SYMLINK_FOLLOW) == 0
                          ? 0
                          : errno;
                if (err == 0) {
                    temp_ = temp;
                }
            }
            if (err != 0) {
                return err;
            }
        }
        if (renameat(dirfd_, temp_.constData(), dirfd_, name.constData()) != 0) {
            return errno;
        }
        temp_.clear();
        return 0;
    }

  private:
    int Create(mode_t mode) {
        if (options_.nameless && access("/proc/self/fd", X_OK) == 0) {
            fd_ = UniqueFd(openat(dirfd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
            if (fd_.Valid()) {
                nameless_ = true;
                return 0;
            }
            // This file system has no nameless files: a hidden name instead.
        }
        for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
            QByteArray temp = TemporaryName(options_.tempPrefix);
            fd_ = UniqueFd(openat(dirfd_, temp.constData(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
            if (fd_.Valid()) {
                temp_ = std::move(temp);
                return 0;
            }
            if (errno != EEXIST) {
                return errno;
            }
        }
        return EEXIST;
    }

    const int dirfd_;
    const SafeWriteOptions& options_;
    UniqueFd fd_;
    bool nameless_ = false;
    QByteArray temp_;  // the file's temporary name while it has one
};

}  // namespace

QByteArray TemporaryName(QByteArrayView prefix) {
    const quint64 value = QRandomGenerator::system()->generate64();
    return prefix.toByteArray() + QByteArray::number(value, 16).rightJustified(16, '0') + ".tmp";
}

SafeWriteResult WriteNewFile(int dirfd, QByteArrayView bytes,
                             const std::function<QByteArray(int)>& nameAt, int attempts,
                             const SafeWriteOptions& options) {
    SafeWriteResult result;
    PendingFile file(dirfd, options);
    result.error = file.Write(bytes, options.newMode, false);
    if (result.error != 0) {
        return result;
    }
    result.error = EEXIST;
    for (int i = 0; i < attempts && result.error == EEXIST; ++i) {
        QByteArray name = nameAt(i);
        result.error = file.LinkAs(name);
        if (result.error == 0) {
            result.name = std::move(name);
        }
    }
    if (result.Ok()) {
        fsync(dirfd);  // the new name itself; best effort
    }
    return result;
}

SafeWriteResult ReplaceFile(int dirfd, const QByteArray& name, QByteArrayView bytes,
                            const SafeWriteOptions& options) {
    SafeWriteResult result;
    struct stat old {};
    const bool replacesFile =
        fstatat(dirfd, name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode);
    PendingFile file(dirfd, options);
    result.error = replacesFile ? file.Write(bytes, old.st_mode & 07777, true)
                                : file.Write(bytes, options.newMode, false);
    if (result.error != 0) {
        return result;
    }
    // Checked as late as can be: the file must not have changed while the
    // new bytes were being written.
    if (options.expected && StampEntryFile(dirfd, name.constData()) != *options.expected) {
        result.error = ESTALE;
        result.targetChanged = true;
        return result;
    }
    result.error = file.RenameOver(name);
    if (result.Ok()) {
        result.name = name;
        fsync(dirfd);  // the new name itself; best effort
    }
    return result;
}

int RemoveStaleTemporaries(int dirfd, QByteArrayView prefix, qint64 maxAgeSeconds, qint64 now) {
    FolderStream stream(dirfd);
    if (!stream.Valid()) {
        return 0;
    }
    const time_t cutoff = time_t((now < 0 ? qint64(time(nullptr)) : now) - maxAgeSeconds);
    const uid_t self = geteuid();
    int removed = 0;
    while (const dirent* e = stream.Next()) {
        const QByteArrayView name(e->d_name);
        if (!name.startsWith(prefix) || !name.endsWith(".tmp")) {
            continue;
        }
        // A file can keep an old modification time under a new name (a
        // delete moves the entry aside to a hidden name, which sets its
        // change time), so both must be old.
        struct stat st {};
        if (fstatat(dirfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != self || st.st_mtime > cutoff || st.st_ctime > cutoff) {
            continue;
        }
        if (unlinkat(dirfd, e->d_name, 0) == 0) {
            ++removed;
        }
    }
    return removed;
}
