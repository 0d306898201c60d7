#pragma once

#include <sys/stat.h>
#include <cstdint>

#include "diary/entry_list.h"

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
