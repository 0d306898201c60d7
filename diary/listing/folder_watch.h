#pragma once

#include <sys/stat.h>
#include <QByteArray>
#include <QHash>
#include <QSet>
#include <vector>

#include "diary/files/unique_fd.h"
#include "diary/listing/link_trace.h"

// Change notification for one folder through one inotify descriptor that is
// read without blocking. Each look at the events first checks that the
// folder's path still leads to the watched folder, so that a folder that is
// renamed, replaced, mounted over or made unreachable is noticed too; and for
// each entry that is a symbolic link, every folder its target is found
// through is watched for the names looked up there.
//
// Not seen, and so not trusted: network and user-space file systems (NFS,
// SMB/CIFS, FUSE, 9p and the like report nothing of changes made by other
// computers or by the server), a file changed through a hard link
// in another folder, and writes through a shared memory mapping that end
// without closing the file.
class FolderWatch {
  public:
    enum class StartResult {
        Watching,     // events of the folder arrive from now on
        Untrusted,    // the folder's file system does not report every change
        Unavailable,  // no watch can be had (limits, a missing folder, a relative path)
    };

    FolderWatch() = default;
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;
    FolderWatch(FolderWatch&&) = default;
    FolderWatch& operator=(FolderWatch&&) = default;

    // Starts watching folderPath (absolute). Whatever was watched before is
    // dropped with its pending events.
    StartResult Start(const QByteArray& folderPath);
    void Stop();
    bool Active() const { return fd_.Valid(); }
    // The inotify descriptor (valid while Active): it turns readable when
    // events are waiting for Take.
    int Descriptor() const { return fd_.Get(); }
    // The watched folder's path without links (valid while Active).
    const QByteArray& CanonicalFolder() const { return canonical_; }

    // Watches what the link `link` (a name in the folder) leads through, as
    // TraceLink found it: a later change to any of those names, or to the
    // file at the end, names the link in Changes::links. False when some
    // folder on the way cannot be watched or its file system does not report
    // every change; the caller must then look at the link itself each time.
    bool WatchLink(const QByteArray& link, const std::vector<PathLookup>& lookups);

    struct Changes {
        // Something happened that events cannot describe (a full queue, the
        // folder or a parent renamed or removed, an unexpected event): the
        // folder must be read whole, and the watch started again.
        bool rescan = false;
        // Names in the folder that were created, removed, renamed, written
        // or changed in their attributes (possibly repeated).
        std::vector<QByteArray> names;
        // Links (names in the folder) whose way to their target, or the
        // target itself, changed (possibly repeated).
        std::vector<QByteArray> links;
    };
    // Every event queued since the last call, without blocking; an unchanged
    // folder costs one read().
    Changes Take();
    // Whether no event is waiting (the queue is left as it is).
    bool NothingPending() const;

    // Whether inotify reports every change on a file system of this type
    // (statfs f_type).
    static bool TrustedFileSystem(long type);

  private:
    // The links that depend on a name in a watched folder.
    using LinkUsers = QHash<QByteArray, QSet<QByteArray>>;
    void AddLinkUsers(int wd, const QByteArray& name, std::vector<QByteArray>& links) const;
    // Whether the path given to Start leads, without change, to the folder
    // watched.
    bool StillReached() const;

    UniqueFd fd_;
    int folderWd_ = -1;
    QByteArray folderPath_;
    QByteArray canonical_;
    struct stat folderFile_ {};
    // For each folder watched for links: who depends on which of its names.
    QHash<int, LinkUsers> linkUsers_;
    QHash<QByteArray, int> linkFolderWd_;  // watched link folders by path; -1 for unwatchable
};
