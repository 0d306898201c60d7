#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QWidget;

// The tool tip over the preview panel's caption, drawn on the main window
// (the caption itself stays as it is drawn): what tip() gives at the moment
// of asking, nothing when that is empty. Owned by the window it watches.
class CaptionTip : public QObject {
  public:
    using Tip = std::function<QString()>;
    CaptionTip(QWidget* window, Tip tip);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* window_;
    Tip tip_;
};
