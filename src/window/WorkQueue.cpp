/*
 * Runs queued jobs one at a time, in the order they were added, on a thread that sleeps while the
 * queue is empty; a mutex guards both the queue and the stop source of the current job.
 */
#include "window/WorkQueue.h"

namespace sleevit {

WorkQueue::WorkQueue() : thread_([this](std::stop_token stop) { Serve(stop); }) {}

WorkQueue::~WorkQueue() {
    Clear();
    thread_.request_stop();
    thread_.join();
}

void WorkQueue::Add(Job job) {
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void WorkQueue::Clear() {
    const std::lock_guard lock(mutex_);
    jobs_.clear();
    current_.request_stop();
}

void WorkQueue::StopCurrent() {
    const std::lock_guard lock(mutex_);
    current_.request_stop();
}

void WorkQueue::Serve(std::stop_token stop) {
    for (;;) {
        Job job;
        std::stop_token jobStop;
        {
            std::unique_lock lock(mutex_);
            if (!wake_.wait(lock, stop, [this] { return !jobs_.empty(); })) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            // A requested stop cannot be taken back, so each job gets a fresh source; with the old
            // one, stopping one job would stop those after it.
            current_ = std::stop_source();
            jobStop = current_.get_token();
        }
        // The queue's end stops the job too.
        const std::stop_callback passOn(stop, [this] {
            const std::lock_guard lock(mutex_);
            current_.request_stop();
        });
        job(jobStop);
    }
}

}  // namespace sleevit
