#pragma once
// One thread that runs the jobs given to it one after the other, for work the window must not
// wait for: walking dropped folders, reading the covers files hold.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace sleevit {

class WorkQueue {
public:
    using Job = std::function<void(std::stop_token)>;

    WorkQueue();
    // Drops the waiting jobs, stops the running one and waits for it.
    ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    void Add(Job job);
    // Drops the waiting jobs and asks the running one to stop.
    void Clear();
    // Asks the running job to stop; the waiting ones still run.
    void StopCurrent();

private:
    void Serve(std::stop_token stop);

    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<Job> jobs_;
    std::stop_source current_;
    std::jthread thread_;
};

}  // namespace sleevit
