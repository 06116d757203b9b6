#pragma once
// Time as the search's waits see it: the steady clock in the program, a clock the test drives in
// tests, so waits of seconds cost a test nothing.
#include <chrono>
#include <stop_token>

namespace sleevit {

class WaitClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~WaitClock() = default;
    virtual TimePoint Now() const = 0;
    // Waits `duration` unless `stop` is requested first; false when it was.
    virtual bool Wait(std::chrono::milliseconds duration, std::stop_token stop) = 0;
};

// The steady clock, waiting for real.
WaitClock& SteadyWaitClock();

}  // namespace sleevit
