#pragma once
// TCOMMTag: the comment frame "COMM".
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "id3v2/frames/EncodingTag.h"

namespace sleevit {

class TCOMMTag : public TEncodingTag {
public:
    TCOMMTag();

    // Three bytes as stored (ISO 639-2 letters in a well-formed frame).
    std::array<uint8_t, 3> Language{};
    std::u16string Description;
    std::u16string Text;
    // The body's bytes behind `Text`, from its terminator on (further values); kept as read.
    std::vector<uint8_t> TrailingBytes;

    // Takes the first three characters of `value` (system code page); missing ones become 0.
    void SetLanguage(std::string_view value);

    bool LoadFromStream(TStream& stream) override;
    FrameSummary Summary() const override;

protected:
    void WriteFields(FrameBodyWriter& body) const override;
};

}  // namespace sleevit
