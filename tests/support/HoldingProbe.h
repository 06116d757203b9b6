#pragma once
// Holds a processing run right before it reports one file, until the test lets it go, so that a
// test can act at a known point of a run on another thread.
#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "jobs/ProcessingJob.h"

namespace sleevit::test {

class HoldingProbe : public JobProbe {
public:
    explicit HoldingProbe(std::size_t index) : index_(index) {}
    void Before(JobStep step, std::size_t index) override {
        if (step != JobStep::Report || index != index_) return;
        std::unique_lock lock(mutex_);
        reached_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
    }
    void WaitUntilReached() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return reached_; });
    }
    bool Reached() {
        const std::lock_guard lock(mutex_);
        return reached_;
    }
    void Release() {
        const std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::size_t index_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool reached_ = false;
    bool released_ = false;
};

}  // namespace sleevit::test
