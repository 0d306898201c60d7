#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <vector>

#include "diary/unique_fd.h"

// Whether a file name ends in ".drf", in any letter case.
bool HasEntryExtension(const char* name, std::size_t length);
inline bool HasEntryExtension(const QByteArray& name) {
    return HasEntryExtension(name.constData(), std::size_t(name.size()));
}

// One reading of the diary folder's entry names.
struct FolderListing {
    UniqueFd dir;                          // the folder, open for openat while the listing is used
    std::vector<QByteArray> raw;           // names as on disk, ascending byte order
    QStringList names;                     // the same names as listed
    QHash<QString, QByteArray> rawByName;  // only names that are not valid UTF-8
    // Every name ending in ".drf" that is a symbolic link, whether it leads
    // to an entry or not, ascending byte order.
    std::vector<QByteArray> links;
};

// Reads the folder's entry names: regular files, or links that lead to one,
// whose names end in ".drf". Names that are not valid UTF-8 are listed with
// U+FFFD for their bad bytes; if that collides with another listed name,
// each bad byte is kept as a lone surrogate U+DC80..U+DCFF instead, so every
// listed name stays distinct and leads back to its file.
FolderListing ListFolder(const QByteArray& folderPath);

// The listed name of raw when it is valid UTF-8 and so listed on its own
// terms; a null string when its listed name depends on the other names.
QString PlainListedName(const QByteArray& raw);
