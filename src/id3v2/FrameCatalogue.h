#pragma once
// The frame ids of the ID3v2.3 standard with their names, and what makes a frame id regular.
#include <array>
#include <cstdint>
#include <span>

namespace sleevit {

using FrameIdChars = std::array<char, 4>;

struct TagListRecord {
    FrameIdChars FrameID;
    const char* ShortName;
    const char* LongName;
};

// The 74 frame ids the ID3v2.3 standard declares, in the standard's order.
extern const std::array<TagListRecord, 74> FrameCatalogue;

// The first row whose id equals `id`, or nullptr.
const TagListRecord* FindCatalogueRow(const FrameIdChars& id);

// Four bytes, each "A".."Z" or "0".."9".
bool IsValidFrameID(std::span<const uint8_t> id);

}  // namespace sleevit
