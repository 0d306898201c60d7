#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

#include "diary/crypto/crypto_error.h"
#include "diary/files/entry_file.h"
#include "diary/files/file_stamp.h"

class KeyShare;

// How a diary's entry files are read: as they are, or, in an encrypted
// diary, as OpenPGP messages decrypted in memory with the diary's key (none
// while it is locked: then nothing of an entry can be read but its name).
struct EntrySealing {
    bool sealed = false;
    std::shared_ptr<const KeyShare> key;
};

// An encrypted entry file is at most this much larger than the entry it
// holds (its packets' headers and the session key).
inline constexpr qsizetype kMessageOverhead = 64 * 1024;

struct OpenedEntry {
    QByteArray bytes;  // what the plain entry file holds, at most the limit asked
    EntryStamp stamp;  // of the file on disk
    CryptoError error = CryptoError::None;
    bool tooLarge = false;  // an encrypted file past the limit, left unread
    bool Ok() const { return error == CryptoError::None && !tooLarge; }
};

// The entry file at path (relative to dirfd, or AT_FDCWD), as
// ReadEntryFile reads it in a plain diary; an encrypted one's message is
// read whole (up to limit + kMessageOverhead) and decrypted, and its
// plain bytes cut to limit.
OpenedEntry OpenEntryFile(int dirfd, const char* path, qsizetype limit, ReadUntil until,
                          const EntrySealing& sealing);
