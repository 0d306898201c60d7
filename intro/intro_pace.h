#pragma once

#include <chrono>

// Where the welcome screen's waits read the time and sleep. The program
// uses SteadyPace; a test gives a pace of its own to see every sleep the
// screen asks for without the time passing.
class IntroPace {
  public:
    virtual ~IntroPace() = default;
    // A monotonic time.
    virtual std::chrono::nanoseconds Now() = 0;
    // Handles window events until one comes or `wait` has passed.
    virtual void SleepFor(std::chrono::milliseconds wait) = 0;
};

// The steady clock, and the event loop sleeping until an event or a
// precise timer wakes it.
class SteadyPace : public IntroPace {
  public:
    std::chrono::nanoseconds Now() override;
    void SleepFor(std::chrono::milliseconds wait) override;
};
