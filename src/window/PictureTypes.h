#pragma once
// The picture-type list: the ID3v2 picture types the window offers, in list order. Types 1 and
// 2 (file icons) are not offered, so entry 0 is type 0 and entry i from 1 on is type i + 2.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "id3v2/frames/APICTag.h"

namespace sleevit {

inline constexpr auto kPictureTypeEntries = [] {
    std::array<std::string_view, kPictureTypeNames.size() - 2> entries{kPictureTypeNames[0]};
    for (std::size_t entry = 1; entry < entries.size(); ++entry)
        entries[entry] = kPictureTypeNames[entry + 2];
    return entries;
}();

constexpr bool IsPictureTypeEntry(int entry) {
    return entry >= 0 && entry < static_cast<int>(kPictureTypeEntries.size());
}

constexpr int32_t PictureTypeOfEntry(int entry) { return entry == 0 ? 0 : entry + 2; }

}  // namespace sleevit
