#pragma once
// Byte order, syncsafe integers and the frame catalogue.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "id3v2/Tag.h"

namespace sleevit {

uint32_t SwapBytes32(uint32_t value);
uint32_t ReadSyncsafe(std::span<const uint8_t, 4> bytes);
void WriteSyncsafe(std::span<uint8_t, 4> buffer, uint32_t value);

struct TagListRecord {
    FrameIdChars FrameID;
    const char* ShortName;
    const char* LongName;
};

// The 74 frame ids the ID3v2.3 standard declares, in the standard's order.
extern const std::array<TagListRecord, 74> FrameCatalogue;

// The first row whose id equals `id`, or nullptr.
const TagListRecord* FindCatalogueRow(const FrameIdChars& id);

}  // namespace sleevit

namespace sleevit {

// Four bytes, each "A".."Z" or "0".."9".
bool IsValidFrameID(std::span<const uint8_t> id);

// Undoes unsynchronisation: every FF 00 becomes FF.
std::vector<uint8_t> RemoveUnsynchronisation(std::span<const uint8_t> bytes);

}  // namespace sleevit
