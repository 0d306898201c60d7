#pragma once

#include <QByteArrayView>

// Writes all of data to fd, going on after short writes and EINTR. Gives 0
// or the errno of the failure (EIO when the file takes no more bytes).
int WriteAll(int fd, QByteArrayView data);
