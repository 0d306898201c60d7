#pragma once

#include <fcntl.h>
#include <unistd.h>
#include <QByteArray>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// What the tests of the listing machinery share.
namespace listing_test {

// The path with every link resolved, or empty when it does not lead anywhere.
inline QByteArray Canonical(const QByteArray& path) {
    const std::unique_ptr<char, decltype(&std::free)> real(realpath(path.constData(), nullptr),
                                                           &std::free);
    return real ? QByteArray(real.get()) : QByteArray();
}

// The names, for a failure's message.
inline std::string Show(const std::vector<QByteArray>& names) {
    std::string text;
    for (const QByteArray& name : names) {
        text += name.toStdString() + " ";
    }
    return text;
}

// Writes in place, without a new name: the folder's names and times stay as
// they were, and only an event of the watch tells of it.
inline bool Overwrite(const QByteArray& path, const QByteArray& data) {
    const int fd = open(path.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = write(fd, data.constData(), size_t(data.size())) == data.size();
    return close(fd) == 0 && ok;
}

}  // namespace listing_test
