/*
 * Both functions return the errno itself, so a caller need not read the global before another call
 * changes it.
 */
#include "diary/files/posix_write.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>

int WriteAll(int fd, QByteArrayView data) {
    const char* p = data.data();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        // Without this, a write that takes nothing would loop forever.
        if (n == 0) {
            return EIO;
        }
        p += n;
        left -= n;
    }
    return 0;
}

int MoveNoReplace(int fromDir, const char* from, int toDir, const char* to) {
    if (renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0) {
        return 0;
    }
    const int err = errno;
    if (err != EINVAL && err != ENOSYS && err != ENOTSUP) {
        return err;
    }
    // A hard link also fails with EEXIST on a taken name; until the unlink, the file has both
    // names.
    if (linkat(fromDir, from, toDir, to, 0) != 0) {
        return errno;
    }
    unlinkat(fromDir, from, 0);
    return 0;
}
