#pragma once
// TTxxxTag: every text frame ("T..." ids, "TXXX" and ids outside the catalogue among them).
#include <cstdint>
#include <string>
#include <vector>

#include "id3v2/frames/EncodingTag.h"

namespace sleevit {

class TTxxxTag : public TEncodingTag {
public:
    TTxxxTag();

    // The body's first string.
    std::u16string Text;
    // The body's bytes behind `Text`, from its terminator on: the value of a "TXXX" frame,
    // the further values of a multi-value frame. Kept as read, so a rewrite drops none.
    std::vector<uint8_t> TrailingBytes;

    bool LoadFromStream(TStream& stream) override;
    FrameSummary Summary() const override;

protected:
    void WriteFields(FrameBodyWriter& body) const override;
};

}  // namespace sleevit
