#include "search/WaitClock.h"

#include <condition_variable>
#include <mutex>

namespace sleevit {

namespace {

class SteadyClock final : public WaitClock {
public:
    TimePoint Now() const override { return std::chrono::steady_clock::now(); }

    bool Wait(std::chrono::milliseconds duration, std::stop_token stop) override {
        // Nothing ever notifies: only the stop request ends the wait early.
        std::condition_variable_any never;
        std::mutex mutex;
        std::unique_lock lock(mutex);
        never.wait_for(lock, stop, duration, [] { return false; });
        return !stop.stop_requested();
    }
};

}  // namespace

WaitClock& SteadyWaitClock() {
    static SteadyClock clock;
    return clock;
}

}  // namespace sleevit
