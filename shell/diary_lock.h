#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "diary/crypto/crypto_error.h"

class EntryStore;
class OpenPgpContext;
class SettingsStore;

// The minutes without a key press or a press of the mouse after which the
// windows forget an encrypted diary's key; 0 keeps it for the whole run.
inline const QString kSettingLockMinutes = QStringLiteral("lockminutes");
inline constexpr int kDefaultLockMinutes = 10;

// What the windows know of an encrypted diary's key in this run: its key
// file, and the secret key once the passphrase has been given (unlocked)
// until Ctrl+L, the idle time or the end of the run forgets it (locked).
// The passphrase itself is never kept. New entries are sealed to the
// public key either way, so writing needs no passphrase.
class DiaryLock : public QObject {
    Q_OBJECT
  public:
    DiaryLock(EntryStore& store, const SettingsStore& settings, QObject* parent = nullptr);
    ~DiaryLock() override;

    // Reads the diary's key file (once made, and after 暗号化 made one),
    // and seals new entries to it from then on. Gives the
    // Japanese reason the key file cannot be used, or empty; a diary
    // without a key file is plain, which is no error.
    QString Reload();
    bool Encrypted() const { return !keyFile_.isEmpty(); }
    bool Unlocked() const { return key_ != nullptr; }
    // The unlocked key; null while locked.
    std::shared_ptr<const OpenPgpContext> Key() const { return key_; }
    // The key file's path, as the user knows it.
    QString KeyFilePath() const;

    // Derives the key from passphrase on a thread of its own (about a
    // second at the key file's count) and calls done on this thread with
    // the outcome; on None the diary is unlocked first. A call while one
    // runs is ignored. Going away waits for the derivation, never calls done.
    void Unlock(QByteArray passphrase, std::function<void(CryptoError)> done);
    bool Unlocking() const { return unlocking_; }
    // Takes a key already unlocked (暗号化 made it with the passphrase).
    void UseKey(std::shared_ptr<const OpenPgpContext> key);
    // Forgets the key at once (Ctrl+L); the cards show dates only.
    void Forget();

    // 暗号化 has converted the diary with key, which is used at once. The
    // store learns a diary's form when it is made, so the windows open the
    // diary anew, as encrypted, through reopen once the setup window has
    // closed (ReopenIfConverted); without a reopen nothing more is done.
    using Reopen = std::function<void(std::shared_ptr<const OpenPgpContext> key)>;
    void SetReopen(Reopen reopen) { reopen_ = std::move(reopen); }
    void Converted(std::shared_ptr<const OpenPgpContext> key);
    void ReopenIfConverted();

    // The idle time after which the key is forgotten; 0 for never.
    void SetIdleLimit(std::chrono::milliseconds limit);
    std::chrono::milliseconds IdleLimit() const { return idleLimit_; }

  signals:
    // Unlocked, locked, or the key file read again.
    void Changed();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void ShareWithStore();

    EntryStore& store_;
    QByteArray keyFile_;
    std::shared_ptr<const OpenPgpContext> key_;
    std::shared_ptr<const OpenPgpContext> converted_;
    Reopen reopen_;
    std::chrono::milliseconds idleLimit_;
    QTimer idle_;
    bool unlocking_ = false;
    std::jthread worker_;
};
