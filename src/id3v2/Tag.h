#pragma once
// TTag: the base of every frame class. It owns what all frames share (id, flags,
// deletion mark, catalogue names), reads and writes the 10-byte frame header and
// carries the string helpers for the ID3v2 text encodings. A frame class writes its body
// through one function; the frame's bytes and its size both come from it.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "id3v2/FrameCatalogue.h"
#include "id3v2/FrameSummary.h"
#include "id3v2/TextEncoding.h"
#include "platform/Streams.h"

namespace sleevit {

class FrameBodyWriter;

class TTag {
public:
    TTag() = default;
    TTag(const TTag&) = delete;
    TTag& operator=(const TTag&) = delete;
    virtual ~TTag() = default;

    bool Modified = false;
    std::string LongName;
    std::string ShortName;
    FrameIdChars FrameID{};
    std::array<uint8_t, 2> Flags{};
    bool Deleted = false;

    // Reads the 10-byte header at the stream's position; returns the body size.
    virtual int64_t ReadHeader(TStream& stream);
    // Writes id, plain big-endian body size and flags; returns the bytes written.
    virtual int64_t WriteHeader(TStream& stream, uint32_t bodySize);
    // Bytes SaveToStream writes, header included: the body's bytes counted as WriteBody writes
    // them, without writing them anywhere.
    virtual int64_t GetSize() const;
    // Reads header and the whole declared body, leaving the stream at the frame's end.
    virtual bool LoadFromStream(TStream& stream) = 0;
    // Writes the header and the body at the stream's position, GetSize() bytes in all.
    virtual bool SaveToStream(TStream& stream);
    // What the frame holds, for people.
    virtual FrameSummary Summary() const = 0;

    void LookupFrameNames();
    std::string FrameIDString() const { return {FrameID.begin(), FrameID.end()}; }
    void SetFrameID(std::string_view id);

    static TextEncoding EncodingFromByte(uint8_t value) { return TextEncodingOf(value); }
    static uint8_t EncodingToByte(TextEncoding encoding) { return encoding <= 3 ? encoding : 0xFF; }
    static int BytesPerChar(TextEncoding encoding) { return UnitSize(encoding); }
    static int64_t EncodedLength(const std::u16string& text, TextEncoding encoding);
    // Reads one string of at most `limit` bytes; returns the bytes consumed, terminator and
    // byte-order mark included. Single-byte text maps byte n to U+00nn.
    static int64_t ReadEncodedString(TStream& stream, int64_t limit, TextEncoding encoding,
                                     std::u16string& text, bool& bigEndian);
    // Writes `text` without terminator; nothing at all for an empty text.
    static void WriteEncodedString(TStream& stream, const std::u16string& text, TextEncoding encoding,
                                   bool bigEndian);
    static void WriteTerminator(TStream& stream, TextEncoding encoding);

protected:
    // Writes the frame's body: the one source of its bytes and of its size.
    virtual void WriteBody(FrameBodyWriter& body) const = 0;
};

}  // namespace sleevit
