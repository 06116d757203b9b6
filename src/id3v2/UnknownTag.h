#pragma once
#include "id3v2/Tag.h"
#include "platform/Streams.h"

namespace sleevit {

// The raw frame: carries any body through a read and a write byte for byte.
class TUnknownTag : public TTag {
public:
    TUnknownTag() { SetFrameID("UKWN"); }

    TMemoryStream Data;

    int64_t GetSize() const override;
    bool LoadFromStream(TStream& stream) override;
    bool SaveToStream(TStream& stream) override;
};

}  // namespace sleevit
