#pragma once
// TWXXXTag: the user-defined URL frame "WXXX".
#include <cstdint>
#include <string>
#include <vector>

#include "id3v2/frames/EncodingTag.h"

namespace sleevit {

class TWXXXTag : public TEncodingTag {
public:
    TWXXXTag();

    std::u16string Description;
    // In the system code page, one character per stored byte.
    std::string URL;
    // The body's bytes behind `URL`, from its terminator on; kept as read.
    std::vector<uint8_t> TrailingBytes;

    bool LoadFromStream(TStream& stream) override;
    FrameSummary Summary() const override;

protected:
    void WriteFields(FrameBodyWriter& body) const override;
};

}  // namespace sleevit
