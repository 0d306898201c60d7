#pragma once

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

// Runs the deletions that closed windows (deleted on close) have posted, as
// the event loop does once the handler that closed them has returned.
inline void FlushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Runs `act` once, on the first visible top-level window of type T. Arm it
// before the call that opens the window modally (ShowModal, a real message
// box): it acts from inside that window's own event loop. A window that
// `act` leaves open is closed after a few seconds, so that a failing test
// fails instead of hanging.
template <typename T>
class WhenShown {
  public:
    explicit WhenShown(std::function<void(T*)> act) : act_(std::move(act)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }
    WhenShown(const WhenShown&) = delete;
    WhenShown& operator=(const WhenShown&) = delete;

    bool Ran() const { return ran_; }

  private:
    static constexpr int kCloseAfterMs = 5000;

    void Poll() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<T*>(w);
            if (window == nullptr || !window->isVisible()) {
                continue;
            }
            timer_.stop();
            ran_ = true;
            const QPointer<T> guard(window);
            act_(window);
            if (guard && guard->isVisible()) {
                QTimer::singleShot(kCloseAfterMs, guard.data(), [guard] {
                    if (guard) {
                        guard->close();
                    }
                });
            }
            return;
        }
    }

    std::function<void(T*)> act_;
    QTimer timer_;
    bool ran_ = false;
};
