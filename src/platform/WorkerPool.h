#pragma once
// A few threads that run the pieces of one job at a time: flushes of many files, which the disk
// serves better together than one after the other, or reads of many files.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace sleevit {

class WorkerPool {
public:
    // At least one worker.
    explicit WorkerPool(std::size_t workers);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Runs work(0) .. work(count - 1), each once, on the workers and the calling thread, and
    // returns when all are done. `work` must not raise.
    void Run(std::size_t count, const std::function<void(std::size_t)>& work);

private:
    void Serve();
    // Takes and runs pieces of the current job until none is left.
    void Help(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const std::function<void(std::size_t)>* work_ = nullptr;
    std::size_t next_ = 0;
    std::size_t count_ = 0;
    std::size_t running_ = 0;
    std::size_t generation_ = 0;
    bool stopping_ = false;
    std::vector<std::jthread> threads_;
};

// Threads for file work: flushes of different files overlap well up to about this many at once.
constexpr std::size_t kFileWorkers = 8;

// Keeps memory a run frees for its next file instead of giving it back to the system: in a run
// over many files every file needs buffers of about the same sizes, and fresh pages cost a fault
// each.
void KeepFreedMemoryForReuse();

}  // namespace sleevit
