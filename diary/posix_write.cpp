/*
 * Repeats write() from where the last call stopped until nothing is left.
 */
#include "diary/posix_write.h"

#include <unistd.h>

#include <cerrno>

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
        // Zero sets no errno, and trying again could loop forever.
        if (n == 0) {
            return EIO;
        }
        p += n;
        left -= n;
    }
    return 0;
}
