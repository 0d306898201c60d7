#pragma once

#include <QByteArray>
#include <QtGlobal>

#include "diary/files/file_stamp.h"

// Reading entry files: bounded, never blocking, regular files only.

// Line 1 is looked for in at most this many bytes from the start of a file;
// a longer first line is cut there. A card shows a few dozen characters, and
// a scan of a folder holding a huge file must stay quick.
inline constexpr qsizetype kTitleReadLimit = 64 * 1024;
// The body (and a page's copy of an entry) is read from at most this many
// bytes from the start of a file; the rest of a larger file is left out.
inline constexpr qsizetype kEntryReadLimit = 16 * 1024 * 1024;

enum class ReadUntil {
    Limit,         // the whole file, up to the limit
    FirstLineEnd,  // stop once line 1 has ended (the rest may be partly read)
};

// Raw bytes of the file at path (relative to dirfd, or AT_FDCWD), at most
// limit of them. Empty when the path is not a regular file (a FIFO, a
// device, a folder) or cannot be read. The file is opened non-blocking and
// checked on the open descriptor, so a file swapped for a FIFO after listing
// cannot hang the caller. A read cut at the limit ends on a whole character.
QByteArray ReadEntryFile(int dirfd, const char* path, qsizetype limit, ReadUntil until);
// The same, also giving the state of the file (invalid when it is not a
// regular file; taken without reading when the file cannot be opened).
QByteArray ReadEntryFile(int dirfd, const char* path, qsizetype limit, ReadUntil until,
                         EntryStamp* stamp);

// The state of the file at path (links followed); invalid when there is no
// regular file there.
EntryStamp StampEntryFile(int dirfd, const char* path);
