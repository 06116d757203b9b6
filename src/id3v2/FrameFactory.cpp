#include "id3v2/FrameFactory.h"

#include "id3v2/UnknownTag.h"

namespace sleevit {

std::unique_ptr<TTag> CreateFrame(const TFrameID& id) {
    // Typed classes take over rows of this table as they arrive; first match wins.
    // "T*" -> TTxxxTag, "W*" but "WXXX" -> TWURLTag, "WXXX" -> TWXXXTag, "COMM" -> TCOMMTag,
    // "APIC" -> TAPICTag, "PRIV" -> TPRIVTag, anything else -> TUnknownTag.
    auto frame = std::make_unique<TUnknownTag>();
    frame->FrameID = id;
    return frame;
}

}  // namespace sleevit
