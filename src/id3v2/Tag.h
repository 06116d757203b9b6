#pragma once
// TTag: the base of every frame class. It owns what all frames share (id, flags,
// deletion mark, catalogue names), reads and writes the 10-byte frame header and
// carries the string helpers for the ID3v2 text encodings.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Streams.h"

namespace sleevit {

using TFrameID = std::array<char, 4>;

// Internal text encodings; 4 stands for any stored encoding byte above 3.
enum TEncoding : uint8_t {
    encLatin1 = 0,
    encUTF16 = 1,
    encUTF16NoBOM = 2,
    encUTF8AsBytes = 3,
    encOther = 4,
};

class TTag {
public:
    TTag() = default;
    TTag(const TTag&) = delete;
    TTag& operator=(const TTag&) = delete;
    virtual ~TTag() = default;

    bool Modified = false;
    std::string LongName;
    std::string ShortName;
    TFrameID FrameID{};
    std::array<uint8_t, 2> Flags{};
    bool Deleted = false;

    // Reads the 10-byte header at the stream's position; returns the body size.
    virtual int64_t ReadHeader(TStream& stream);
    // Writes id, plain big-endian body size and flags; returns the bytes written.
    virtual int64_t WriteHeader(TStream& stream, uint32_t bodySize);
    // Bytes SaveToStream writes, header included.
    virtual int64_t GetSize() const = 0;
    // Reads header and the whole declared body, leaving the stream at the frame's end.
    virtual bool LoadFromStream(TStream& stream) = 0;
    // Writes exactly GetSize() bytes at the stream's position.
    virtual bool SaveToStream(TStream& stream) = 0;

    void LookupFrameNames();
    std::string FrameIDString() const { return {FrameID.begin(), FrameID.end()}; }
    void SetFrameID(std::string_view id);

    static uint8_t EncodingFromByte(uint8_t value) { return value <= 3 ? value : uint8_t{encOther}; }
    static uint8_t EncodingToByte(uint8_t encoding) { return encoding <= 3 ? encoding : 0xFF; }
    static int BytesPerChar(uint8_t encoding) {
        return encoding == encUTF16 || encoding == encUTF16NoBOM ? 2 : 1;
    }
    static int64_t EncodedLength(const std::u16string& text, uint8_t encoding);
    // Reads one string of at most `limit` bytes; returns the bytes consumed, terminator and
    // byte-order mark included. Single-byte text maps byte n to U+00nn.
    static int64_t ReadEncodedString(TStream& stream, int64_t limit, uint8_t encoding, std::u16string& text,
                                     bool& bigEndian);
    // Writes `text` without terminator; nothing at all for an empty text.
    static void WriteEncodedString(TStream& stream, const std::u16string& text, uint8_t encoding, bool bigEndian);
    static void WriteTerminator(TStream& stream, uint8_t encoding);
};

}  // namespace sleevit
