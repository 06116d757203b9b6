/*
 * Answers small reads from one cached block, refilled at the current position when the block lacks
 * part of what is asked. The position belongs to this stream alone; the source is moved just
 * before it is read, so a seek by itself reads no bytes.
 */
#include "readers/BufferedReadStream.h"

#include <algorithm>
#include <cstring>

#include "platform/Exceptions.h"

namespace sleevit {

BufferedReadStream::BufferedReadStream(TStream& source, size_t blockSize)
    : source_(source), block_(blockSize) {}

int64_t BufferedReadStream::Read(void* buffer, int64_t count) {
    if (count <= 0) return 0;
    const auto wanted = static_cast<size_t>(count);
    // With a 512-byte block read at 0, 10 bytes at 508 would end at 518, so the block is refilled
    // from 508.
    const bool inBlock =
        position_ >= blockStart_ && position_ + count <= blockStart_ + static_cast<int64_t>(blockLength_);
    if (!inBlock) {
        if (source_.Seek(position_, SeekOrigin::Begin) != position_) return 0;
        // The cached block is left as it was, still valid for its own range.
        if (wanted >= block_.size()) {
            const int64_t done = source_.Read(buffer, count);
            position_ += std::max<int64_t>(done, 0);
            return done;
        }
        const int64_t filled = source_.Read(block_.data(), static_cast<int64_t>(block_.size()));
        blockStart_ = position_;
        blockLength_ = static_cast<size_t>(std::max<int64_t>(filled, 0));
    }
    const auto offset = static_cast<size_t>(position_ - blockStart_);
    // Near the end of the source the block is short, so fewer bytes than asked may come back.
    const size_t available = std::min(wanted, blockLength_ - std::min(offset, blockLength_));
    std::memcpy(buffer, block_.data() + offset, available);
    position_ += static_cast<int64_t>(available);
    return static_cast<int64_t>(available);
}

int64_t BufferedReadStream::Write(const void*, int64_t) { return 0; }

void BufferedReadStream::SetSize(int64_t) { throw EWriteError(); }

int64_t BufferedReadStream::Seek(int64_t offset, SeekOrigin origin) {
    const int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? position_ : Size();
    if (base + offset < 0) return -1;
    position_ = base + offset;
    return position_;
}

}  // namespace sleevit
