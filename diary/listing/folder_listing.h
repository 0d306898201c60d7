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

// Which files are a diary's entries: NAME.drf in a plain diary; in an
// encrypted one NAME.drf.gpg and a sync tool's copy of one
// (NAME.drf.sync-conflict-....gpg), each listed under its name without the
// ".gpg" (NAME.drf): the name on disk is always the listed one + ".gpg".
enum class EntryForm { Plain, Sealed };
inline constexpr char kSealedSuffix[] = ".gpg";

// The name an entry file of form is listed under, or empty when name is
// not one.
QByteArray ListedEntryName(QByteArrayView name, EntryForm form);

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
    // Entry files of the other form (a plain entry in an encrypted diary,
    // an encrypted one in a plain diary): not listed, never read as
    // entries; their names on disk, ascending byte order.
    std::vector<QByteArray> strays;
};

// Reads the folder's names once.
FolderListing ListFolder(const QByteArray& folderPath, EntryForm form = EntryForm::Plain);
