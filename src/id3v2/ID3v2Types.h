#pragma once
// Byte order, syncsafe integers and the frame catalogue.
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "id3v2/Tag.h"

namespace sleevit {

uint32_t SwapBytes32(uint32_t value);
uint32_t ReadSyncsafe(std::span<const uint8_t, 4> bytes);
void WriteSyncsafe(std::span<uint8_t, 4> buffer, uint32_t value);

struct TagListRecord {
    TFrameID FrameID;
    const char* ShortName;
    const char* LongName;
};

// The 74 frame ids the ID3v2.3 standard declares, in the standard's order.
extern const std::array<TagListRecord, 74> FrameCatalogue;

// The first row whose id equals `id`, or nullptr.
const TagListRecord* FindCatalogueRow(const TFrameID& id);

}  // namespace sleevit

namespace sleevit {

// Four bytes, each "A".."Z" or "0".."9".
bool IsValidFrameID(std::span<const uint8_t> id);

// Undoes unsynchronisation: every FF 00 becomes FF.
std::vector<uint8_t> RemoveUnsynchronisation(std::span<const uint8_t> bytes);

// Many v2.4 writers store plain frame sizes instead of syncsafe ones. Decides for the
// frames of one v2.4 tag (the bytes behind the header and extended header) which
// reading walks cleanly from frame to frame; syncsafe when both or neither do.
bool V24FrameSizesAreSyncsafe(std::span<const uint8_t> frames);

// Copies the bytes of a frame area from `offset` on into `buffer`; returns how many it
// could (fewer at the end of what it can see).
using FrameAreaPeek = std::function<size_t(uint64_t offset, std::span<uint8_t> buffer)>;

// The same decision for a frame area of `areaSize` bytes that is only peeked at, so that
// a reader can decide without loading large frame bodies: it sees the frame headers only.
bool V24FrameSizesAreSyncsafe(uint64_t areaSize, const FrameAreaPeek& peek);

}  // namespace sleevit
