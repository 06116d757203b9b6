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

    int64_t GetSize() const override;
    bool LoadFromStream(TStream& stream) override;
    bool SaveToStream(TStream& stream) override;
};

}  // namespace sleevit
