/*
 * Keeps the time and the bytes of one result page. Time runs from construction; AllowCovers
 * extends what is allowed, and Bounded and Wait hold requests and pauses to what is left. Bytes
 * are counted apart from that, in an atomic total that several threads may raise at once.
 */
#include "search/PageBudget.h"

#include <algorithm>
#include <utility>

namespace sleevit {

using std::chrono::milliseconds;

PageBudget::PageBudget(WaitClock& clock, std::stop_token stop, std::size_t maxBytes)
    : clock_(clock), stop_(std::move(stop)), start_(clock.Now()), maxBytes_(maxBytes) {}

void PageBudget::AllowCovers(std::size_t covers) {
    allowed_ += kPageCoverTime * static_cast<int64_t>(covers);
}

milliseconds PageBudget::Left() const {
    // Rounded down, so less than a millisecond counts as spent, and an overrun gives zero instead
    // of a negative time.
    return std::max(milliseconds{0}, std::chrono::floor<milliseconds>(start_ + allowed_ - clock_.Now()));
}

RequestOptions PageBudget::Bounded(RequestOptions request) const {
    // This can only shorten: with 3 s left, a 10 s deadline becomes 3 s and a 2 s one stays.
    request.Deadline = std::min(request.Deadline, Left());
    request.Stop = stop_;
    return request;
}

bool PageBudget::TimeSpent() const { return Left() == milliseconds{0}; }

// A wait as long as the time left is refused at once, since nothing would remain after it.
bool PageBudget::Wait(milliseconds duration) { return duration < Left() && clock_.Wait(duration, stop_); }

std::string PageBudget::EndError() const {
    if (stop_.stop_requested()) return std::string(kRequestStopped);
    return "No complete result page within " +
           std::to_string(std::chrono::floor<std::chrono::seconds>(allowed_).count()) + " s";
}

std::string PageBudget::BytesSpentError() const {
    return "The covers of one result page may hold " + std::to_string(maxBytes_) + " bytes at most";
}

bool PageBudget::CountWritten(std::size_t bytes) {
    std::size_t written = written_.load();
    do {
        // The total never exceeds maxBytes_, so the subtraction cannot wrap, as adding `bytes`
        // first could. With 80 of 100 written, 20 more pass and 21 are refused uncounted. A failed
        // exchange reloads `written`, so the test is repeated on the new total.
        if (bytes > maxBytes_ - written) return false;
    } while (!written_.compare_exchange_weak(written, written + bytes));
    return true;
}

}  // namespace sleevit
