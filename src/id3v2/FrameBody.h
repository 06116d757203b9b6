#pragma once
// Reading and writing frame bodies for the typed frame classes. A body is read whole,
// after checking that the stream holds it, and parsed from memory, so a damaged string
// can never make a frame read past its own body.
#include <cstdint>
#include <string>
#include <vector>

#include "id3v2/Tag.h"
#include "platform/Streams.h"

namespace sleevit {

// Reads `size` body bytes at the stream's position; raises EReadError when the stream
// holds fewer.
std::vector<uint8_t> ReadFrameBody(TStream& stream, int64_t size);

// Writes the frame header; raises EWriteError when it cannot be written whole.
void WriteFrameHeader(TTag& tag, TStream& stream, int64_t bodySize);

// The frame classes write their strings through these rather than through TTag's helpers:
// a UTF-16 string with byte-order mark keeps its mark even when empty, as the ID3v2
// standard asks of every such string. Readers such as ffmpeg drop a picture or a comment
// whose description lacks it.
int64_t FrameStringLength(const std::u16string& text, uint8_t encoding);
void WriteFrameString(TStream& stream, const std::u16string& text, uint8_t encoding, bool bigEndian);

// One string of a body, as read by TTag::ReadEncodedString.
struct TBodyString {
    std::u16string Text;
    bool BigEndian = false;
    // The string ended at its terminator (not at its limit or the body's end).
    bool Terminated = false;
};

// A cursor over one frame body.
class TFrameBodyReader {
public:
    explicit TFrameBodyReader(std::vector<uint8_t> body) : body_(std::move(body)) {}

    int64_t Remaining();
    // Raise EReadError when the body holds fewer bytes; callers check the body's length first.
    uint8_t Byte();
    std::vector<uint8_t> Bytes(int64_t count);
    std::vector<uint8_t> Rest();
    // Reads one string of at most `limit` bytes (never more than the body has left).
    TBodyString String(uint8_t encoding, int64_t limit);
    TBodyString String(uint8_t encoding) { return String(encoding, Remaining()); }
    // What a rewrite has to put back behind the last string read so that nothing of the
    // body is lost: its terminator and every byte after it, or nothing when the string's
    // terminator (if any) was the body's end.
    std::vector<uint8_t> TrailingBytes(const TBodyString& last, uint8_t encoding);

private:
    TMemoryStream body_;
};

}  // namespace sleevit
