#pragma once
// The picture-type list: the ID3v2 picture types the window offers, in list order. Types 1 and
// 2 (file icons) are not offered, so entry 0 is type 0 and entry i from 1 on is type i + 2.
#include <array>
#include <cstdint>
#include <string_view>

namespace sleevit {

inline constexpr std::array<std::string_view, 19> kPictureTypeEntries{
    "Other",
    "Cover (front)",
    "Cover (back)",
    "Leaflet page",
    "Media (e.g. label side of CD)",
    "Lead artist/lead performer/soloist",
    "Artist/performer",
    "Conductor",
    "Band/Orchestra",
    "Composer",
    "Lyricist/text writer",
    "Recording Location",
    "During recording",
    "During performance",
    "Movie/video screen capture",
    "A bright coloured fish",
    "Illustration",
    "Band/artist logotype",
    "Publisher/Studio logotype",
};

constexpr bool IsPictureTypeEntry(int entry) {
    return entry >= 0 && entry < static_cast<int>(kPictureTypeEntries.size());
}

constexpr int32_t PictureTypeOfEntry(int entry) { return entry == 0 ? 0 : entry + 2; }

}  // namespace sleevit
