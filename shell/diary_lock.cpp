/*
 * Keeps an encrypted diary's secret key for as long as the windows may use it, and passes each
 * change of it on to the store. Reload reads the key file and settles whether the diary counts as
 * encrypted; Unlock then derives the key on a worker thread and hands it to UseKey on the object's
 * own thread. key_ changes only in UseKey and Forget, which both share it with the store before
 * they emit Changed. An event filter on the application restarts the idle timer, whose end calls
 * Forget.
 */
#include "shell/diary_lock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QMetaObject>
#include <utility>

#include "diary/crypto/diary_conversion.h"
#include "diary/crypto/diary_key.h"
#include "diary/crypto/openpgp_context.h"
#include "diary/files/folder_stream.h"
#include "diary/files/unique_fd.h"
#include "diary/settings/settings_store.h"
#include "diary/store/entry_store.h"

namespace {

// A stored "90" gives 90 minutes. "1441" is more than a day and "abc" is no number, so both give
// the default of 10.
std::chrono::milliseconds IdleLimitOf(const SettingsStore& settings) {
    bool ok = false;
    const int minutes =
        settings.ReadSetting(kSettingLockMinutes, QString::number(kDefaultLockMinutes)).toInt(&ok);
    // A value the program did not write reads as the default.
    return std::chrono::minutes(ok && minutes >= 0 && minutes <= 24 * 60 ? minutes
                                                                         : kDefaultLockMinutes);
}

}  // namespace

DiaryLock::DiaryLock(EntryStore& store, const SettingsStore& settings, QObject* parent)
    : QObject(parent), store_(store), idleLimit_(IdleLimitOf(settings)) {
    idle_.setSingleShot(true);
    connect(&idle_, &QTimer::timeout, this, &DiaryLock::Forget);
    // Installed on the application and not on one window, so input to any of its windows counts as
    // activity. The application object must exist by now.
    QCoreApplication::instance()->installEventFilter(this);
}

DiaryLock::~DiaryLock() {
    // Assigning an empty jthread joins the running one, so this can block until the derivation
    // ends. A result it has queued by then is dropped with the object.
    worker_ = {};  // the derivation ends before what it reports to goes
}

QString DiaryLock::KeyFilePath() const {
    return store_.FolderPrefix() + QString::fromLatin1(kDiaryKeyFileName);
}

QString DiaryLock::Reload() {
    const UniqueFd dir = OpenFolder(QFile::encodeName(store_.Folder()));
    // Either the key file or the mark is enough, so a diary with a mark but no key file is not
    // taken for a plain one.
    if (!dir.Valid() || (!HasDiaryKeyFile(dir.Get()) && !HasEncryptionMark(dir.Get()))) {
        keyFile_.clear();
        emit Changed();
        return {};
    }
    KeyFileRead file = ReadDiaryKeyFile(dir.Get());
    CryptoError error = file.error;
    auto seal = std::make_shared<OpenPgpContext>();
    if (error == CryptoError::None) {
        error = seal->LoadKeyFile(file.bytes);
    }
    // Encrypted() asks only whether keyFile_ holds bytes, hence the "?" when there are none to
    // keep.
    if (error != CryptoError::None) {
        // An encrypted diary all the same: nothing plain is written beside
        // its entries, and nothing can be read.
        keyFile_ = file.bytes.isEmpty() ? QByteArray("?") : file.bytes;
        if (!store_.Encrypted()) {
            store_.SealNewEntries(
                {[](QByteArray&) { return false; }, QByteArray(kEncryptedSuffix)});
        }
        emit Changed();
        return CryptoErrorText(error, KeyFilePath());
    }
    keyFile_ = std::move(file.bytes);
    if (store_.Encrypted()) {
        // The store seals its own writes to the key file's public key.
        emit Changed();
        return {};
    }
    // Converted since the store was made: until the diary is opened anew,
    // a new entry is sealed all the same.
    store_.SealNewEntries({[seal](QByteArray& bytes) {
                               // bytes takes the sealed message only after Encrypt has succeeded.
                               QByteArray message;
                               if (seal->Encrypt(bytes, &message) != CryptoError::None) {
                                   return false;
                               }
                               bytes = std::move(message);
                               return true;
                           },
                           QByteArray(kEncryptedSuffix)});
    emit Changed();
    return {};
}

void DiaryLock::Unlock(QByteArray passphrase, std::function<void(CryptoError)> done) {
    if (unlocking_ || !Encrypted()) {
        return;
    }
    unlocking_ = true;
    // The thread works on its own copy of keyFile_, so a Reload meanwhile does not disturb it. It
    // writes no member itself; the queued call does that on the object's own thread.
    worker_ = std::jthread([this, keyFile = keyFile_, passphrase = std::move(passphrase),
                            done = std::move(done)]() mutable {
        auto key = std::make_shared<OpenPgpContext>();
        CryptoError error = key->LoadKeyFile(keyFile);
        if (error == CryptoError::None) {
            error = key->Unlock(passphrase);
        }
        passphrase.fill('\0');
        // Queued: a lock that goes first takes the call with it.
        QMetaObject::invokeMethod(
            this,
            [this, error, key = std::move(key), done = std::move(done)]() mutable {
                unlocking_ = false;
                if (error == CryptoError::None) {
                    UseKey(std::move(key));
                }
                done(error);
            },
            Qt::QueuedConnection);
    });
}

void DiaryLock::UseKey(std::shared_ptr<const OpenPgpContext> key) {
    key_ = std::move(key);
    ShareWithStore();
    // With a limit of 0 the timer is not started, and the key stays until Forget is called.
    if (key_ && idleLimit_.count() > 0) {
        idle_.start(idleLimit_);
    }
    emit Changed();
}

void DiaryLock::Forget() {
    idle_.stop();
    if (!key_) {
        return;
    }
    key_.reset();
    ShareWithStore();
    emit Changed();
}

void DiaryLock::Converted(std::shared_ptr<const OpenPgpContext> key) {
    converted_ = key;
    UseKey(std::move(key));
}

void DiaryLock::ReopenIfConverted() {
    if (converted_ && reopen_) {
        // std::exchange empties converted_ before reopen_ runs, so one conversion reopens the
        // diary only once.
        reopen_(std::exchange(converted_, nullptr));
    }
}

void DiaryLock::SetIdleLimit(std::chrono::milliseconds limit) {
    idleLimit_ = limit;
    // The new limit counts from this moment, not from the last input.
    idle_.stop();
    if (key_ && idleLimit_.count() > 0) {
        idle_.start(idleLimit_);
    }
}

void DiaryLock::ShareWithStore() {
    store_.UseDiaryKey(key_);
}

bool DiaryLock::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            // Only a running timer is restarted, so input starts none while the limit is 0. The
            // event itself is passed on.
            if (key_ && idle_.isActive()) {
                idle_.start(idleLimit_);
            }
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}
