#pragma once

#include <QByteArrayView>

// Writes all of data to fd, going on after short writes and EINTR. Gives 0
// or the errno of the failure (EIO when the file takes no more bytes).
int WriteAll(int fd, QByteArrayView data);

// Moves from (in folder fromDir) to the name to (in toDir) without replacing
// anything there: RENAME_NOREPLACE, or a hard link and an unlink where the
// file system has no such rename. Gives 0, EEXIST when the name is taken, or
// another errno.
int MoveNoReplace(int fromDir, const char* from, int toDir, const char* to);
