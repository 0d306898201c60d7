#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <cstddef>
#include <vector>

#include "diary/files/unique_fd.h"
#include "diary/listing/entry_listing.h"

// Whether a file name ends in ".drf", in any letter case.
bool HasEntryExtension(const char* name, std::size_t length);
inline bool HasEntryExtension(const QByteArray& name) {
    return HasEntryExtension(name.constData(), std::size_t(name.size()));
}

// Whether name is one of the hidden temporaries the store's saves and
// deletes make (".penlark-*.tmp").
bool IsOwnTemporaryName(QByteArrayView name);

// What a file of the folder is to the diary, links followed: a regular file
// is an entry; folders, FIFOs, sockets, devices and dangling links are not.
enum class EntryKind { NotEntry, Entry, LinkToEntry, OtherLink };
EntryKind KindOfName(int dirfd, const char* name);

// One reading of the diary folder's names.
struct FolderListing {
    UniqueFd dir;       // the folder, open for openat while the listing is used
    bool read = false;  // whether the folder could be read
    // The entry names: regular files, or links that lead to one, whose
    // names end in ".drf".
    EntryListing names;
    // Every name ending in ".drf" that is a symbolic link, whether it leads
    // to an entry or not, ascending byte order.
    std::vector<QByteArray> links;
    // The store's hidden temporaries, ascending byte order.
    std::vector<QByteArray> temporaries;
};

// Reads the folder's names once.
FolderListing ListFolder(const QByteArray& folderPath);
