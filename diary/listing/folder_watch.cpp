#include "diary/listing/folder_watch.h"

#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr uint32_t kFolderMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                 IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF |
                                 IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;
// A folder a link's target is found through: any change of a name in it, and
// writes to the file at the end. Added to whatever else watches the folder.
constexpr uint32_t kLinkMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                               IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF |
                               IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK | IN_MASK_ADD;
// Events after which the watch no longer describes the folder.
constexpr uint32_t kLostMask =
    IN_Q_OVERFLOW | IN_IGNORED | IN_UNMOUNT | IN_DELETE_SELF | IN_MOVE_SELF;

// An absolute path that does not climb with "..".
bool PlainAbsolute(const QByteArray& path) {
    return path.startsWith('/') && !path.split('/').contains("..");
}

// The path without links, or empty when it leads nowhere.
QByteArray Canonical(const QByteArray& path) {
    const std::unique_ptr<char, decltype(&std::free)> canonical(realpath(path.constData(), nullptr),
                                                                &std::free);
    return canonical ? QByteArray(canonical.get()) : QByteArray();
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool FolderWatch::TrustedFileSystem(long type) {
    switch (static_cast<unsigned long>(type) & 0xFFFFFFFFul) {
        case 0x6969:      // NFS
        case 0x517B:      // SMB
        case 0xFF534D42:  // CIFS
        case 0xFE534D42:  // SMB2
        case 0x65735546:  // FUSE (sshfs, virtiofs, network and cloud drives)
        case 0x01021997:  // 9p
        case 0x5346414F:  // AFS
        case 0x6B414653:  // kAFS
        case 0x00C36400:  // Ceph
        case 0x73757245:  // Coda
        case 0x564C:      // NCP
        case 0x7461636F:  // OCFS2
        case 0x01161970:  // GFS2
        case 0x0BD00BD0:  // Lustre
        case 0x47504653:  // GPFS
        case 0x20030528:  // OrangeFS
        case 0x786F4256:  // VirtualBox shared folders
        case 0x7C7C6673:  // Parallels shared folders
        case 0x9FA0:      // proc
        case 0x62656572:  // sysfs
            return false;
        default:
            // Local file systems, and overlay: its layers must not be
            // changed underneath it while it is mounted, so every change
            // goes through the overlay and is reported there.
            return true;
    }
}

FolderWatch::StartResult FolderWatch::Start(const QByteArray& folderPath) {
    Stop();
    const QByteArray canonical = PlainAbsolute(folderPath) ? Canonical(folderPath) : QByteArray();
    struct stat before {};
    if (canonical.isEmpty() || stat(canonical.constData(), &before) != 0) {
        return StartResult::Unavailable;
    }
    struct statfs fs {};
    if (statfs(canonical.constData(), &fs) != 0) {
        return StartResult::Unavailable;
    }
    if (!TrustedFileSystem(long(fs.f_type))) {
        return StartResult::Untrusted;
    }

    fd_ = UniqueFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!fd_.Valid()) {
        return StartResult::Unavailable;
    }
    // The watch is in place before the caller lists the folder: whatever
    // changes from here on is reported, also while the listing is read.
    folderWd_ = inotify_add_watch(fd_.Get(), canonical.constData(), kFolderMask);
    // The path still leads to the folder the watch is on.
    folderPath_ = folderPath;
    canonical_ = canonical;
    folderFile_ = before;
    if (folderWd_ < 0 || !StillReached()) {
        Stop();
        return StartResult::Unavailable;
    }
    return StartResult::Watching;
}

bool FolderWatch::StillReached() const {
    struct stat now {};
    if (stat(folderPath_.constData(), &now) != 0 || !SameFile(now, folderFile_)) {
        return false;
    }
    // The same folder reached another way matters only to the links, whose
    // targets were traced from its place.
    return linkUsers_.isEmpty() || Canonical(folderPath_) == canonical_;
}

void FolderWatch::Stop() {
    fd_.Reset();
    folderWd_ = -1;
    folderPath_.clear();
    canonical_.clear();
    linkUsers_.clear();
    linkFolderWd_.clear();
}

bool FolderWatch::WatchLink(const QByteArray& link, const std::vector<PathLookup>& lookups) {
    if (!Active()) {
        return false;
    }
    bool watched = true;
    for (const PathLookup& lookup : lookups) {
        auto known = linkFolderWd_.constFind(lookup.folder);
        if (known == linkFolderWd_.cend()) {
            int wd = -1;
            struct statfs fs {};
            if (statfs(lookup.folder.constData(), &fs) == 0 && TrustedFileSystem(long(fs.f_type))) {
                wd = inotify_add_watch(fd_.Get(), lookup.folder.constData(), kLinkMask);
            }
            known = linkFolderWd_.insert(lookup.folder, wd < 0 ? -1 : wd);
        }
        if (*known < 0) {
            watched = false;
            continue;
        }
        linkUsers_[*known][lookup.name].insert(link);
    }
    return watched;
}

void FolderWatch::AddLinkUsers(int wd, const QByteArray& name,
                               std::vector<QByteArray>& links) const {
    const auto folder = linkUsers_.constFind(wd);
    if (folder == linkUsers_.cend()) {
        return;
    }
    if (name.isEmpty()) {
        // The folder itself changed (its permissions, say).
        for (const QSet<QByteArray>& users : *folder) {
            links.insert(links.end(), users.begin(), users.end());
        }
        return;
    }
    const auto users = folder->constFind(name);
    if (users != folder->cend()) {
        links.insert(links.end(), users->begin(), users->end());
    }
}

bool FolderWatch::NothingPending() const {
    int pending = 0;
    return Active() && ioctl(fd_.Get(), FIONREAD, &pending) == 0 && pending == 0;
}

FolderWatch::Changes FolderWatch::Take() {
    Changes changes;
    // The folders on the way are not watched: a busy home folder would fill
    // the queue with names that do not matter. Their changes show here.
    if (!Active() || !StillReached()) {
        changes.rescan = true;
        return changes;
    }
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = read(fd_.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return changes;
        }
        if (n <= 0) {
            changes.rescan = true;
            return changes;
        }
        for (ssize_t at = 0; at < n;) {
            if (n - at < ssize_t(sizeof(inotify_event))) {
                changes.rescan = true;
                return changes;
            }
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            const char* name = buffer + at + sizeof event;
            at += ssize_t(sizeof event) + ssize_t(event.len);
            if (at > n || (event.mask & kLostMask)) {
                changes.rescan = true;
                return changes;
            }
            const QByteArray named(name, qsizetype(strnlen(name, event.len)));
            if (event.wd == folderWd_) {
                // An event without a name concerns the folder itself (its
                // permissions, say): nothing per name describes that.
                if (named.isEmpty()) {
                    changes.rescan = true;
                    return changes;
                }
                AddLinkUsers(event.wd, named, changes.links);
                changes.names.push_back(named);
                continue;
            }
            if (!linkUsers_.contains(event.wd)) {
                changes.rescan = true;
                return changes;
            }
            AddLinkUsers(event.wd, named, changes.links);
        }
    }
}
