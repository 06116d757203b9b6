#pragma once
#include <memory>
#include <span>

#include "id3v2/Tag.h"

namespace sleevit {

struct FrameFactoryRow {
    bool (*Matches)(const FrameIdChars& id);
    std::unique_ptr<TTag> (*Create)();
};

// The frame classes in the order the factory tries them; the raw class's row, last, takes
// every id.
std::span<const FrameFactoryRow> FrameFactoryRows();

// Chooses the frame class by frame id; the raw class takes everything else, so that
// nothing unknown is ever dropped.
std::unique_ptr<TTag> CreateFrame(const FrameIdChars& id);

}  // namespace sleevit
