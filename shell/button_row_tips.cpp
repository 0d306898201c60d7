/*
 * Answers a surface's tool tip events by asking for the row's current origin, hit-testing the
 * pointer against it, and showing or hiding the tip.
 */
#include "shell/button_row_tips.h"

#include <QHelpEvent>
#include <QRect>
#include <QToolTip>
#include <QWidget>

#include "shell/skin.h"

ButtonRowTips::ButtonRowTips(QWidget* surface, RowOrigin origin, QStringList tips)
    : QObject(surface), surface_(surface), origin_(std::move(origin)), tips_(std::move(tips)) {
    surface_->installEventFilter(this);
}

bool ButtonRowTips::eventFilter(QObject* watched, QEvent* event) {
    if (watched != surface_ || event->type() != QEvent::ToolTip) {
        return QObject::eventFilter(watched, event);
    }
    const auto* help = static_cast<QHelpEvent*>(event);
    const QPoint row = origin_();
    const int k = HitButtonRow(row.x(), row.y(), static_cast<int>(tips_.size()), help->pos().x(),
                               help->pos().y());
    if (k < 0) {
        QToolTip::hideText();
    } else {
        // The tip stays up while the pointer is over the same face.
        const QRect face(row.x() + 32 + 62 * k, row.y(), 62, 32);
        // The rectangle is in surface coordinates: with the row at x 0, face 1 covers x 94 to 155.
        QToolTip::showText(help->globalPos(), tips_.at(k), surface_, face);
    }
    // Consumed even off the faces, so the surface's own tool tip handling doesn't run.
    return true;
}
