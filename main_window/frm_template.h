#pragma once

#include <QDialog>
#include <array>

#include "shell/app_services.h"

class QComboBox;
class QKeyEvent;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// 定型文 (the card menu): the text a new entry's body starts with, one for
// every day and, when wanted, one of its own for a day of the week. 保存
// keeps every text changed and closes the window; 閉じる leaves them as they
// were, asking first when something was changed. It is meant to be opened
// with ShowModal and is deleted when it closes.
class FrmTemplate : public QDialog {
    Q_OBJECT
  public:
    FrmTemplate(AppServices& services, QWidget* parent);

    static constexpr int kWidth = 402;
    static constexpr int kHeight = 300;

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void ShowDay(int index);
    void Save();
    void Leave();
    bool Changed() const;

    AppServices& services_;
    QLabel* lblDay_ = nullptr;
    QComboBox* cboDay_ = nullptr;
    QPlainTextEdit* txtTemplate_ = nullptr;
    QLabel* lblAbout_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
    QPushButton* cmdClose_ = nullptr;
    // 毎日 (0) and 月曜 to 日曜 (1 to 7): as stored, and as edited.
    std::array<QString, 8> stored_;
    std::array<QString, 8> edited_;
    int shown_ = 0;
};
