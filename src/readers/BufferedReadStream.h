#pragma once
// A read-only stream that reads its source in small blocks, so that walking many small
// frames costs few reads of the file while a large body that is passed costs none.
#include <cstdint>
#include <vector>

#include "platform/Streams.h"

namespace sleevit {

class BufferedReadStream : public TStream {
public:
    BufferedReadStream(TStream& source, size_t blockSize);

    // Served from the block when it holds all `count` bytes; reads of a block or more go
    // straight to the source.
    int64_t Read(void* buffer, int64_t count) override;
    // Read-only: writes nothing, and resizing raises EWriteError.
    int64_t Write(const void* buffer, int64_t count) override;
    void SetSize(int64_t size) override;
    // Moves only this stream's position; -1 for a position before the start.
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    int64_t Size() override { return source_.Size(); }

private:
    TStream& source_;
    std::vector<uint8_t> block_;
    int64_t blockStart_ = 0;
    size_t blockLength_ = 0;
    int64_t position_ = 0;
};

}  // namespace sleevit
