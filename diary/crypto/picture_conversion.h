#pragma once

#include <QStringList>

class OpenPgpContext;

// The pictures of a diary's entries, in their folders "NAME.files" in the
// diary folder dirfd, converted as EncryptEntries and DecryptEntries
// convert the entries: each plain picture "a.jpg" becomes "a.jpg.gpg", the
// OpenPGP message of exactly its bytes, and back, one at a time, whole
// before the old file goes. Hidden files (temporaries, held pictures) and
// links are left as they are; a picture that cannot be converted stays.
// Gives one Japanese line for each picture left so, naming its file.
QStringList EncryptPictures(int dirfd, const OpenPgpContext& context);
QStringList DecryptPictures(int dirfd, const OpenPgpContext& context);
