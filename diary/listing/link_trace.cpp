/*
 * Walks a symbolic link by hand, one path component at a time, and notes each name looked up on
 * the way. A queue holds the components still to come, beside the link-free folder reached so far.
 * A link's target goes to the front of the queue, so the rest of the path follows it.
 */
#include "diary/listing/link_trace.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QList>
#include <algorithm>
#include <deque>

namespace {

constexpr int kMaxLinks = 40;  // the system's own limit (ELOOP)

QByteArray Join(const QByteArray& folder, const QByteArray& name) {
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// Cutting the text is right only because folder holds no links: "/a/b" gives "/a", and both "/a"
// and "/" give "/".
QByteArray Parent(const QByteArray& folder) {
    const qsizetype slash = folder.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : folder.left(slash);
}

// readlink does not tell when it cut a target short, so a filled buffer is doubled and read again.
// Empty on failure.
QByteArray ReadLinkTarget(const QByteArray& path, qsizetype sizeHint) {
    QByteArray target(std::max<qsizetype>(sizeHint, 64) + 1, '\0');
    for (;;) {
        const ssize_t n = readlink(path.constData(), target.data(), size_t(target.size()));
        if (n < 0) {
            return {};
        }
        if (n < target.size()) {
            target.truncate(n);
            return target;
        }
        target.resize(target.size() * 2);
    }
}

}  // namespace

std::vector<PathLookup> TraceLink(const QByteArray& folder, const QByteArray& name) {
    std::vector<PathLookup> lookups;
    std::deque<QByteArray> rest{name};
    QByteArray at = folder;
    int links = 0;
    while (!rest.empty()) {
        const QByteArray part = rest.front();
        rest.pop_front();
        if (part.isEmpty() || part == ".") {
            continue;
        }
        if (part == "..") {
            at = Parent(at);
            continue;
        }
        // Noted before the lstat, so that a missing name is in the result too.
        lookups.push_back(PathLookup{at, part});
        const QByteArray path = Join(at, part);
        struct stat st {};
        if (lstat(path.constData(), &st) != 0) {
            break;
        }
        if (S_ISLNK(st.st_mode)) {
            if (++links > kMaxLinks) {
                break;
            }
            const QByteArray target = ReadLinkTarget(path, qsizetype(st.st_size));
            if (target.isEmpty()) {
                break;
            }
            if (target.startsWith('/')) {
                at = "/";
            }
            const QList<QByteArray> parts = target.split('/');
            // With "c" still to walk, a target "x/y" makes the queue x, y, c.
            rest.insert(rest.begin(), parts.cbegin(), parts.cend());
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            break;
        }
        at = path;
    }
    return lookups;
}
