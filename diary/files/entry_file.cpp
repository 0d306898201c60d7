#include "diary/files/entry_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "diary/files/file_stamp.h"
#include "diary/files/unique_fd.h"
#include "diary/text/cp932.h"

namespace {

constexpr qsizetype kChunk = 4096;

bool HasLineEnd(const char* data, qsizetype size) {
    return std::memchr(data, '\n', size_t(size)) || std::memchr(data, '\r', size_t(size));
}

// The buffer for a whole file of `size` bytes: one more than the file, so
// that the read which finds the end needs no second buffer; never beyond
// limit, however large the size a file system reports.
qsizetype FirstBuffer(off_t size, qsizetype limit) {
    if (size < 0 || size >= limit) {
        return limit;
    }
    return std::max(qsizetype(size) + 1, kChunk);
}

}  // namespace

EntryStamp StampEntryFile(int dirfd, const char* path) {
    struct stat st {};
    if (fstatat(dirfd, path, &st, 0) != 0 || !S_ISREG(st.st_mode)) {
        return {};
    }
    return StampOf(st);
}

QByteArray ReadEntryFile(int dirfd, const char* path, qsizetype limit, ReadUntil until) {
    return ReadEntryFile(dirfd, path, limit, until, nullptr);
}

QByteArray ReadEntryFile(int dirfd, const char* path, qsizetype limit, ReadUntil until,
                         EntryStamp* stamp) {
    if (stamp) {
        *stamp = {};
    }
    const UniqueFd fd(openat(dirfd, path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.Valid()) {
        if (stamp) {
            *stamp = StampEntryFile(dirfd, path);  // a file that cannot be read
        }
        return {};
    }

    struct stat st {};
    if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return {};
    }
    if (stamp) {
        *stamp = StampOf(st);
    }

    QByteArray data;
    qsizetype used = 0;
    bool lineEnded = false;
    qsizetype next = until == ReadUntil::FirstLineEnd ? kChunk : FirstBuffer(st.st_size, limit);
    while (used < limit) {
        if (used == data.size()) {
            data.resize(std::min(limit, std::max(next, used * 2)));
        }
        const ssize_t n = read(fd.Get(), data.data() + used, size_t(data.size() - used));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;  // end of file, or a read error: keep what was read
        }
        if (until == ReadUntil::FirstLineEnd && HasLineEnd(data.constData() + used, n)) {
            lineEnded = true;
        }
        used += n;
        if (lineEnded) {
            break;
        }
    }
    data.truncate(used);

    if (used == limit && !lineEnded) {
        char probe;
        ssize_t more;
        do {
            more = read(fd.Get(), &probe, 1);
        } while (more < 0 && errno == EINTR);
        if (more > 0) {
            data.truncate(Cp932CompletePrefix(data));
        }
    }
    return data;
}
