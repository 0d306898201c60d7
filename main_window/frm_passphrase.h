#pragma once

#include "main_window/lock_surface.h"

class DiaryLock;
class QCloseEvent;
class QLineEdit;

// パスフレーズ: asks for an encrypted diary's passphrase (as the main window
// opens, and on Ctrl+U or the card menu once the key was forgotten). 開く
// (Return) unlocks the diary's key off the window's thread; a wrong
// passphrase is said so and asked again. やめる (Escape) leaves the diary
// locked: the cards show dates only. It is meant to be opened with
// ShowModal and is deleted when it closes.
class FrmPassphrase : public LockSurface {
    Q_OBJECT
  public:
    FrmPassphrase(DiaryLock& lock, QWidget* parent);

    static constexpr int kWidth = 360;
    static constexpr int kHeight = 200;
    // The tops of the two notes: what to do, and how it went.
    static constexpr int kPromptTop = 88;
    static constexpr int kMessageTop = 122;

  protected:
    void PressButton(int button) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void Open();

    DiaryLock& lock_;
    QLineEdit* txtPassphrase_ = nullptr;
};
