#pragma once

#include <QObject>

#include "shell/app_services.h"

class DiaryLock;
class FrmMain;
class QMenu;

// The main window's commands on the diary's key: on an encrypted diary the
// passphrase is asked for once the window shows, again with Ctrl+U (or
// パスフレーズを入力 in the card menu) once forgotten, and Ctrl+L (鍵を忘れる)
// forgets it; on a plain one Ctrl+Shift+L (暗号化 in the card menu) opens the
// setup window. The list follows the lock at once: titles while unlocked,
// dates only while locked.
class LockCommands : public QObject {
  public:
    LockCommands(FrmMain& window, AppServices& services, DiaryLock& lock);

    // The card menu's items for the diary as it is now.
    void AddMenuItems(QMenu& menu);
    void AskPassphrase();
    // Whether the entries' texts can be read: a plain diary, or an
    // encrypted one unlocked, if need be after asking for the passphrase.
    bool EnsureUnlocked();
    // Before a page of the diary is written (HTML化, 読みやすいページを作る):
    // on an encrypted diary, whether the user wants the plain copy it is.
    bool AllowPlainPage();
    void OpenEncryptSetup();

  private:
    void FollowLock();

    FrmMain& window_;
    AppServices& services_;
    DiaryLock& lock_;
    bool asking_ = false;
};
