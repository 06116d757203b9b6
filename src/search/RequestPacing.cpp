/*
 * A turn is a busy flag guarded by the mutex: BeginTurn claims it and only then sits out the rest
 * of the gap, and EndTurn clears it, notes the time and wakes one waiter.
 */
#include "search/RequestPacing.h"

#include <utility>

namespace sleevit {

using std::chrono::milliseconds;

RequestPacing::RequestPacing(milliseconds gap, std::vector<milliseconds> retryWaits, WaitClock& clock)
    : gap_(gap), retryWaits_(std::move(retryWaits)), clock_(clock) {}

RequestPacing::RequestPacing(const PacingRule& rule, WaitClock& clock)
    : RequestPacing(rule.Gap, {rule.RetryWaits.begin(), rule.RetryWaits.end()}, clock) {}

bool RequestPacing::BeginTurn(std::stop_token stop, milliseconds budget) {
    milliseconds wait{0};
    {
        std::unique_lock lock(mutex_);
        if (!turnFree_.wait(lock, stop, [this] { return !busy_; })) return false;
        busy_ = true;
        // With a gap of 1000 ms and 300 ms gone since the last end, 700 ms remain. Part
        // milliseconds round up, so the wait does not fall short of the gap; before any turn has
        // ended there is none.
        if (lastEnd_) wait = std::chrono::ceil<milliseconds>(*lastEnd_ + gap_ - clock_.Now());
    }
    // The mutex is free during this wait, as the busy flag alone keeps other callers out. Giving
    // up must therefore clear the flag and wake a waiter, but leaves lastEnd_ alone because no
    // request ran.
    if (wait > milliseconds{0} && (wait > budget || !clock_.Wait(wait, stop))) {
        {
            std::lock_guard lock(mutex_);
            busy_ = false;
        }
        turnFree_.notify_one();
        return false;
    }
    return true;
}

void RequestPacing::EndTurn() {
    {
        std::lock_guard lock(mutex_);
        busy_ = false;
        // Counted from the end, so that the service sees the gap between two arrivals too.
        lastEnd_ = clock_.Now();
    }
    turnFree_.notify_one();
}

}  // namespace sleevit
