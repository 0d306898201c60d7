#pragma once

#include <sys/stat.h>
#include <cstdint>

// Which file, in which state, a listed entry was read from: its identity and
// the times of its last change. Two stamps are equal only while nobody has
// rewritten, replaced, touched or re-permissioned the file.
struct EntryStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = -1;
    std::int64_t mtimeNs = 0;
    std::int64_t ctimeNs = 0;
    bool Valid() const { return size >= 0; }
    bool operator==(const EntryStamp&) const = default;
};

// A file time as nanoseconds since the epoch.
inline std::int64_t TimeNs(const timespec& time) {
    return std::int64_t(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// The stamp of the file st describes.
inline EntryStamp StampOf(const struct stat& st) {
    EntryStamp stamp;
    stamp.device = std::uint64_t(st.st_dev);
    stamp.inode = std::uint64_t(st.st_ino);
    stamp.size = std::int64_t(st.st_size);
    stamp.mtimeNs = TimeNs(st.st_mtim);
    stamp.ctimeNs = TimeNs(st.st_ctim);
    return stamp;
}
