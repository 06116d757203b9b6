#pragma once
// Reading and writing frame bodies for the typed frame classes. A body is read whole,
// after checking that the stream holds it, and parsed from memory, so a damaged string
// can never make a frame read past its own body. It is written through one function per
// frame class, which also counts it: a frame's size is what its writer writes.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "id3v2/TextEncoding.h"
#include "platform/Streams.h"

namespace sleevit {

// Reads `size` body bytes at the stream's position; raises EReadError when the stream
// holds fewer.
std::vector<uint8_t> ReadFrameBody(TStream& stream, int64_t size);

// One string of a body, as read by ReadEncodedText.
struct BodyString {
    std::u16string Text;
    bool BigEndian = false;
    // The string ended at its terminator (not at its limit or the body's end).
    bool Terminated = false;
};

// A cursor over one frame body.
class FrameBodyReader {
public:
    explicit FrameBodyReader(std::vector<uint8_t> body) : body_(std::move(body)) {}

    int64_t Remaining();
    // Raise EReadError when the body holds fewer bytes; callers check the body's length first.
    uint8_t Byte();
    std::vector<uint8_t> Bytes(int64_t count);
    std::vector<uint8_t> Rest();
    // Reads one string of at most `limit` bytes (never more than the body has left).
    BodyString String(TextEncoding encoding, int64_t limit);
    BodyString String(TextEncoding encoding) { return String(encoding, Remaining()); }
    // What a rewrite has to put back behind the last string read so that nothing of the
    // body is lost: its terminator and every byte after it, or nothing when the string's
    // terminator (if any) was the body's end.
    std::vector<uint8_t> TrailingBytes(const BodyString& last, TextEncoding encoding);

private:
    TMemoryStream body_;
};

// The counterpart of FrameBodyReader: writes one body at a stream's position or, made without
// a stream, only counts the bytes it would write.
class FrameBodyWriter {
public:
    FrameBodyWriter() = default;
    explicit FrameBodyWriter(TStream& target) : target_(&target) {}

    void Byte(uint8_t value);
    void Bytes(std::span<const uint8_t> bytes);
    // Text of the system code page as single-byte text, one byte per character; no terminator.
    void Latin1(std::string_view text);
    // No terminator. A UTF-16 string with byte-order mark keeps its mark even when empty, as
    // the ID3v2 standard asks of every such string: readers such as ffmpeg drop a picture or a
    // comment whose description lacks it.
    void String(std::u16string_view text, TextEncoding encoding, bool bigEndian);
    void Terminator(TextEncoding encoding);

    // The bytes written (or counted) so far.
    int64_t Size() const { return size_; }

private:
    TStream* target_ = nullptr;
    int64_t size_ = 0;
};

}  // namespace sleevit
