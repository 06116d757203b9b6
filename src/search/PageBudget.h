#pragma once
// The bounds of one result page, which no service can stretch however many results it lists or
// however slowly it answers: at most ten rows, one deadline for the whole page (the answer with
// its listings or lookups, then the covers) and a limit on the bytes its covers may write.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <stop_token>
#include <string>

#include "search/HttpClient.h"
#include "search/WaitClock.h"

namespace sleevit {

// The answer with its listings or lookups.
constexpr std::chrono::milliseconds kPageAnswerTime{60000};
// Added to the page's time for each row whose cover is fetched.
constexpr std::chrono::milliseconds kPageCoverTime{15000};
// What the covers of one page may write together: ten large covers, where one may hold 20 MB.
constexpr std::size_t kMaxPageBytes = std::size_t{64} << 20;

class PageBudget {
public:
    // The page's time starts now, on `clock`; its covers may write `maxBytes`.
    PageBudget(WaitClock& clock, std::stop_token stop, std::size_t maxBytes = kMaxPageBytes);

    // Adds the time of `covers` covers.
    void AllowCovers(std::size_t covers);
    // The request with its deadline cut to what is left of the page, and the page's stop request.
    RequestOptions Bounded(RequestOptions request) const;
    bool TimeSpent() const;
    const std::stop_token& Stop() const { return stop_; }
    // Waits on the page's clock when the page has that long left; false, at once, when it has
    // not, and when the stop request comes first.
    bool Wait(std::chrono::milliseconds duration);
    // Why a request was not made or a wait not waited: the stop request or the spent time.
    std::string EndError() const;

    std::size_t BytesLeft() const { return maxBytes_ - written_.load(); }
    // Why a cover is not kept once the bytes are spent.
    std::string BytesSpentError() const;
    // Counts bytes a cover writes; false, counting nothing, when they would pass the limit. Safe
    // from the threads that fetch a page's covers side by side.
    bool CountWritten(std::size_t bytes);

private:
    std::chrono::milliseconds Left() const;

    WaitClock& clock_;
    std::stop_token stop_;
    WaitClock::TimePoint start_;
    std::chrono::milliseconds allowed_ = kPageAnswerTime;
    std::size_t maxBytes_;
    std::atomic<std::size_t> written_{0};
};

}  // namespace sleevit
