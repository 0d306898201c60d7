#pragma once

#include "export/export_form.h"

class QKeyEvent;
class QPushButton;

// 読みやすいページを作る: asks for the path and the title of the web page
// (web_page.h) and writes it from the diary as it is when 作成 is pressed.
// A file already at the path is replaced only after a question. It is meant
// to be opened with ShowModal and is deleted when it closes.
class FrmWebExport : public ExportForm {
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

    QPushButton* cmdOK_ = nullptr;
    QPushButton* cmdClose_ = nullptr;
    bool generating_ = false;
};
