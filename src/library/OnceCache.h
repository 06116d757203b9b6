#pragma once
// Answers computed once per key, however many threads ask: the first asker computes the value,
// the others wait for it. A run asks each online service each question once.
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace sleevit {

template <typename Value>
class OnceCache {
public:
    // The value of `key`, from `compute()` the first time. An exception from `compute` reaches
    // every asker of that key.
    template <typename Compute>
    Value Get(const std::string& key, Compute&& compute) {
        std::promise<Value> promise;
        std::shared_future<Value> value;
        bool computeHere = false;
        {
            std::lock_guard lock(mutex_);
            const auto found = values_.find(key);
            computeHere = found == values_.end();
            value = computeHere ? values_.emplace(key, promise.get_future().share()).first->second
                                : found->second;
        }
        if (computeHere) {
            try {
                promise.set_value(std::forward<Compute>(compute)());
            } catch (...) {
                promise.set_exception(std::current_exception());
            }
        }
        return value.get();
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::shared_future<Value>> values_;
};

}  // namespace sleevit
