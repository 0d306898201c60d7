/*
 * Lays a transparent child widget over a button and paints a dotted frame on it. An event filter
 * on the button keeps the overlay's size in step and asks for repaints. The button is the
 * overlay's parent and so deletes it.
 */
#include "shell/focus_cue.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPainter>
#include <QWidget>

namespace {

// Lies over the whole button and paints the frame over it.
class FocusFrame : public QWidget {
  public:
    explicit FocusFrame(QAbstractButton* button) : QWidget(button), button_(button) {
        // Mouse events go to the button underneath, which the overlay covers completely.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(button->rect());
        button->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == button_) {
            switch (event->type()) {
                case QEvent::Resize:
                    setGeometry(button_->rect());
                    break;
                case QEvent::FocusIn:
                case QEvent::FocusOut:
                    // Nothing about the focus is stored: paintEvent reads it afresh, so losing it
                    // repaints with no dots and clears the frame.
                    update();
                    break;
                default:
                    break;
            }
        }
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override {
        if (!button_->hasFocus() || !window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
            return;
        }
        QPainter p(this);
        const QColor ink = button_->palette().color(QPalette::ButtonText);
        // Both ends are inclusive: a 62 x 32 button gives x from 4 to 56 and y from 4 to 26, with
        // dots on every second pixel.
        const QRect r = rect().adjusted(4, 4, -5, -5);
        for (int x = r.left(); x <= r.right(); x += 2) {
            p.fillRect(x, r.top(), 1, 1, ink);
            p.fillRect(x, r.bottom(), 1, 1, ink);
        }
        for (int y = r.top(); y <= r.bottom(); y += 2) {
            p.fillRect(r.left(), y, 1, 1, ink);
            p.fillRect(r.right(), y, 1, 1, ink);
        }
    }

  private:
    QAbstractButton* button_;
};

}  // namespace

void ShowKeyboardFocus(QAbstractButton* button) {
    if (button != nullptr) {
        new FocusFrame(button);
    }
}
