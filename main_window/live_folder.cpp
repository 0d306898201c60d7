/*
 * Turns readiness of a descriptor, or a repeating poll while there is none, into calls of one
 * callback, and rearms after each call, so that the notifier listens again only once the callback
 * has returned.
 */
#include "main_window/live_folder.h"

#include <QSocketNotifier>
#include <QTimer>

LiveFolder::LiveFolder(std::function<int()> descriptor, std::function<void()> changed,
                       QObject* parent)
    : QObject(parent), descriptor_(std::move(descriptor)), changed_(std::move(changed)) {
    settle_ = new QTimer(this);
    settle_->setSingleShot(true);
    settle_->setInterval(kSettleMs);
    connect(settle_, &QTimer::timeout, this, &LiveFolder::Changed);
    poll_ = new QTimer(this);
    poll_->setInterval(kPollMs);
    connect(poll_, &QTimer::timeout, this, &LiveFolder::Changed);
    Rearm();
}

void LiveFolder::Rearm() {
    const int fd = descriptor_();
    // A notifier is bound to one descriptor number, so a changed or negative number discards it.
    if (notifier_ != nullptr && notifier_->socket() != fd) {
        delete notifier_;
        notifier_ = nullptr;
    }
    if (fd < 0) {
        if (!poll_->isActive()) {
            poll_->start();
        }
        return;
    }
    poll_->stop();
    if (notifier_ == nullptr) {
        notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] {
            // Quiet until the events have been read, or it fires on and on.
            notifier_->setEnabled(false);
            settle_->start();
        });
    }
    // While a settle run is pending the notifier stays off; the Rearm that ends Changed turns it
    // on again.
    if (!settle_->isActive()) {
        notifier_->setEnabled(true);
    }
}

void LiveFolder::Changed() {
    // A callback that leads back here, as through a nested event loop, is not started inside
    // itself.
    if (running_) {
        return;
    }
    running_ = true;
    changed_();
    running_ = false;
    Rearm();
}
