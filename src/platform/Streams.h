#pragma once
// Byte streams in the shape the tag library works with: Read/Write report how many
// bytes moved, ReadBuffer/WriteBuffer raise when fewer did.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace sleevit {

enum class SeekOrigin { Begin, Current, End };

class TStream {
public:
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;
    virtual ~TStream() = default;

    virtual int64_t Read(void* buffer, int64_t count) = 0;
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    virtual int64_t Seek(int64_t offset, SeekOrigin origin) = 0;
    virtual void SetSize(int64_t size) = 0;
    // Makes written bytes durable; a no-op for streams without a disk behind them.
    virtual void Flush() {}
    // Makes written bytes durable, and of the file's own data (owner, times) only what reading
    // them back needs: enough for bytes written over old ones.
    virtual void FlushData() { Flush(); }
    // Starts writing the written bytes to disk without waiting for them, so that a later flush
    // finds them on their way; only a hint.
    virtual void StartWriteback() {}
    // For messages: the file behind the stream (empty when there is none), and why the last
    // Read or Write moved fewer bytes than asked (empty when nothing said why).
    virtual std::u16string FileName() const { return {}; }
    virtual std::error_code LastError() const { return {}; }
    // The file descriptor behind the stream, for copies the system makes without passing the
    // bytes through this process; -1 when there is none.
    virtual int CopyDescriptor() const { return -1; }

    int64_t Position() { return Seek(0, SeekOrigin::Current); }
    void SetPosition(int64_t position) { Seek(position, SeekOrigin::Begin); }
    virtual int64_t Size();

    // Raise EReadError / EWriteError when fewer than `count` bytes move, naming the file and
    // the cause where the stream knows them.
    void ReadBuffer(void* buffer, int64_t count);
    void WriteBuffer(const void* buffer, int64_t count);
    void WriteBuffer(std::span<const uint8_t> bytes) {
        WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    }
    // Copies exactly `count` bytes from the source's position, in blocks.
    void CopyFrom(TStream& source, int64_t count);
};

// Called after each block CopyFrom moved, with the bytes this copy moved so far; none by default.
// The interruption tests stop the program at a chosen byte of a long copy through it.
using CopyObserver = void (*)(int64_t copied);
void SetCopyObserver(CopyObserver observer);

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<uint8_t> bytes) : data_(std::move(bytes)) {}

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    void SetSize(int64_t size) override;
    int64_t Size() override { return static_cast<int64_t>(data_.size()); }

    void Clear() {
        data_.clear();
        position_ = 0;
    }
    const std::vector<uint8_t>& Bytes() const { return data_; }
    std::vector<uint8_t>& Bytes() { return data_; }

private:
    std::vector<uint8_t> data_;
    int64_t position_ = 0;
};

}  // namespace sleevit
