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
// whose key file is gone reads as plain here; a write still heeds the
// encryption's mark, kEncryptionMarkName, before it puts a plain entry
// beside encrypted ones.)
bool DiaryIsEncrypted(const QString& folder);
// Whether the diary in folder dirfd has a key file (of any kind).
bool HasDiaryKeyFile(int dirfd);
// Writes a new key file (owner only) into folder dirfd, whole or not at
// all, never over one that is there. Gives 0 or an errno (EEXIST).
int WriteDiaryKeyFile(int dirfd, const QByteArray& bytes);

// The mark an encrypted diary keeps beside its key file: made before its
// first entry is encrypted, taken away only once none is left. A diary
// whose key file is gone (deleted, moved away for safe keeping, not come
// through the sync tool yet) still tells by it that no plain entry may go
// beside its encrypted ones, without a look through the whole folder; a
// sync tool carries it with the folder.
inline constexpr char kEncryptionMarkName[] = ".penlark-encrypted";
bool HasEncryptionMark(int dirfd);
// Makes the mark (owner only, on the disk before it returns) unless it is
// there. Gives 0 or an errno.
int WriteEncryptionMark(int dirfd);
// Takes the mark away, that removal on the disk before it returns. Gives 0
// (also when there was none) or an errno.
int RemoveEncryptionMark(int dirfd);
