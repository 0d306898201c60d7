#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;
class QTimer;

// Follows the diary folder while nobody touches the window: when the store's
// change watch has news, `changed` runs a moment later (a burst of events
// gives one run); while no watch runs, it runs at every poll instead.
class LiveFolder : public QObject {
  public:
    // How often a folder without a change watch is looked at.
    static constexpr int kPollMs = 2000;
    // Events that come close together are taken in one look.
    static constexpr int kSettleMs = 50;

    // descriptor gives the store's ChangeDescriptor.
    LiveFolder(std::function<int()> descriptor, std::function<void()> changed, QObject* parent);

    // Follows the descriptor the store has now; cheap, and called after
    // every scan, since a scan may start the watch anew.
    void Rearm();

  private:
    void Changed();

    std::function<int()> descriptor_;
    std::function<void()> changed_;
    QSocketNotifier* notifier_ = nullptr;
    QTimer* settle_ = nullptr;
    QTimer* poll_ = nullptr;
    bool running_ = false;
};
