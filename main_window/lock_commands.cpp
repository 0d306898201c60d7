/*
 * Ties shortcuts and card menu items to the lock's state and refreshes the window when that state
 * changes. The commands test the lock themselves, so a shortcut pressed in the wrong state does
 * nothing. Code that needs readable entries goes through EnsureUnlocked, which may open the
 * passphrase window and then looks at the lock again.
 */
#include "main_window/lock_commands.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QShortcut>
#include <QTimer>

#include "main_window/frm_encrypt.h"
#include "main_window/frm_main.h"
#include "main_window/frm_passphrase.h"
#include "shell/diary_lock.h"
#include "shell/window_services.h"

LockCommands::LockCommands(FrmMain& window, AppServices& services, DiaryLock& lock)
    : window_(window), services_(services), lock_(lock) {
    auto* forget = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), &window_);
    connect(forget, &QShortcut::activated, &lock_, &DiaryLock::Forget);
    auto* unlock = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_U), &window_);
    connect(unlock, &QShortcut::activated, this, &LockCommands::AskPassphrase);
    auto* setup = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L), &window_);
    connect(setup, &QShortcut::activated, this, &LockCommands::OpenEncryptSetup);
    connect(&lock_, &DiaryLock::Changed, this, &LockCommands::FollowLock);
    // Once per run, as soon as the window stands: the list shows dates
    // until the passphrase is given.
    if (lock_.Encrypted() && !lock_.Unlocked()) {
        QTimer::singleShot(0, this, &LockCommands::AskPassphrase);
    }
}

void LockCommands::AddMenuItems(QMenu& menu) {
    // The item's handler only queues the command, so the modal window it opens runs from the event
    // loop after the menu's handler has returned. Forget opens no window and is connected
    // directly.
    const auto later = [this](void (LockCommands::*command)()) {
        return [this, command] { QMetaObject::invokeMethod(this, command, Qt::QueuedConnection); };
    };
    if (!lock_.Encrypted()) {
        connect(menu.addAction(QStringLiteral("暗号化...\tCtrl+Shift+L")), &QAction::triggered,
                this, later(&LockCommands::OpenEncryptSetup));
    } else if (lock_.Unlocked()) {
        connect(menu.addAction(QStringLiteral("鍵を忘れる\tCtrl+L")), &QAction::triggered, &lock_,
                &DiaryLock::Forget);
    } else {
        connect(menu.addAction(QStringLiteral("パスフレーズを入力...\tCtrl+U")),
                &QAction::triggered, this, later(&LockCommands::AskPassphrase));
    }
}

void LockCommands::AskPassphrase() {
    // asking_ keeps a second passphrase window from opening over the first, since shortcuts and
    // queued calls can arrive while that one is up.
    if (asking_ || !lock_.Encrypted() || lock_.Unlocked()) {
        return;
    }
    asking_ = true;
    // This object may be gone by the time the modal window returns; asking_ is written only if it
    // still lives.
    const QPointer<LockCommands> self(this);
    ShowModal(new FrmPassphrase(lock_, &window_));
    if (self) {
        asking_ = false;
    }
}

bool LockCommands::EnsureUnlocked() {
    if (!lock_.Encrypted() || lock_.Unlocked()) {
        return true;
    }
    AskPassphrase();
    // The lock's state decides, not how the window was closed: giving up yields false, and so does
    // a call made while the passphrase window is already open.
    return lock_.Unlocked();
}

bool LockCommands::AllowPlainPage() {
    if (!lock_.Encrypted()) {
        return true;
    }
    // The unlocking comes first, so a user who does not give the passphrase is not asked about the
    // plain page.
    return EnsureUnlocked() &&
           MessageBox(QStringLiteral("この日記は暗号化されています。作るページは暗号化されず、"
                                     "だれでも読めるファイルになります。\r\n作りますか？"),
                      {}, MsgIcon::None, MsgButtons::YesNo) == MsgAnswer::Yes;
}

void LockCommands::OpenEncryptSetup() {
    if (lock_.Encrypted()) {
        return;
    }
    ShowModal(new FrmEncrypt(services_.store, lock_, &window_));
    // Out of this window's handlers: the reopen replaces the window.
    QTimer::singleShot(0, &lock_, &DiaryLock::ReopenIfConverted);
}

void LockCommands::FollowLock() {
    // The preview reads its entry anew, as the lock now allows.
    window_.MarkPreviewStale();
    const int count = window_.ScanView();
    // With no entries the scroll range is left as it is; the list is redrawn in either case.
    if (count >= 1) {
        window_.UpdateScrollRange(count);
    }
    window_.RedrawEntryList();
}
