#pragma once
#include "id3v2/Tag.h"
#include "platform/Streams.h"

namespace sleevit {

// The raw frame: carries any body through a read and a write byte for byte.
class TUnknownTag : public TTag {
public:
    TUnknownTag() { SetFrameID("UKWN"); }

    TMemoryStream Data;

    bool LoadFromStream(TStream& stream) override;
    // Leaves `Data` at its first byte, as after copying it from there.
    bool SaveToStream(TStream& stream) override;
    FrameSummary Summary() const override;

protected:
    void WriteBody(FrameBodyWriter& body) const override;
};

}  // namespace sleevit
