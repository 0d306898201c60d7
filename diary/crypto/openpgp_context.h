#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <memory>

#include "diary/crypto/crypto_error.h"

class OpenPgpEngine;

// How the diary's secret key file is protected: OpenPGP's iterated and
// salted S2K at the largest count the format can say, with SHA-512 and
// AES-256. Argon2 is left out: gpg 2.2 cannot import it.
inline constexpr int kKeyS2kCount = 65011712;

// One librnp instance holding the diary's key pair. librnp is not thread
// safe: each thread that encrypts or decrypts makes a context of its own
// (ShareUnlocked hands an unlocked key to the others without deriving the
// key again). Everything stays in memory; no operation writes a file. The
// library is loaded with the first context (openpgp_engine.h); when it
// cannot be, LoadKeyFile gives Failed, GenerateKeyFile nothing, and the
// rest what they give without a key.
class OpenPgpContext {
  public:
    OpenPgpContext();
    ~OpenPgpContext();
    OpenPgpContext(const OpenPgpContext&) = delete;
    OpenPgpContext& operator=(const OpenPgpContext&) = delete;

    // A new key pair (an Ed25519 primary key that certifies, and a Cv25519
    // subkey that encrypts), exported as an armored secret key protected by
    // passphrase; empty when the library fails.
    static QByteArray GenerateKeyFile(const QByteArray& passphrase);

    // Loads the key pair from the bytes of a key file (armored or binary),
    // secret part locked. KeyDamaged when they do not hold exactly one
    // primary key with one encryption subkey, both with their secrets.
    CryptoError LoadKeyFile(QByteArrayView keyFile);
    // Unlocks the encryption subkey with passphrase (one key derivation).
    CryptoError Unlock(const QByteArray& passphrase);
    bool Unlocked() const;
    // The loaded key with its encryption subkey unlocked, for LoadKeyFile in
    // another thread's context: memory only, never to be written anywhere.
    QByteArray ShareUnlocked() const;

    // The bytes as a binary OpenPGP message (SEIPD v1 with its MDC, no
    // AEAD, uncompressed) to the diary's public key; needs no unlocking.
    CryptoError Encrypt(QByteArrayView plain, QByteArray* message) const;
    // The bytes a message to the diary's key holds; needs Unlock.
    CryptoError Decrypt(QByteArrayView message, QByteArray* plain) const;

  private:
    std::unique_ptr<OpenPgpEngine> engine_;  // null without the library
};
