#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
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
    QStringList names;                     // the entry names as listed, ascending byte order
    QHash<QString, QByteArray> rawByName;  // only names that are not valid UTF-8
    // Every name ending in ".drf" that is a symbolic link, whether it leads
    // to an entry or not, ascending byte order.
    std::vector<QByteArray> links;

    // The name of names[i] as on disk (NUL-terminated).
    const char* Raw(qsizetype i) const { return rawBytes.data() + rawStarts[size_t(i)]; }

    // All raw names in one block, so that a listing of a large folder makes
    // two allocations rather than one per name.
    std::vector<char> rawBytes;
    std::vector<std::uint32_t> rawStarts;  // ascending byte order of the names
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
