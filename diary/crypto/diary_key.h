#pragma once

#include <QByteArray>
#include <QString>

#include "diary/crypto/crypto_error.h"

// The key file of an encrypted diary: the diary's secret key, armored and
// protected by the passphrase, kept in the diary folder beside the entries
// so that a synced folder carries it along. `gpg --import` reads it.
inline constexpr char kDiaryKeyFileName[] = "penlark-key.asc";
// No key file is anywhere near this; a larger one is not the diary's.
inline constexpr qsizetype kKeyFileSizeLimit = 64 * 1024;

struct KeyFileRead {
    QByteArray bytes;
    CryptoError error = CryptoError::None;  // KeyMissing or KeyDamaged
};

// The key file of the diary in folder dirfd.
KeyFileRead ReadDiaryKeyFile(int dirfd);
// Whether the diary in folder is encrypted: it has a key file. (A diary
// whose key file is gone reads as plain here; a write still looks for
// encrypted entries before it puts a plain one beside them.)
bool DiaryIsEncrypted(const QString& folder);
// Whether the diary in folder dirfd has a key file (of any kind).
bool HasDiaryKeyFile(int dirfd);
// Writes a new key file (owner only) into folder dirfd, whole or not at
// all, never over one that is there. Gives 0 or an errno (EEXIST).
int WriteDiaryKeyFile(int dirfd, const QByteArray& bytes);
