/*
 * Reads a monotonic clock and sleeps inside the event loop, so that the window stays responsive
 * during a wait.
 */
#include "intro/intro_pace.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

std::chrono::nanoseconds SteadyPace::Now() {
    return std::chrono::steady_clock::now().time_since_epoch();
}

void SteadyPace::SleepFor(std::chrono::milliseconds wait) {
    // Ends the sleep when no window event comes first.
    QTimer wake;
    // One timeout is enough: it is itself the event that ends the blocking call.
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(wait);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}
