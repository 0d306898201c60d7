#pragma once

#include <QObject>
#include <QPoint>
#include <QStringList>
#include <functional>

class QWidget;

// Tool tips over the faces of a drawn button row (the row of DrawButtonRow):
// each face names its button and its keys. The row's owner says where the
// row lies at the moment of asking. Owned by the surface it watches.
class ButtonRowTips : public QObject {
  public:
    using RowOrigin = std::function<QPoint()>;
    ButtonRowTips(QWidget* surface, RowOrigin origin, QStringList tips);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* surface_;
    RowOrigin origin_;
    QStringList tips_;
};
