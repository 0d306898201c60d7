#pragma once

#include <QStringList>

#include "export/export_form.h"

class QKeyEvent;
class QPushButton;

// The export dialog: asks for the page's path and title and writes the
// HTML diary page from the listing read when the dialog opened. It is meant
// to be opened with ShowModal and is deleted when it closes.
class FrmOutput : public ExportForm {
    Q_OBJECT
  public:
    FrmOutput(AppServices& services, QWidget* parent);

    static constexpr int kWidth = 402;
    static constexpr int kHeight = 307;

    // The listing the export writes, read when the dialog opened.
    const QStringList& Listing() const { return listing_; }

  protected:
    // Escape does nothing: the dialog has no cancel button.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void Generate();

    QStringList listing_;
    QPushButton* cmdOK_ = nullptr;
    bool generating_ = false;
};
