#include "platform/Streams.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/Exceptions.h"
#include "platform/Messages.h"
#include "platform/Text.h"

namespace sleevit {
namespace {

// "Stream read error: /music/song.mp3: Input/output error"
template <typename Error>
Error StreamError(Msg text, const TStream& stream) {
    std::string message = Format(text);
    if (const std::u16string name = stream.FileName(); !name.empty()) message += ": " + ReadableName(name);
    return Error(message, stream.LastError());
}

std::atomic<CopyObserver> copyObserver{nullptr};

}  // namespace

void SetCopyObserver(CopyObserver observer) { copyObserver = observer; }

int64_t TStream::Size() {
    const int64_t here = Position();
    const int64_t end = Seek(0, SeekOrigin::End);
    Seek(here, SeekOrigin::Begin);
    return end;
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
    if (count > 0 && Read(buffer, count) != count) throw StreamError<EReadError>(Msg::err_read, *this);
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
    if (count > 0 && Write(buffer, count) != count) throw StreamError<EWriteError>(Msg::err_write, *this);
}

namespace {

// Between two files the system copies the bytes itself (no round trip through this process's
// memory), block by block. Returns how many it copied: fewer than `count` when it cannot go on
// (another file system, a file that ended early, a write error), which the caller's copy through
// memory then meets and reports in its own words.
int64_t CopyBetweenFiles(TStream& source, TStream& target, int64_t count, int64_t block,
                         CopyObserver observer) {
    const int in = source.CopyDescriptor(), out = target.CopyDescriptor();
    if (in < 0 || out < 0 || count <= 0) return 0;
    loff_t from = source.Position(), to = target.Position();
    int64_t copied = 0;
    while (copied < count) {
        const ssize_t n =
            copy_file_range(in, &from, out, &to, static_cast<size_t>(std::min(count - copied, block)), 0);
        if (n <= 0) break;
        copied += n;
        if (observer) observer(copied);
    }
    source.SetPosition(from);
    target.SetPosition(to);
    return copied;
}

}  // namespace

void TStream::CopyFrom(TStream& source, int64_t count) {
    // Large enough to keep the system calls few, small enough never to matter for memory.
    constexpr int64_t kBlockSize = 1 << 20;
    const CopyObserver observer = copyObserver;
    int64_t copied = CopyBetweenFiles(source, *this, count, kBlockSize, observer);
    if (copied >= count) return;
    std::vector<uint8_t> block(static_cast<size_t>(std::min(count - copied, kBlockSize)));
    while (copied < count) {
        const int64_t n = std::min(count - copied, kBlockSize);
        source.ReadBuffer(block.data(), n);
        WriteBuffer(block.data(), n);
        copied += n;
        if (observer) observer(copied);
    }
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
    const int64_t available = std::max<int64_t>(0, Size() - position_);
    const int64_t n = std::clamp<int64_t>(count, 0, available);
    if (n > 0) std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    const int64_t end = position_ + count;
    if (position_ == Size()) {
        // Appending, the usual case: no zero fill before the copy.
        data_.insert(data_.end(), bytes, bytes + count);
    } else {
        if (end > Size()) data_.resize(static_cast<size_t>(end));
        std::memcpy(data_.data() + position_, bytes, static_cast<size_t>(count));
    }
    position_ = end;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, SeekOrigin origin) {
    int64_t base = 0;
    if (origin == SeekOrigin::Current) base = position_;
    if (origin == SeekOrigin::End) base = Size();
    position_ = std::max<int64_t>(0, base + offset);
    return position_;
}

void TMemoryStream::SetSize(int64_t size) {
    data_.resize(static_cast<size_t>(std::max<int64_t>(0, size)));
    position_ = std::min(position_, Size());
}

}  // namespace sleevit
