#include "diary/files/folder_stream.h"

#include <fcntl.h>
#include <unistd.h>

UniqueFd OpenFolder(const QByteArray& path) {
    return UniqueFd(open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

FolderStream::FolderStream(int dirfd) {
    UniqueFd own(fcntl(dirfd, F_DUPFD_CLOEXEC, 0));
    if (!own.Valid()) {
        return;
    }
    stream_ = fdopendir(own.Get());
    if (stream_ == nullptr) {
        return;
    }
    own.Release();
    // The duplicate shares its offset with dirfd: start from the first name
    // whatever was read through dirfd before.
    rewinddir(stream_);
}

FolderStream::~FolderStream() {
    if (stream_ != nullptr) {
        closedir(stream_);
    }
}

const dirent* FolderStream::Next() {
    return stream_ != nullptr ? readdir(stream_) : nullptr;
}
