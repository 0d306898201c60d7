#pragma once

#include <QDialog>

#include "shell/app_services.h"

class PendingInput;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

// 読みやすいページを作る: asks for the path and the title of the web page
// (web_page.h) and writes it from the diary as it is when 作成 is pressed.
// A file already at the path is replaced only after a question. It is meant
// to be opened with ShowModal and is deleted when it closes.
class FrmWebExport : public QDialog {
    Q_OBJECT
  public:
    FrmWebExport(AppServices& services, QWidget* parent);

    static constexpr int kWidth = 402;
    static constexpr int kHeight = 232;

  protected:
    // Escape closes the window as 閉じる does.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void Generate();

    AppServices& services_;

    QLabel* lblPath = nullptr;
    QLineEdit* txtPath = nullptr;
    QLabel* lblTitle = nullptr;
    QLineEdit* txtTitle = nullptr;
    QGroupBox* fraAbout = nullptr;
    QLabel* lblAbout = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdClose = nullptr;
    PendingInput* pendingInput_ = nullptr;  // what an input method still holds for the boxes
    bool generating_ = false;
};
