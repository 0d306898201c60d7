/*
 * Passes each operation on to an engine from the OpenPGP backend, which the first context or key
 * generation loads. A context whose backend could not be loaded keeps a null engine, and each
 * method answers for that case itself. A key is loaded, then unlocked, before Decrypt; Encrypt
 * needs only the loading.
 */
#include "diary/crypto/openpgp_context.h"

#include "diary/crypto/openpgp_engine.h"

OpenPgpContext::OpenPgpContext() {
    if (const OpenPgpBackend* backend = LoadOpenPgpBackend()) {
        engine_ = backend->makeEngine();
    }
}

// Defined here because the header only declares OpenPgpEngine, and unique_ptr needs the whole type
// to delete it.
OpenPgpContext::~OpenPgpContext() = default;

QByteArray OpenPgpContext::GenerateKeyFile(const QByteArray& passphrase) {
    const OpenPgpBackend* backend = LoadOpenPgpBackend();
    return backend ? backend->generateKeyFile(passphrase) : QByteArray();
}

CryptoError OpenPgpContext::LoadKeyFile(QByteArrayView keyFile) {
    return engine_ ? engine_->LoadKeyFile(keyFile) : CryptoError::Failed;
}

// Without the library no key is loaded: what a context says of a key it has
// not got.
CryptoError OpenPgpContext::Unlock(const QByteArray& passphrase) {
    return engine_ ? engine_->Unlock(passphrase) : CryptoError::KeyMissing;
}

bool OpenPgpContext::Unlocked() const {
    return engine_ && engine_->Unlocked();
}

QByteArray OpenPgpContext::ShareUnlocked() const {
    return engine_ ? engine_->ShareUnlocked() : QByteArray();
}

CryptoError OpenPgpContext::Encrypt(QByteArrayView plain, QByteArray* message) const {
    if (!engine_) {
        // Emptied so that bytes from an earlier call cannot pass for this one's result.
        message->clear();
        return CryptoError::KeyMissing;
    }
    return engine_->Encrypt(plain, message);
}

CryptoError OpenPgpContext::Decrypt(QByteArrayView message, QByteArray* plain) const {
    if (!engine_) {
        plain->clear();
        return CryptoError::KeyMissing;
    }
    return engine_->Decrypt(message, plain);
}
