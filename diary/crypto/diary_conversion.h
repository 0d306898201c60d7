#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>
#include <vector>

class OpenPgpContext;

// An encrypted entry is NAME.drf.gpg, the OpenPGP message of exactly the
// bytes the plain NAME.drf would hold.
inline constexpr char kEncryptedSuffix[] = ".gpg";

// Whether name ends in ".drf" (any letter case) and then ".gpg".
bool IsEncryptedEntryName(QByteArrayView name);
// NAME.drf.gpg for NAME.drf, and back.
QByteArray EncryptedName(QByteArrayView plainName);
QByteArray PlainName(QByteArrayView encryptedName);

struct ConversionResult {
    int converted = 0;
    // One Japanese line for each entry left as it was, naming its file.
    QStringList errors;
    bool Ok() const { return errors.isEmpty(); }
};

// Converts every entry of the diary in folder dirfd in place, one at a
// time: the new file is written whole and reaches the disk under its own
// name before the old one goes, so a kill at any moment leaves each entry
// readable in one form or the other (or both, alike), and running again
// finishes. An entry that cannot be converted stays as it is. Neither ever
// puts plain text anywhere but in the entry file itself.
ConversionResult EncryptEntries(int dirfd, const OpenPgpContext& context);
// The reverse; needs an unlocked context.
ConversionResult DecryptEntries(int dirfd, const OpenPgpContext& context);
// Whether the folder holds a plain or an encrypted entry.
bool HoldsPlainEntries(int dirfd);
// The plain entries' file names (regular files only), in byte order.
std::vector<QByteArray> PlainEntryNames(int dirfd);
bool HoldsEncryptedEntries(int dirfd);
