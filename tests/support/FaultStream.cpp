/*
 * Clips each transfer to what its budget has left, then charges only the bytes the inner stream
 * really moved.
 */
#include "support/FaultStream.h"

#include <algorithm>

namespace sleevit::test {

int64_t FaultStream::Read(void* buffer, int64_t count) {
    const int64_t got = inner_->Read(buffer, std::min(count, readBudget_));
    readBudget_ -= got;
    return got;
}

int64_t FaultStream::Write(const void* buffer, int64_t count) {
    // Logged before clipping, so the count is what the caller asked for.
    if (Log) Log->push_back("write " + std::to_string(count) + " at " + std::to_string(inner_->Position()));
    const int64_t written = inner_->Write(buffer, std::min(count, writeBudget_));
    writeBudget_ -= written;
    return written;
}

void FaultStream::Flush() {
    if (Log) Log->push_back("flush");
    // If this throws, the inner stream is not flushed.
    if (BeforeFlush) BeforeFlush();
    inner_->Flush();
}

}  // namespace sleevit::test
