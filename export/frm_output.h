#pragma once

#include <QDialog>
#include <QStringList>

#include "shell/app_services.h"

class PendingInput;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

// The export dialog: asks for the page's path and title and writes the
// HTML diary page from the listing read when the dialog opened. It is meant
// to be opened with ShowModal and is deleted when it closes.
class FrmOutput : public QDialog {
    Q_OBJECT
  public:
    FrmOutput(AppServices& services, QWidget* parent);

    static constexpr int kWidth = 402;
    static constexpr int kHeight = 307;

    // The listing the export writes (the hidden file list File1).
    const QStringList& Listing() const { return File1; }

  protected:
    // Escape does nothing: the dialog has no cancel button.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void Load();
    void Generate();

    AppServices& services_;
    QStringList File1;

    QLabel* Label1_0 = nullptr;
    QLineEdit* txtPath = nullptr;
    QLabel* Label1_2 = nullptr;
    QLineEdit* txtTitle = nullptr;
    QGroupBox* Frame1 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* cmdOK = nullptr;
    PendingInput* pendingInput_ = nullptr;  // what an input method still holds for the boxes
    bool generating_ = false;
};
