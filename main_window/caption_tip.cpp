#include "main_window/caption_tip.h"

#include <QHelpEvent>
#include <QRect>
#include <QToolTip>
#include <QWidget>

namespace {

// The caption's band along the top of the preview panel, above the preview.
constexpr int kLeft = 230;
constexpr int kTop = 80;
constexpr int kHeight = 22;

}  // namespace

CaptionTip::CaptionTip(QWidget* window, Tip tip)
    : QObject(window), window_(window), tip_(std::move(tip)) {
    window_->installEventFilter(this);
}

bool CaptionTip::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_ || event->type() != QEvent::ToolTip) {
        return QObject::eventFilter(watched, event);
    }
    const auto* help = static_cast<QHelpEvent*>(event);
    const QRect band(kLeft, kTop, window_->width() - kLeft, kHeight);
    if (!band.contains(help->pos())) {
        return false;  // the toolbar's tips, or none
    }
    const QString text = tip_();
    if (text.isEmpty()) {
        QToolTip::hideText();
    } else {
        QToolTip::showText(help->globalPos(), text, window_, band);
    }
    return true;
}
