#pragma once
// What a picture file's header tells without decoding it: its format, its size in pixels and,
// for a JPEG picture, whether it is progressive. Reads the bytes as hostile input.
#include <cstdint>
#include <optional>
#include <span>

namespace sleevit {

enum class PictureFormat { Jpeg, Png };

struct PictureInfo {
    PictureFormat Format = PictureFormat::Jpeg;
    int Width = 0;
    int Height = 0;
    // A progressive JPEG picture; several players show nothing for one.
    bool Progressive = false;

    int LongestEdge() const { return Width > Height ? Width : Height; }
    int ShortestEdge() const { return Width < Height ? Width : Height; }
};

// The header of the JPEG or PNG picture in `bytes`; nothing for any other format or a header that
// is cut short or damaged.
std::optional<PictureInfo> ReadPictureInfo(std::span<const uint8_t> bytes);

}  // namespace sleevit
