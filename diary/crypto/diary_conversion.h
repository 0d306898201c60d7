#pragma once

#include <sys/types.h>
#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>
#include <functional>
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

// A file a run has converted: the identity its old form had and where its
// new form is, so that another name of the old file (a version kept as a
// hard link) becomes a name of the new one.
struct ConvertedFile {
    dev_t device = 0;
    ino_t inode = 0;
    int dirfd = -1;  // the new form's folder, open for the whole run
    QByteArray name;
};

struct ConversionResult {
    int converted = 0;
    // One Japanese line for each entry left as it was, naming its file.
    QStringList errors;
    // One line for each entry that took another name, since a file of the
    // other form already held its own (nothing is ever replaced).
    QStringList renamed;
    std::vector<ConvertedFile> files;
    bool Ok() const { return errors.isEmpty(); }
    void Add(ConversionResult other);
};

enum class Conversion { Encrypt, Decrypt };

// The name a file takes in the other form, or empty when it is not
// converted.
using ConversionTarget = std::function<QByteArray(QByteArrayView name)>;

// One folder's conversion: each regular file of fromDir that target names
// is written whole under its new name in toDir (durable, and from a file
// that had no name before, so a kill leaves no half), then the old one
// goes. A file of the new name already there is one an earlier run left
// when it holds the same text (the old one then just goes); else, for an
// entry name of date and time, the converted file takes the next second
// free in both forms, and any other is left as it was and told. A file
// with another name among earlier files (done, the entries' then a
// version's) becomes a link to that file's new form.
ConversionResult ConvertFolder(int fromDir, int toDir, const OpenPgpContext& context,
                               Conversion direction, const ConversionTarget& target,
                               const std::vector<ConvertedFile>& done = {});
// The entries' own naming: NAME.drf and NAME.drf.gpg.
QByteArray EntryConversionTarget(QByteArrayView name, Conversion direction);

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
