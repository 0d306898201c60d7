#pragma once

#include <QDialog>

class DiaryLock;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

// パスフレーズ: asks for an encrypted diary's passphrase (at the start, Ctrl+U
// and the card menu once the key was forgotten). 開く unlocks the diary's
// key off the window's thread; a wrong passphrase is said so and asked
// again. やめる and Escape leave the diary locked: the cards show dates
// only. It is meant to be opened with ShowModal and is deleted when it
// closes.
class FrmPassphrase : public QDialog {
    Q_OBJECT
  public:
    FrmPassphrase(DiaryLock& lock, QWidget* parent);

    static constexpr int kWidth = 380;
    static constexpr int kHeight = 150;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void Open();
    void Leave();

    DiaryLock& lock_;
    QLabel* lblPrompt_ = nullptr;
    QLineEdit* txtPassphrase_ = nullptr;
    QLabel* lblMessage_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
};
