/*
 * Turns the typed passphrase into UTF-8 bytes, hands them to the lock and holds the controls until
 * the lock calls back. A result without error closes the window; any other enables the field again
 * and writes the reason below the prompt. PressButton leads to Open or to closing, and closeEvent
 * refuses to close while an unlock runs.
 */
#include "main_window/frm_passphrase.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QPointer>

#include "shell/diary_lock.h"
#include "shell/window_services.h"

namespace {

constexpr QColor kErrorColour(204, 0, 0);

}  // namespace

FrmPassphrase::FrmPassphrase(DiaryLock& lock, QWidget* parent)
    : LockSurface(QStringLiteral("パスフレーズ"), QStringLiteral("UNLOCK"), QSize(kWidth, kHeight),
                  {QStringLiteral("開く"), QStringLiteral("やめる")}, parent),
      lock_(lock) {
    txtPassphrase_ = AddPassphraseBar(QStringLiteral("txtPassphrase"), QStringLiteral("PASS"), 48);
    DrawNote(kPromptTop, kMessageTop,
             QStringLiteral("この日記は暗号化されています。題名と本文を見るには、"
                            "パスフレーズを入力してください。"));
    txtPassphrase_->setFocus();
}

void FrmPassphrase::PressButton(int button) {
    // The numbers follow the order of the labels given to the constructor: 0 is 開く, 1 is やめる, and
    // others do nothing.
    if (button == 0) {
        Open();
    } else if (button == 1) {
        CloseWindow(this);
    }
}

void FrmPassphrase::Open() {
    if (txtPassphrase_->text().isEmpty()) {
        DrawNote(kMessageTop, kMessageTop + 32, QStringLiteral("パスフレーズを入力してください。"),
                 kErrorColour);
        return;
    }
    // The bytes are taken first, since clear() empties the text they come from.
    QByteArray passphrase = txtPassphrase_->text().toUtf8();
    txtPassphrase_->clear();
    txtPassphrase_->setEnabled(false);
    SetBusy(true);
    DrawNote(kMessageTop, kMessageTop + 32, QStringLiteral("確かめています…"));
    // The window may be gone when the result comes; the guarded pointer is then null and the
    // callback leaves without touching it.
    const QPointer<FrmPassphrase> window(this);
    lock_.Unlock(std::move(passphrase), [window](CryptoError error) {
        if (!window) {
            return;
        }
        window->SetBusy(false);
        if (error == CryptoError::None) {
            CloseWindow(window);
            return;
        }
        // Enabled before it is focused, as a disabled widget does not take the focus.
        window->txtPassphrase_->setEnabled(true);
        window->txtPassphrase_->setFocus();
        window->DrawNote(kMessageTop, kMessageTop + 32,
                         error == CryptoError::WrongPassphrase
                             ? QStringLiteral("パスフレーズが違います。もう一度入力してください。")
                             : CryptoErrorText(error, window->lock_.KeyFilePath()),
                         kErrorColour);
    });
}

void FrmPassphrase::closeEvent(QCloseEvent* event) {
    // The derivation under way decides; the window goes once it has.
    if (lock_.Unlocking()) {
        event->ignore();
        return;
    }
    LockSurface::closeEvent(event);
}
