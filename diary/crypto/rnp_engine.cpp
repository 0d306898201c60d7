// OpenPgpEngine through librnp: the library linked in (the tests, the
// benchmarks, and the module the program loads, openpgp_module.cpp).
#include <rnp/rnp.h>
#include <rnp/rnp_err.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdint>
#include <cstring>
#include <memory>

#include "diary/crypto/openpgp_context.h"
#include "diary/crypto/openpgp_engine.h"

namespace {

// The library's handles are opaque and each kind has its own destroy function. unique_ptr calls
// these closers for non-null handles, so every early return below frees what it holds.
struct InputCloser {
    void operator()(rnp_input_st* input) const { rnp_input_destroy(input); }
};
struct OutputCloser {
    void operator()(rnp_output_st* output) const { rnp_output_destroy(output); }
};
struct KeyCloser {
    void operator()(rnp_key_handle_st* key) const { rnp_key_handle_destroy(key); }
};
// Strings the library hands out go back through its own function, not through delete or free.
struct BufferCloser {
    void operator()(char* buffer) const { rnp_buffer_destroy(buffer); }
};
using Input = std::unique_ptr<rnp_input_st, InputCloser>;
using Output = std::unique_ptr<rnp_output_st, OutputCloser>;
using Key = std::unique_ptr<rnp_key_handle_st, KeyCloser>;
using Buffer = std::unique_ptr<char, BufferCloser>;

// Used both for the passphrase protection of the key and for the messages.
constexpr const char* kCipher = "AES256";
constexpr const char* kS2kHash = "SHA512";

// An input that ends at once: the library takes no memory input of no bytes.
bool ReadNothing(void* /*context*/, void* /*buffer*/, size_t /*length*/, size_t* read) {
    *read = 0;
    // True with no bytes read tells the library the input has ended; false would be a read error.
    return true;
}

// The last argument, false, keeps the library from copying: the Input points into the caller's
// bytes, which must outlive it. Null means the input could not be made.
Input InputOf(QByteArrayView bytes) {
    rnp_input_t input = nullptr;
    const rnp_result_t made =
        bytes.isEmpty()
            ? rnp_input_from_callback(&input, &ReadNothing, nullptr, nullptr)
            : rnp_input_from_memory(&input, reinterpret_cast<const uint8_t*>(bytes.data()),
                                    size_t(bytes.size()), false);
    if (made != RNP_SUCCESS) {
        return {};
    }
    return Input(input);
}

// A limit of 0 lets the buffer grow as far as the result needs.
Output MemoryOutput() {
    rnp_output_t output = nullptr;
    if (rnp_output_to_memory(&output, 0) != RNP_SUCCESS) {
        return {};
    }
    return Output(output);
}

// The buffer still belongs to output, since no copy is asked for, so the bytes are copied into the
// QByteArray before output is destroyed. On failure bytes is left as it was.
bool TakeBytes(rnp_output_t output, QByteArray* bytes) {
    uint8_t* data = nullptr;
    size_t size = 0;
    if (rnp_output_memory_get_buf(output, &data, &size, false) != RNP_SUCCESS) {
        return false;
    }
    *bytes = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
    return true;
}

// The passphrase goes over as a C string and would end at a zero byte, which is why
// GenerateKeyFile refuses one that holds any.
bool Protect(rnp_key_handle_t key, const QByteArray& passphrase) {
    return rnp_key_protect(key, passphrase.constData(), kCipher, "CFB", kS2kHash,
                           size_t(kKeyS2kCount)) == RNP_SUCCESS;
}

// A failed query counts as a no, here and in IsValid and HasSecret, so a key the library cannot
// judge is not accepted.
bool Allows(rnp_key_handle_t key, const char* usage) {
    bool allowed = false;
    return rnp_key_allows_usage(key, usage, &allowed) == RNP_SUCCESS && allowed;
}

bool IsValid(rnp_key_handle_t key) {
    bool valid = false;
    return rnp_key_is_valid(key, &valid) == RNP_SUCCESS && valid;
}

bool HasSecret(rnp_key_handle_t key) {
    bool secret = false;
    return rnp_key_have_secret(key, &secret) == RNP_SUCCESS && secret;
}

QByteArray KeyIdOf(rnp_key_handle_t key) {
    char* id = nullptr;
    if (rnp_key_get_keyid(key, &id) != RNP_SUCCESS) {
        return {};
    }
    // The returned array is a copy made before owned frees the library's string.
    const Buffer owned(id);
    return QByteArray(id);
}

// The keys an import added, by fingerprint, in the order the file holds them.
QList<QByteArray> ImportedFingerprints(const char* results) {
    QList<QByteArray> fingerprints;
    // Results that do not parse, or lack the list, give an empty array; LoadKeyFile then counts no
    // primary key and reports KeyDamaged.
    const QJsonArray keys = QJsonDocument::fromJson(results).object().value("keys").toArray();
    for (const auto& key : keys) {
        const QByteArray fingerprint = key.toObject().value("fingerprint").toString().toLatin1();
        // A key listed twice must count once, or LoadKeyFile would see two primaries where there
        // is one.
        if (!fingerprint.isEmpty() && !fingerprints.contains(fingerprint)) {
            fingerprints.append(fingerprint);
        }
    }
    return fingerprints;
}

// Whether message names the key id as one of its recipients.
bool AddressedTo(rnp_op_verify_t op, const QByteArray& keyId) {
    size_t count = 0;
    if (rnp_op_verify_get_recipient_count(op, &count) != RNP_SUCCESS) {
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        rnp_recipient_handle_t recipient = nullptr;
        char* id = nullptr;
        if (rnp_op_verify_get_recipient_at(op, i, &recipient) != RNP_SUCCESS ||
            rnp_recipient_get_keyid(recipient, &id) != RNP_SUCCESS) {
            // A recipient that cannot be read is passed over; a later one may still match.
            continue;
        }
        const Buffer owned(id);
        // Key ids are hex text, so the case of the letters must not matter.
        if (qstricmp(id, keyId.constData()) == 0) {
            return true;
        }
    }
    return false;
}

// A failed query gives 0, which Decrypt takes as no message to anyone and reports as DamagedEntry,
// not OtherKey.
size_t RecipientCount(rnp_op_verify_t op) {
    size_t count = 0;
    return rnp_op_verify_get_recipient_count(op, &count) == RNP_SUCCESS ? count : 0;
}

// One key pair in a keyring of its own. LoadKeyFile comes first and is enough for Encrypt; Decrypt
// also needs the subkey open, through Unlock or because the loaded bytes came from another
// engine's ShareUnlocked. The primary key certifies, the subkey encrypts. The engine owns raw
// handles, so it cannot be copied.
class RnpEngine final : public OpenPgpEngine {
  public:
    RnpEngine();
    ~RnpEngine() override;
    RnpEngine(const RnpEngine&) = delete;
    RnpEngine& operator=(const RnpEngine&) = delete;

