#pragma once
// TEncodingTag: the base of every frame class whose body starts with a text-encoding byte.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "id3v2/FrameBody.h"
#include "id3v2/Tag.h"

namespace sleevit {

class TEncodingTag : public TTag {
public:
    uint8_t Encoding = encUTF16;
    bool BigEndian = false;

protected:
    TEncodingTag() = default;

    // `Encoding` as the string helpers take it: a value above 3 is encoding 4.
    TextEncoding EncodingUsed() const { return EncodingFromByte(Encoding); }
    // A string of the frame's text as a person reads it: encoding 2 is UTF-16BE and 3 is UTF-8,
    // though the frame holds their units and bytes as they give back the stored bytes.
    std::string ShownText(const std::u16string& text) const;

    // Reads the frame header and the declared body. A body shorter than the frame's fixed
    // fields cannot be parsed; it is carried as read, to be written back unchanged, and
    // nothing is returned.
    std::optional<FrameBodyReader> ReadBodyOrCarryShort(TStream& stream, int64_t fixedFieldBytes);
    // Writes the fields of a body that could be parsed.
    virtual void WriteFields(FrameBodyWriter& body) const = 0;

private:
    void WriteBody(FrameBodyWriter& body) const final;

    std::optional<std::vector<uint8_t>> shortBody_;
};

}  // namespace sleevit
