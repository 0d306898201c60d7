#pragma once

#include <QString>

// What went wrong reading an encrypted diary's files.
enum class CryptoError {
    None,
    WrongPassphrase,  // the key file opened, the passphrase did not fit it
    DamagedEntry,     // cut short, altered, or not an encrypted entry
    OtherKey,         // encrypted to a key that is not the diary's
    KeyMissing,       // no key file where the diary keeps it
    KeyDamaged,       // the key file is not the diary's key pair
    Failed,           // the library refused for another reason
    Locked,           // the passphrase not given yet, or the key forgotten since
};

// The Japanese message for error about the file named fileName (as the
// user knows it: the entry's or the key file's name), with a final "。".
QString CryptoErrorText(CryptoError error, const QString& fileName);
