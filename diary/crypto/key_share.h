#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>
#include <memory>
#include <thread>

#include "diary/crypto/crypto_error.h"

class OpenPgpContext;

// An encrypted diary's unlocked key, usable from any thread: the context it
// was made from serves the thread that made it, and every other thread gets
// a context of its own (librnp is not thread safe) made once from the key's
// unlocked bytes, kept for that thread until the thread ends or uses
// another share. The key is derived once, in the context given.
class KeyShare {
  public:
    // context: unlocked, used from the calling thread only from now on.
    explicit KeyShare(std::shared_ptr<const OpenPgpContext> context);
    KeyShare(const KeyShare&) = delete;
    KeyShare& operator=(const KeyShare&) = delete;

    CryptoError Decrypt(QByteArrayView message, QByteArray* plain) const;
    CryptoError Encrypt(QByteArrayView plain, QByteArray* message) const;

  private:
    // The context for the calling thread; null when none could be made.
    const OpenPgpContext* ForThisThread() const;

    std::shared_ptr<const OpenPgpContext> context_;
    std::thread::id owner_;
    QByteArray shared_;  // the unlocked key, memory only
    std::uint64_t serial_;
};
