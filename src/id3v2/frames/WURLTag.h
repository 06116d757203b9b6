#pragma once
// TWURLTag: the URL link frames ("W..." ids but "WXXX"), carried byte for byte.
#include <string>

#include "id3v2/Tag.h"

namespace sleevit {

class TWURLTag : public TTag {
public:
    TWURLTag();

    // The whole body, zero bytes included, in the system code page, one character per byte.
    std::string URL;

    bool LoadFromStream(TStream& stream) override;
    FrameSummary Summary() const override;

protected:
    void WriteBody(FrameBodyWriter& body) const override;
};

}  // namespace sleevit
