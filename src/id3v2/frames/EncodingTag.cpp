/*
 * Gives encoded frames one load step that separates parsable bodies from too short ones, and the
 * write step that picks between raw bytes and WriteFields. While shortBody_ is set, WriteBody
 * ignores the fields; a later load of a long enough body clears it.
 */
#include "id3v2/frames/EncodingTag.h"

#include "platform/Text.h"

namespace sleevit {

std::string TEncodingTag::ShownText(const std::u16string& text) const {
    const TextEncoding encoding = EncodingUsed();
    // The frame holds the units of encoding 2 and the bytes of encoding 3 as they were stored.
    if (encoding != encUTF16BE && encoding != encUTF8) return Utf16ToUtf8(text);
    return Utf16ToUtf8(DecodeText(encoding, EncodeText(text, encoding, BigEndian)));
}

std::optional<FrameBodyReader> TEncodingTag::ReadBodyOrCarryShort(TStream& stream, int64_t fixedFieldBytes) {
    const int64_t size = ReadHeader(stream);
    Modified = false;
    std::vector<uint8_t> body = ReadFrameBody(stream, size);
    // A body of exactly the fixed size is parsed: with 4 required, 4 bytes parse and 3 are
    // carried.
    if (size >= fixedFieldBytes) {
        shortBody_.reset();
        return std::optional<FrameBodyReader>(std::in_place, std::move(body));
    }
    shortBody_ = std::move(body);
    return std::nullopt;
}

void TEncodingTag::WriteBody(FrameBodyWriter& body) const {
    if (shortBody_)
        body.Bytes(*shortBody_);
    else
        WriteFields(body);
}

}  // namespace sleevit
