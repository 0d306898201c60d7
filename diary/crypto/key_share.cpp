#include "diary/crypto/key_share.h"

#include <atomic>
#include <utility>

#include "diary/crypto/openpgp_context.h"

namespace {

std::atomic<std::uint64_t> nextSerial{1};

// One context per thread, for the share it was made for (by serial, which
// is never given out twice, so a share made where another was freed is
// never taken for it).
struct ThreadContext {
    std::uint64_t serial = 0;
    std::unique_ptr<OpenPgpContext> context;
    bool ready = false;
};
thread_local ThreadContext threadContext;

}  // namespace

KeyShare::KeyShare(std::shared_ptr<const OpenPgpContext> context)
    : context_(std::move(context)),
      owner_(std::this_thread::get_id()),
      shared_(context_ ? context_->ShareUnlocked() : QByteArray()),
      serial_(nextSerial++) {}

const OpenPgpContext* KeyShare::ForThisThread() const {
    if (!context_) {
        return nullptr;
    }
    if (std::this_thread::get_id() == owner_) {
        return context_.get();
    }
    ThreadContext& mine = threadContext;
    if (mine.serial != serial_) {
        mine.serial = serial_;
        mine.context = std::make_unique<OpenPgpContext>();
        mine.ready = mine.context->LoadKeyFile(shared_) == CryptoError::None;
    }
    return mine.ready ? mine.context.get() : nullptr;
}

CryptoError KeyShare::Decrypt(QByteArrayView message, QByteArray* plain) const {
    const OpenPgpContext* context = ForThisThread();
    return context ? context->Decrypt(message, plain) : CryptoError::Failed;
}

CryptoError KeyShare::Encrypt(QByteArrayView plain, QByteArray* message) const {
    const OpenPgpContext* context = ForThisThread();
    return context ? context->Encrypt(plain, message) : CryptoError::Failed;
}
