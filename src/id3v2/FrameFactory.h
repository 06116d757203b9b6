#pragma once
#include <memory>

#include "id3v2/Tag.h"

namespace sleevit {

// Chooses the frame class by frame id; the raw class takes everything else, so that
// nothing unknown is ever dropped.
std::unique_ptr<TTag> CreateFrame(const FrameIdChars& id);

}  // namespace sleevit
