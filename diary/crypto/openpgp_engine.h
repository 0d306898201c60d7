#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <memory>

#include "diary/crypto/crypto_error.h"

// The OpenPGP library (librnp, with Botan and the libraries it brings) is
// not linked into the program: every command would pay for loading it. It
// lives in a module of its own (libpenlark_openpgp.so, beside the windows'
// module), loaded the first time a diary's key is wanted; the tests and the
// benchmarks link it in instead. OpenPgpContext reaches it through these.

// One key pair in the library: what OpenPgpContext does, done.
class OpenPgpEngine {
  public:
    virtual ~OpenPgpEngine() = default;
    virtual CryptoError LoadKeyFile(QByteArrayView keyFile) = 0;
    virtual CryptoError Unlock(const QByteArray& passphrase) = 0;
    virtual bool Unlocked() const = 0;
    virtual QByteArray ShareUnlocked() const = 0;
    virtual CryptoError Encrypt(QByteArrayView plain, QByteArray* message) const = 0;
    virtual CryptoError Decrypt(QByteArrayView message, QByteArray* plain) const = 0;
};

// Raised whenever OpenPgpEngine or OpenPgpBackend changes, so that a module
// of another build is refused rather than called.
inline constexpr int kOpenPgpBackendVersion = 1;

struct OpenPgpBackend {
    int version = kOpenPgpBackendVersion;
    // A context of the library's own; never null.
    std::unique_ptr<OpenPgpEngine> (*makeEngine)() = nullptr;
    // OpenPgpContext::GenerateKeyFile.
    QByteArray (*generateKeyFile)(const QByteArray& passphrase) = nullptr;
};

// The module's file, in the folder of the windows' module, and its one
// exported function, which gives the backend.
inline constexpr char kOpenPgpModuleFile[] = "libpenlark_openpgp.so";
inline constexpr char kOpenPgpModuleSymbol[] = "PenlarkOpenPgpBackend";
using OpenPgpModuleFunction = const OpenPgpBackend* (*)();

// The library, the first call loading it; null (the reason told on standard
// error) when it cannot be had. Defined by the library itself where it is
// linked in (rnp_engine.cpp) and by the module's loader in the program and
// the windows' module (openpgp_loader.cpp): each program links one.
const OpenPgpBackend* LoadOpenPgpBackend();
