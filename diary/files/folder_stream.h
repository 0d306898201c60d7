#pragma once

#include <dirent.h>
#include <QByteArray>

#include "diary/files/unique_fd.h"

// Opens a folder for the *at calls (openat, fstatat, renameat2...): invalid,
// with errno set, when the path is not a folder that can be opened.
UniqueFd OpenFolder(const QByteArray& path);

// The names in an open folder, one by one. It reads through a descriptor of
// its own, so the folder's descriptor stays with its owner, and neither
// reaches a child process.
class FolderStream {
  public:
    explicit FolderStream(int dirfd);
    ~FolderStream();
    FolderStream(const FolderStream&) = delete;
    FolderStream& operator=(const FolderStream&) = delete;

    bool Valid() const { return stream_ != nullptr; }
    // The next name (and "." and ".."), or nullptr at the end.
    const dirent* Next();

  private:
    DIR* stream_ = nullptr;
};
