#pragma once
// Keeping to a service's request rate: one request at a time, a gap after each, and growing waits
// before the retries of an answer that says the service is busy (503).
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

#include "search/WaitClock.h"

namespace sleevit {

// A service's rate: the gap after each request, and the waits before the retries of a busy
// answer (503), whose number is the number of retries.
struct PacingRule {
    std::chrono::milliseconds Gap;
    std::span<const std::chrono::milliseconds> RetryWaits;
};

class RequestPacing {
public:
    RequestPacing(std::chrono::milliseconds gap, std::vector<std::chrono::milliseconds> retryWaits,
                  WaitClock& clock);
    RequestPacing(const PacingRule& rule, WaitClock& clock);
    RequestPacing(const RequestPacing&) = delete;
    RequestPacing& operator=(const RequestPacing&) = delete;

    // Waits until no other request of this pacing runs and the gap since the last one ended has
    // passed. False, without a turn, when `stop` comes first or the turn would come later than
    // `budget` from now; otherwise EndTurn must follow.
    bool BeginTurn(std::stop_token stop, std::chrono::milliseconds budget);
    void EndTurn();

    // The wait before each retry of a busy answer; their number is the number of retries.
    const std::vector<std::chrono::milliseconds>& RetryWaits() const { return retryWaits_; }
    WaitClock& Clock() const { return clock_; }

private:
    const std::chrono::milliseconds gap_;
    const std::vector<std::chrono::milliseconds> retryWaits_;
    WaitClock& clock_;
    std::mutex mutex_;
    std::condition_variable_any turnFree_;
    bool busy_ = false;
    std::optional<WaitClock::TimePoint> lastEnd_;
};

}  // namespace sleevit
