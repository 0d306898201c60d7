#pragma once

#include <QDialog>
#include <QSize>
#include <QString>

#include "shell/app_services.h"

class PendingInput;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// What an export window shows besides its buttons.
struct ExportFormSetup {
    QString caption;
    QSize size;
    QString fileName;  // the page's first path: this name in the diary folder
    QString aboutCaption;
    QString aboutText;
    int aboutHeight = 0;      // the frame's
    int aboutTextHeight = 0;  // the text's in it
};

// The part the export windows share: a fixed dialog, white, in the program's
// own text face, with ファイル名 and タイトル beside their boxes (the path in
// the diary folder, the title 日記帳) and a white frame that says what the
// page is. The window that derives from it adds its buttons and tab order.
// It is deleted when it closes.
class ExportForm : public QDialog {
  protected:
    ExportForm(AppServices& services, const ExportFormSetup& setup, QWidget* parent);

    // A button of the dialog's size at left, top; the default one (Return
    // presses it) when isDefault. It shows where the keyboard focus is.
    QPushButton* AddButton(const QString& text, const QString& name, int left, int top,
                           bool isDefault);

    AppServices& services_;

    QLabel* lblPath_ = nullptr;
    QLineEdit* txtPath_ = nullptr;
    QLabel* lblTitle_ = nullptr;
    QLineEdit* txtTitle_ = nullptr;
    QGroupBox* fraAbout_ = nullptr;
    QLabel* lblAbout_ = nullptr;
    PendingInput* pendingInput_ = nullptr;  // what an input method still holds for the boxes
};
