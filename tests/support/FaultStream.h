#pragma once
// A stream that fails as a failing drive or a full disk does: it passes reads and writes on to a
// real stream until a budget of bytes is spent, then moves no more bytes; a hook runs before each
// flush (a failing flush throws from it); and it can log what it is asked to do.
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/Streams.h"

namespace sleevit::test {

inline constexpr int64_t kUnlimited = std::numeric_limits<int64_t>::max();

class FaultStream : public TStream {
public:
    FaultStream(std::unique_ptr<TStream> inner, int64_t writeBudget, int64_t readBudget = kUnlimited)
        : inner_(std::move(inner)), writeBudget_(writeBudget), readBudget_(readBudget) {}

    std::function<void()> BeforeFlush;
    // When set, takes "write <bytes> at <position>" for each write and "flush" for each flush,
    // in order.
    std::vector<std::string>* Log = nullptr;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override { return inner_->Seek(offset, origin); }
    void SetSize(int64_t size) override { inner_->SetSize(size); }
    int64_t Size() override { return inner_->Size(); }
    void Flush() override;

private:
    std::unique_ptr<TStream> inner_;
    int64_t writeBudget_, readBudget_;
};

}  // namespace sleevit::test