    static QByteArray GenerateKeyFile(const QByteArray& passphrase);

    CryptoError LoadKeyFile(QByteArrayView keyFile) override;
    CryptoError Unlock(const QByteArray& passphrase) override;
    bool Unlocked() const override { return unlocked_; }
    QByteArray ShareUnlocked() const override;
    CryptoError Encrypt(QByteArrayView plain, QByteArray* message) const override;
    CryptoError Decrypt(QByteArrayView message, QByteArray* plain) const override;

  private:
    // Null when the library could not set up a keyring; LoadKeyFile then gives Failed.
    rnp_ffi_st* ffi_ = nullptr;
    // This handle and subkey_ are both null or both set, as LoadKeyFile stores them together after
    // its last check.
    rnp_key_handle_st* primary_ = nullptr;
    rnp_key_handle_st* subkey_ = nullptr;
    // True once the subkey's secret lies unprotected in this keyring; it says nothing of the
    // primary key, which Unlock leaves under its passphrase.
    bool unlocked_ = false;
};

RnpEngine::RnpEngine() {
    if (rnp_ffi_create(&ffi_, RNP_KEYSTORE_GPG, RNP_KEYSTORE_GPG) != RNP_SUCCESS) {
        ffi_ = nullptr;
    }
}

RnpEngine::~RnpEngine() {
    // The key handles refer to the keyring, so they go before it.
    rnp_key_handle_destroy(subkey_);
    rnp_key_handle_destroy(primary_);
    if (ffi_) {
        rnp_ffi_destroy(ffi_);
    }
}

QByteArray RnpEngine::GenerateKeyFile(const QByteArray& passphrase) {
    // A throwaway engine lends its keyring. It is declared before the key handles, so it is
    // destroyed after them, and the new pair lives on just in the returned file. Any failure gives
    // an empty array.
    const RnpEngine context;
    if (!context.ffi_ || passphrase.isEmpty() || passphrase.contains('\0')) {
        return {};
    }
    rnp_op_generate_t op = nullptr;
    Key primary;
    if (rnp_op_generate_create(&op, context.ffi_, RNP_ALGNAME_EDDSA) != RNP_SUCCESS) {
        return {};
    }
    {
        rnp_key_handle_t key = nullptr;
        // The chain stops at the first failure, and fetching the key is its last step, so there is
        // no handle to free when made is false. An expiration of 0 means the key does not expire.
        const bool made = rnp_op_generate_set_userid(op, "Penlark diary") == RNP_SUCCESS &&
                          rnp_op_generate_add_usage(op, "certify") == RNP_SUCCESS &&
                          rnp_op_generate_set_expiration(op, 0) == RNP_SUCCESS &&
                          rnp_op_generate_execute(op) == RNP_SUCCESS &&
                          rnp_op_generate_get_key(op, &key) == RNP_SUCCESS;
        rnp_op_generate_destroy(op);
        if (!made) {
            return {};
        }
        primary.reset(key);
    }
    Key subkey;
    if (rnp_op_generate_subkey_create(&op, context.ffi_, primary.get(), RNP_ALGNAME_ECDH) !=
        RNP_SUCCESS) {
        return {};
    }
    {
        rnp_key_handle_t key = nullptr;
        // ECDH works over several curves and must be told which one; the EdDSA key above needs no
        // such call.
        const bool made = rnp_op_generate_set_curve(op, "Curve25519") == RNP_SUCCESS &&
                          rnp_op_generate_add_usage(op, "encrypt") == RNP_SUCCESS &&
                          rnp_op_generate_set_expiration(op, 0) == RNP_SUCCESS &&
                          rnp_op_generate_execute(op) == RNP_SUCCESS &&
                          rnp_op_generate_get_key(op, &key) == RNP_SUCCESS;
        rnp_op_generate_destroy(op);
        if (!made) {
            return {};
        }
        subkey.reset(key);
    }
    // Protection waits until both keys exist: the primary key's secret signs the subkey's binding,
    // and no password provider is set that could open it again. It must still come before the
    // export, or the file would hold bare secrets.
    if (!Protect(primary.get(), passphrase) || !Protect(subkey.get(), passphrase)) {
        return {};
    }
    const Output output = MemoryOutput();
    QByteArray armored;
    if (!output ||
        rnp_key_export(primary.get(), output.get(),
                       RNP_KEY_EXPORT_ARMORED | RNP_KEY_EXPORT_SECRET | RNP_KEY_EXPORT_SUBKEYS) !=
            RNP_SUCCESS ||
        !TakeBytes(output.get(), &armored)) {
        return {};
    }
    return armored;
}

// Accepts a file with exactly one primary key and one encrypting subkey, both valid and both with
// their secrets. The members are set at the very end, so a refused file leaves the engine without
// a key.
CryptoError RnpEngine::LoadKeyFile(QByteArrayView keyFile) {
    if (!ffi_) {
        return CryptoError::Failed;
    }
    if (primary_ || subkey_) {
        return CryptoError::Failed;  // one key pair per context
    }
    const Input input = InputOf(keyFile);
    char* results = nullptr;
    if (!input ||
        rnp_import_keys(ffi_, input.get(), RNP_LOAD_SAVE_PUBLIC_KEYS | RNP_LOAD_SAVE_SECRET_KEYS,
                        &results) != RNP_SUCCESS) {
        return CryptoError::KeyDamaged;
    }
    const Buffer ownedResults(results);
    Key primary;
    Key subkey;
    int primaries = 0;
    int subkeys = 0;
    for (const QByteArray& fingerprint : ImportedFingerprints(results)) {
        rnp_key_handle_t key = nullptr;
        if (rnp_locate_key(ffi_, "fingerprint", fingerprint.constData(), &key) != RNP_SUCCESS ||
            !key) {
            return CryptoError::KeyDamaged;
        }
        Key owned(key);
        bool isPrimary = false;
        // A file with public parts alone is refused here, since its entries could be written but
        // not read back.
        if (rnp_key_is_primary(key, &isPrimary) != RNP_SUCCESS || !HasSecret(key)) {
            return CryptoError::KeyDamaged;
        }
        if (isPrimary) {
            ++primaries;
            primary = std::move(owned);
        } else if (Allows(key, "encrypt")) {
            ++subkeys;
            subkey = std::move(owned);
        }
    }
    // A changed byte that the armor's checksum alone would let through
    // breaks a self-signature.
    if (primaries != 1 || subkeys != 1 || !IsValid(primary.get()) || !IsValid(subkey.get())) {
        return CryptoError::KeyDamaged;
    }
    bool locked = true;
    if (rnp_key_is_locked(subkey.get(), &locked) != RNP_SUCCESS) {
        return CryptoError::KeyDamaged;
    }
    // Starts as true so that a failed query leaves the engine locked and Unlock has to be called.
    bool isProtected = true;
    rnp_key_is_protected(subkey.get(), &isProtected);
    unlocked_ = !isProtected;  // a key shared by an unlocked context
    // Ownership passes from the local handles to the members, which the destructor frees.
    primary_ = primary.release();
    subkey_ = subkey.release();
    return CryptoError::None;
}

CryptoError RnpEngine::Unlock(const QByteArray& passphrase) {
    if (!subkey_) {
        return CryptoError::KeyMissing;
    }
    // An open engine gives None without looking at the passphrase.
    if (unlocked_) {
        return CryptoError::None;
    }
    // As a C string "ab\0cd" would be tried as "ab", so it is refused before it reaches the
    // library.
    if (passphrase.contains('\0')) {
        return CryptoError::WrongPassphrase;
    }
    // Unprotected in this context's memory only, so that ShareUnlocked can
    // hand it on without a second derivation; nothing is saved.
    const rnp_result_t result = rnp_key_unprotect(subkey_, passphrase.constData());
    if (result == RNP_ERROR_BAD_PASSWORD) {
        // Both secrets are under the one passphrase: when the primary key's
        // opens with it, the subkey's is what is wrong.
        if (rnp_key_unlock(primary_, passphrase.constData()) == RNP_SUCCESS) {
            // The primary key was opened just to test the passphrase and is locked again.
            rnp_key_lock(primary_);
            return CryptoError::KeyDamaged;
        }
        return CryptoError::WrongPassphrase;
    }
    if (result != RNP_SUCCESS) {
        return CryptoError::KeyDamaged;
    }
    unlocked_ = true;
    return CryptoError::None;
}

// Gives the pair as binary key data that another engine's LoadKeyFile reads and finds already
// open. The subkey's secret is in it without protection, so the bytes must be handled as a secret.
// Empty when this engine is locked or the export fails.
QByteArray RnpEngine::ShareUnlocked() const {
    if (!unlocked_) {
        return {};
    }
    const Output output = MemoryOutput();
    QByteArray bytes;
    if (!output ||
        rnp_key_export(primary_, output.get(), RNP_KEY_EXPORT_SECRET | RNP_KEY_EXPORT_SUBKEYS) !=
            RNP_SUCCESS ||
        !TakeBytes(output.get(), &bytes)) {
        return {};
    }
    return bytes;
}

// Needs the loaded key but no passphrase, since public parts are enough. On any error message is
// left empty.
CryptoError RnpEngine::Encrypt(QByteArrayView plain, QByteArray* message) const {
    message->clear();
    if (!primary_) {
        return CryptoError::KeyMissing;
    }
    const Input input = InputOf(plain);
    const Output output = MemoryOutput();
    rnp_op_encrypt_t op = nullptr;
    if (!input || !output ||
        rnp_op_encrypt_create(&op, ffi_, input.get(), output.get()) != RNP_SUCCESS) {
        return CryptoError::Failed;
    }
    // The primary key is named as recipient, and the library picks its encrypting subkey. With
    // AEAD set to "None" the message is CFB with an MDC, a mode that Decrypt's check accepts.
    const bool done = rnp_op_encrypt_add_recipient(op, primary_) == RNP_SUCCESS &&
                      rnp_op_encrypt_set_cipher(op, kCipher) == RNP_SUCCESS &&
                      rnp_op_encrypt_set_aead(op, "None") == RNP_SUCCESS &&
                      rnp_op_encrypt_set_compression(op, "Uncompressed", 0) == RNP_SUCCESS &&
                      rnp_op_encrypt_set_armor(op, false) == RNP_SUCCESS &&
                      rnp_op_encrypt_execute(op) == RNP_SUCCESS;
    rnp_op_encrypt_destroy(op);
    if (!done || !TakeBytes(output.get(), message)) {
        message->clear();
        return CryptoError::Failed;
    }
    return CryptoError::None;
}

// Unlock must have succeeded first: with a locked subkey the execute fails, and that ends as
// DamagedEntry. On any error plain is left empty.
CryptoError RnpEngine::Decrypt(QByteArrayView message, QByteArray* plain) const {
    plain->clear();
    if (!subkey_) {
        return CryptoError::KeyMissing;
    }
    const Input input = InputOf(message);
    const Output output = MemoryOutput();
    rnp_op_verify_t op = nullptr;
    if (!input || !output ||
        rnp_op_verify_create(&op, ffi_, input.get(), output.get()) != RNP_SUCCESS) {
        return CryptoError::Failed;
    }
    // Declared after input and output, so the operation is destroyed before the two it works on.
    const std::unique_ptr<rnp_op_verify_st, decltype(&rnp_op_verify_destroy)> owned(
        op, &rnp_op_verify_destroy);
    // A signature inside the message does not decide the result; the integrity check below does.
    rnp_op_verify_set_flags(op, RNP_VERIFY_IGNORE_SIGS_ON_DECRYPT);
    const rnp_result_t result = rnp_op_verify_execute(op);
    if (result != RNP_SUCCESS) {
        // A message to other keys only is the other key's; one to this key
        // that does not open, or no message at all, is damaged.
        if (RecipientCount(op) > 0 && !AddressedTo(op, KeyIdOf(subkey_))) {
            return CryptoError::OtherKey;
        }
        return CryptoError::DamagedEntry;
    }
    // Only an encrypted message whose integrity was checked counts: a plain
    // literal packet, or one encrypted without its MDC, could be anyone's.
    char* mode = nullptr;
    bool valid = false;
    if (rnp_op_verify_get_protection_info(op, &mode, nullptr, &valid) != RNP_SUCCESS) {
        return CryptoError::DamagedEntry;
    }
    const Buffer ownedMode(mode);
    // "cfb" is encryption without an MDC, while "cfb-mdc" passes. The plaintext stays in output
    // until this check is over, so the caller gets nothing from a refused message.
    if (!valid || !mode || std::strcmp(mode, "none") == 0 || std::strcmp(mode, "cfb") == 0) {
        return CryptoError::DamagedEntry;
    }
    if (!TakeBytes(output.get(), plain)) {
        return CryptoError::Failed;
    }
    return CryptoError::None;
}

// The constructor reports no error; a failed set-up shows at the first LoadKeyFile.
std::unique_ptr<OpenPgpEngine> MakeRnpEngine() {
    return std::make_unique<RnpEngine>();
}

}  // namespace

const OpenPgpBackend* LoadOpenPgpBackend() {
    // Built once, at the first call; later calls give the same pointer, which the caller must not
    // free.
    static const OpenPgpBackend backend{kOpenPgpBackendVersion, &MakeRnpEngine,
                                        &RnpEngine::GenerateKeyFile};
    return &backend;
}
