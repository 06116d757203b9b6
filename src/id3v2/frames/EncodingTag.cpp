#include "id3v2/frames/EncodingTag.h"

#include "platform/Text.h"
#include "platform/UnicodeFileUtils.h"

namespace sleevit {

std::string TEncodingTag::ShownText(const std::u16string& text) const {
    switch (EncodingUsed()) {
        case encUTF16BE: {
            std::u16string units = text;
            for (char16_t& unit : units) unit = SwapBytes16(unit);
            return Utf16ToUtf8(units);
        }
        case encUTF8:
            return Utf16ToUtf8(Utf8ToUtf16(Utf16ToLatin1(text)));
        default:
            return Utf16ToUtf8(text);
    }
}

std::optional<FrameBodyReader> TEncodingTag::ReadBodyOrCarryShort(TStream& stream, int64_t fixedFieldBytes) {
    const int64_t size = ReadHeader(stream);
    Modified = false;
    std::vector<uint8_t> body = ReadFrameBody(stream, size);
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
