#pragma once
// A clock the test drives: every wait passes at once and is recorded, so waits of seconds cost
// nothing and their lengths can be checked.
#include <mutex>
#include <vector>

#include "search/WaitClock.h"

namespace sleevit::test {

class FakeClock final : public WaitClock {
public:
    TimePoint Now() const override {
        std::lock_guard lock(mutex_);
        return now_;
    }
    bool Wait(std::chrono::milliseconds duration, std::stop_token stop) override {
        std::lock_guard lock(mutex_);
        waits_.push_back(duration);
        now_ += duration;
        return !stop.stop_requested();
    }
    // Time passing outside any wait, such as a slow answer.
    void Advance(std::chrono::milliseconds duration) {
        std::lock_guard lock(mutex_);
        now_ += duration;
    }
    std::vector<std::chrono::milliseconds> Waits() const {
        std::lock_guard lock(mutex_);
        return waits_;
    }

private:
    mutable std::mutex mutex_;
    TimePoint now_{};
    std::vector<std::chrono::milliseconds> waits_;
};

}  // namespace sleevit::test
