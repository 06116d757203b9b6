#pragma once
// The frame ids of the ID3v2.3 standard with their names, and what makes a frame id regular.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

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

// The v2.3 id of a v2.2 id whose frame v2.3 lays out the same way, from the frames of the v2.2
// standard and the iTunes additions v2.3 writers use; empty when there is none. PIC, whose
// image format becomes a MIME type, is converted on its own; LNK and CRM have no faithful form.
std::string_view V23IdOf(std::string_view v22Id);

// Four bytes, each "A".."Z" or "0".."9".
bool IsValidFrameID(std::span<const uint8_t> id);

}  // namespace sleevit
