#include "platform/WorkerPool.h"

#include <algorithm>
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace sleevit {
namespace {

// Blocks up to this size come from the heap, which keeps them, instead of being mapped afresh:
// pictures and tags are below it, so a run reuses the same memory for every file.
constexpr int kHeapBlockLimit = 32 << 20;
// Free memory at the top of the heap kept for reuse, at most.
constexpr int kKeptFreeMemory = 64 << 20;

}  // namespace

WorkerPool::WorkerPool(std::size_t workers) {
    // The calling thread works too.
    for (std::size_t i = 1; i < std::max<std::size_t>(workers, 1); ++i)
        threads_.emplace_back([this] { Serve(); });
}

WorkerPool::~WorkerPool() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
}

void WorkerPool::Run(std::size_t count, const std::function<void(std::size_t)>& work) {
    std::unique_lock lock(mutex_);
    work_ = &work;
    next_ = 0;
    count_ = count;
    ++generation_;
    wake_.notify_all();
    Help(lock);
    done_.wait(lock, [this] { return next_ >= count_ && running_ == 0; });
    work_ = nullptr;
}

void WorkerPool::Serve() {
    std::unique_lock lock(mutex_);
    std::size_t seen = generation_;
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
        if (stopping_) return;
        seen = generation_;
        Help(lock);
    }
}

void WorkerPool::Help(std::unique_lock<std::mutex>& lock) {
    while (work_ != nullptr && next_ < count_) {
        const std::size_t piece = next_++;
        const auto* work = work_;
        ++running_;
        lock.unlock();
        (*work)(piece);
        lock.lock();
        --running_;
    }
    if (running_ == 0) done_.notify_all();
}

void KeepFreedMemoryForReuse() {
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, kHeapBlockLimit);
        mallopt(M_TRIM_THRESHOLD, kKeptFreeMemory);
    });
#endif
}

}  // namespace sleevit
