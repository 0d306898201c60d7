#pragma once

#include <QDateTime>
#include <QPointF>
#include <functional>

#include "shell/drawing_surface.h"

class QDateEdit;
class QTimeEdit;

// The small window in which a new entry's date and time are chosen (Ctrl+D
// in the new entry window): a date bar and a time bar in the new entry
// window's look, and two drawn buttons. "決める" (Enter) hands the chosen
// moment, its seconds :00, to onChosen and closes the window; "やめる"
// (Escape) closes it and changes nothing. It is meant to be opened with
// ShowModal and is deleted when it closes.
class FrmWhen : public DrawingSurface {
    Q_OBJECT
  public:
    FrmWhen(const QDateTime& shown, std::function<void(const QDateTime&)> onChosen,
            QWidget* parent);

    static constexpr int kWidth = 320;
    static constexpr int kHeight = 200;

    int RowLeft() const { return rowLeft_; }
    int RowTop() const { return rowTop_; }
    // The moment the two boxes hold now.
    QDateTime Chosen() const;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void Draw();
    void DrawButtons();
    void Choose();
    void OnPointerMoved(QPointF pos);
    void OnPressed(QPointF pos);

    std::function<void(const QDateTime&)> onChosen_;
    QDateEdit* dateBox_ = nullptr;
    QTimeEdit* timeBox_ = nullptr;
    int buttonHot_ = -1;
    int rowLeft_ = 0;
    int rowTop_ = 0;
};
