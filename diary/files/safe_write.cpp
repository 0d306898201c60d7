#include "diary/files/safe_write.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QCryptographicHash>
#include <QList>
#include <QRandomGenerator>
#include <QSysInfo>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <limits>
#include <thread>
#include <utility>

#include "diary/files/clock.h"
#include "diary/files/entry_file.h"
#include "diary/files/file_stamp.h"
#include "diary/files/folder_stream.h"
#include "diary/files/posix_write.h"
#include "diary/files/unique_fd.h"

namespace {

constexpr int kTempNameAttempts = 16;
// Another of the program's writers holds a file's lock for a rename, well
// under a millisecond; a lock held this long is some other program's.
constexpr std::chrono::milliseconds kLockWait{2000};
constexpr std::chrono::milliseconds kLockPoll{1};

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

    // Creates the file with permissions mode and puts what put() writes to
    // its descriptor on disk. Gives 0 or the errno.
    int Write(const std::function<int(int fd)>& put, FileMode mode) {
        // An exact mode is set on the open file before any byte is written;
        // until then the file is owner only at most.
        int err = Create(mode.Exact() ? (mode.Bits() & 0600) : mode.Bits());
        if (err == 0 && mode.Exact() && fchmod(fd_.Get(), mode.Bits()) != 0) {
            err = errno;
        }
        if (err == 0) {
            err = put(fd_.Get());
        }
        if (err == 0 && options_.durable && fsync(fd_.Get()) != 0) {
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

    // Gives a nameless file a hidden name, which a rename needs to move;
    // nothing for a file that has one.
    int TakeTemporaryName() {
        if (!nameless_ || !temp_.isEmpty()) {
            return 0;
        }
        int err = EEXIST;
        for (int attempt = 0; attempt < kTempNameAttempts && err == EEXIST; ++attempt) {
            const QByteArray temp = TemporaryName(options_.tempPrefix);
            err = linkat(AT_FDCWD, DescriptorPath(fd_.Get()).constData(), dirfd_, temp.constData(),
                         AT_SYMLINK_FOLLOW) == 0
                      ? 0
                      : errno;
            if (err == 0) {
                temp_ = temp;
            }
        }
        return err;
    }

    // Moves the written file to name in place of whatever is there.
    int RenameOver(const QByteArray& name) {
        if (const int err = TakeTemporaryName(); err != 0) {
            return err;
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

// An exclusive lock on the file a name leads to, held from the check of its
// state to the rename over it. Every writer of the program that replaces a
// file on a precondition takes it, so no two of them pass the check on one
// file: the second waits, and then finds that the name leads to another file
// than the one it locked. An flock belongs to the open file, as an OFD lock
// does, and needs no write access, so a read-only entry can still be
// replaced.
class TargetLock {
  public:
    // 0 with the lock held, or with none where the file system has no
    // locks; ESTALE when no regular file is at the name; EBUSY when another
    // program held the file longer than kLockWait; another errno when it
    // cannot be opened.
    int Take(int dirfd, const QByteArray& name) {
        // Only a regular file is opened: opening a device can do things.
        struct stat st {};
        if (fstatat(dirfd, name.constData(), &st, 0) != 0 || !S_ISREG(st.st_mode)) {
            return ESTALE;
        }
        fd_ =
            UniqueFd(openat(dirfd, name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!fd_.Valid() && errno == EACCES) {
            // A file its owner may not read (as an edit never reads): it
            // cannot be in the state any edit read.
            return ESTALE;
        }
        if (!fd_.Valid()) {
            return errno == ENOENT ? ESTALE : errno;
        }
        const auto deadline = DiaryClock::Monotonic() + kLockWait;
        bool reopened = false;
        for (;;) {
            if (flock(fd_.Get(), LOCK_EX | LOCK_NB) == 0) {
                return 0;
            }
            const int err = errno;
            if (err == EINTR) {
                continue;
            }
            if (err == EWOULDBLOCK) {
                if (DiaryClock::Monotonic() >= deadline) {
                    return EBUSY;
                }
                std::this_thread::sleep_for(kLockPoll);
                continue;
            }
            // NFS makes an flock a byte-range lock, which wants the file
            // open for writing.
            if (err == EBADF && !reopened) {
                reopened = true;
                UniqueFd rw(
                    openat(dirfd, name.constData(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
                struct stat a {};
                struct stat b {};
                if (rw.Valid() && fstat(rw.Get(), &a) == 0 && fstat(fd_.Get(), &b) == 0 &&
                    a.st_dev == b.st_dev && a.st_ino == b.st_ino) {
                    fd_ = std::move(rw);
                    continue;
                }
            }
            // No locks here: the check alone stands, as it must.
            return 0;
        }
    }

    // The state of the locked file itself.
    EntryStamp Stamp() const {
        struct stat st {};
        return fd_.Valid() && fstat(fd_.Get(), &st) == 0 ? StampOf(st) : EntryStamp{};
    }

  private:
    UniqueFd fd_;  // closing it gives the lock up
};

}  // namespace

QByteArray ThisComputerTag() {
    // The machine's id and its host name together: a copy of one disk image
    // on two computers shares the id, two computers may share a name.
    static const QByteArray tag = QCryptographicHash::hash(QSysInfo::machineUniqueId() + '\n' +
                                                               QSysInfo::machineHostName().toUtf8(),
                                                           QCryptographicHash::Sha1)
                                      .toHex()
                                      .left(12);
    return tag;
}

QByteArray TemporaryName(QByteArrayView prefix) {
    const quint64 value = QRandomGenerator::system()->generate64();
    return prefix.toByteArray() + ThisComputerTag() + '-' + QByteArray::number(qint64(getpid())) +
           '-' + QByteArray::number(value, 16).rightJustified(16, '0') + ".tmp";
}

bool WriterGone(QByteArrayView name) {
    if (!name.endsWith(".tmp")) {
        return false;
    }
    // The last three fields, whatever the prefix: computer, process, random.
    const QList<QByteArray> fields = name.chopped(4).toByteArray().split('-');
    if (fields.size() < 3 || fields.at(fields.size() - 3) != ThisComputerTag() ||
        fields.at(fields.size() - 1).size() != 16) {
        return false;
    }
    bool number = false;
    const qint64 pid = fields.at(fields.size() - 2).toLongLong(&number);
    if (!number || pid <= 0 || pid > std::numeric_limits<pid_t>::max() || pid_t(pid) == getpid()) {
        return false;
    }
    // EPERM: a process of another user has that number, and it runs.
    return kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

bool RemoveIfLeftOver(int dirfd, const char* name, time_t cutoff) {
    // A file can keep an old modification time under a new name (a delete
    // moves the entry aside to a hidden name, which sets its change time),
    // so for age both must be old.
    struct stat st {};
    if (fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != geteuid()) {
        return false;
    }
    const bool old = st.st_mtime <= cutoff && st.st_ctime <= cutoff;
    if (!old && !WriterGone(QByteArrayView(name))) {
        return false;
    }
    return unlinkat(dirfd, name, 0) == 0;
}

SafeWriteResult WriteNewFile(int dirfd, QByteArrayView bytes,
                             const std::function<QByteArray(int)>& nameAt, int attempts,
                             FileMode mode, const SafeWriteOptions& options) {
    SafeWriteResult result;
    PendingFile file(dirfd, options);
    result.error = file.Write([bytes](int fd) { return WriteAll(fd, bytes); }, mode);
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
    if (result.Ok() && options.durable) {
        fsync(dirfd);  // the new name itself; best effort
    }
    return result;
}

SafeWriteResult ReplaceFile(int dirfd, const QByteArray& name, QByteArrayView bytes, FileMode mode,
                            const SafeWriteOptions& options) {
    return ReplaceFileWith(
        dirfd, name, [bytes](int fd) { return WriteAll(fd, bytes); }, mode, options);
}

SafeWriteResult ReplaceFileWith(int dirfd, const QByteArray& name,
                                const std::function<int(int fd)>& put, FileMode mode,
                                const SafeWriteOptions& options) {
    SafeWriteResult result;
    struct stat old {};
    const bool replacesFile =
        fstatat(dirfd, name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode);
    PendingFile file(dirfd, options);
    result.error = file.Write(
        put, replacesFile && mode.KeepsReplaced() ? FileMode::Exactly(old.st_mode & 07777) : mode);
    if (result.error != 0) {
        return result;
    }
    if (!options.expected) {
        if (options.beforeRename) {
            result.error = options.beforeRename();
        }
        if (result.error == 0) {
            result.error = file.RenameOver(name);
        }
    } else {
        // The hidden name first, so that the lock is held for the check and
        // the rename alone.
        result.error = file.TakeTemporaryName();
        TargetLock lock;
        if (result.error == 0) {
            result.error = lock.Take(dirfd, name);
        }
        // Checked under the lock, as late as can be: the file must not have
        // changed since it was read, and the name must still lead to the
        // file locked.
        if (result.error == ESTALE ||
            (result.error == 0 && (lock.Stamp() != *options.expected ||
                                   StampEntryFile(dirfd, name.constData()) != *options.expected))) {
            result.error = ESTALE;
            result.targetChanged = true;
            return result;
        }
        if (result.error == 0 && options.beforeRename) {
            result.error = options.beforeRename();
        }
        if (result.error == 0) {
            result.error = file.RenameOver(name);
        }
    }
    if (result.Ok()) {
        result.name = name;
        if (options.durable) {
            fsync(dirfd);  // the new name itself; best effort
        }
    }
    return result;
}

int MakePrivateFolders(const QByteArray& path) {
    struct stat st {};
    if (path.isEmpty() || stat(path.constData(), &st) == 0) {
        return path.isEmpty() || S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    }
    if (errno != ENOENT) {
        return errno;
    }
    QByteArray parent = path;
    while (parent.size() > 1 && parent.endsWith('/')) {
        parent.chop(1);
    }
    const qsizetype slash = parent.lastIndexOf('/');
    if (slash > 0) {
        if (const int err = MakePrivateFolders(parent.left(slash)); err != 0) {
            return err;
        }
    }
    if (mkdir(path.constData(), 0700) != 0) {
        return errno == EEXIST ? 0 : errno;
    }
    // mkdir takes the umask off; a strict one would leave a folder its owner
    // cannot write into.
    return chmod(path.constData(), 0700) == 0 ? 0 : errno;
}

int RemoveStaleTemporaries(int dirfd, QByteArrayView prefix, qint64 maxAgeSeconds, qint64 now) {
    FolderStream stream(dirfd);
    if (!stream.Valid()) {
        return 0;
    }
    const time_t cutoff = time_t((now < 0 ? qint64(time(nullptr)) : now) - maxAgeSeconds);
    int removed = 0;
    while (const dirent* e = stream.Next()) {
        const QByteArrayView name(e->d_name);
        if (name.startsWith(prefix) && name.endsWith(".tmp") &&
            RemoveIfLeftOver(dirfd, e->d_name, cutoff)) {
            ++removed;
        }
    }
    return removed;
}
