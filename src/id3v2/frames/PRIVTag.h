#pragma once
// TPRIVTag: the private frame "PRIV", an owner identifier and opaque data.
#include <string>

#include "id3v2/Tag.h"
#include "platform/Streams.h"

namespace sleevit {

class TPRIVTag : public TTag {
public:
    TPRIVTag();

    // In the system code page, one character per stored byte.
    std::string Owner;
    TMemoryStream Data;

    bool LoadFromStream(TStream& stream) override;
    // Leaves `Data` at its first byte, as after copying it from there.
    bool SaveToStream(TStream& stream) override;
    FrameSummary Summary() const override;

protected:
    void WriteBody(FrameBodyWriter& body) const override;
};

}  // namespace sleevit
