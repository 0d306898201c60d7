#include "main_window/frm_passphrase.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "main_window/small_window.h"
#include "shell/diary_lock.h"
#include "shell/fixed_ground.h"
#include "shell/window_services.h"

FrmPassphrase::FrmPassphrase(DiaryLock& lock, QWidget* parent) : QDialog(parent), lock_(lock) {
    SetupSmallWindow(this, QStringLiteral("パスフレーズ"), QSize(kWidth, kHeight));

    lblPrompt_ = new QLabel(
        QStringLiteral("この日記は暗号化されています。題名と本文を見るには、パスフレーズを"
                       "入力してください。"),
        this);
    lblPrompt_->setObjectName(QStringLiteral("lblPrompt"));
    lblPrompt_->setWordWrap(true);
    lblPrompt_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    PlaceControl(lblPrompt_, 12, 10, 356, 30);

    txtPassphrase_ = new QLineEdit(this);
    txtPassphrase_->setObjectName(QStringLiteral("txtPassphrase"));
    txtPassphrase_->setEchoMode(QLineEdit::Password);
    SetFixedGround(txtPassphrase_, QPalette::Base, Qt::white);
    PlaceControl(txtPassphrase_, 12, 46, 356, 22);
    lblPrompt_->setBuddy(txtPassphrase_);

    lblMessage_ = new QLabel(this);
    lblMessage_->setObjectName(QStringLiteral("lblMessage"));
    lblMessage_->setWordWrap(true);
    lblMessage_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    PlaceControl(lblMessage_, 12, 74, 356, 30);

    cmdOK_ = AddSmallButton(this, QStringLiteral("開く"), QStringLiteral("cmdOK"), 170, 114, true);
    connect(cmdOK_, &QPushButton::clicked, this, &FrmPassphrase::Open);
    cmdCancel_ = AddSmallButton(this, QStringLiteral("やめる"), QStringLiteral("cmdCancel"), 275,
                                114, false);
    connect(cmdCancel_, &QPushButton::clicked, this, &FrmPassphrase::Leave);
    txtPassphrase_->setFocus();
}

void FrmPassphrase::Open() {
    if (lock_.Unlocking()) {
        return;
    }
    if (txtPassphrase_->text().isEmpty()) {
        lblMessage_->setText(QStringLiteral("パスフレーズを入力してください。"));
        return;
    }
    QByteArray passphrase = txtPassphrase_->text().toUtf8();
    txtPassphrase_->clear();
    txtPassphrase_->setEnabled(false);
    cmdOK_->setEnabled(false);
    lblMessage_->setText(QStringLiteral("確かめています…"));
    const QPointer<FrmPassphrase> window(this);
    lock_.Unlock(std::move(passphrase), [window](CryptoError error) {
        if (!window) {
            return;
        }
        if (error == CryptoError::None) {
            CloseWindow(window);
            return;
        }
        window->txtPassphrase_->setEnabled(true);
        window->cmdOK_->setEnabled(true);
        window->txtPassphrase_->setFocus();
        window->lblMessage_->setText(
            error == CryptoError::WrongPassphrase
                ? QStringLiteral("パスフレーズが違います。もう一度入力してください。")
                : CryptoErrorText(error, window->lock_.KeyFilePath()));
    });
}

void FrmPassphrase::Leave() {
    CloseWindow(this);
}

void FrmPassphrase::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        Leave();
        return;
    }
    QDialog::keyPressEvent(event);
}

void FrmPassphrase::closeEvent(QCloseEvent* event) {
    // The derivation under way decides; the window goes once it has.
    if (lock_.Unlocking()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
