#include "imaging/PictureInfo.h"

#include <algorithm>
#include <array>

#include "platform/ByteReader.h"

namespace sleevit {
namespace {

constexpr std::array<uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Start-of-frame markers carry the picture's size; the other markers of 0xC0..0xCF are the
// Huffman tables (C4), the JPEG extension (C8) and arithmetic conditioning (CC).
bool IsStartOfFrame(uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}
bool IsProgressive(uint8_t marker) {
    return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
}
// Markers without a length: the restart markers, TEM and a repeated start of image.
bool StandsAlone(uint8_t marker) { return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8); }

std::optional<PictureInfo> ReadJpegInfo(ByteReader& reader) {
    while (reader.Has(2)) {
        if (reader.U8() != 0xFF) return std::nullopt;
        uint8_t marker = reader.U8();
        // Any number of 0xFF may pad the space before a marker.
        while (marker == 0xFF && reader.Has(1)) marker = reader.U8();
        if (StandsAlone(marker)) continue;
        // The scan data, or the end, before any frame header: no size to be had.
        if (marker == 0xDA || marker == 0xD9 || !reader.Has(2)) return std::nullopt;
        const uint16_t length = reader.U16BE();
        if (length < 2 || !reader.Has(length - 2u)) return std::nullopt;
        if (IsStartOfFrame(marker)) {
            if (length < 8) return std::nullopt;
            ByteReader frame(reader.Take(length - 2u));
            frame.Skip(1);  // sample precision
            PictureInfo info;
            info.Height = frame.U16BE();
            info.Width = frame.U16BE();
            info.Progressive = IsProgressive(marker);
            return info;
        }
        reader.Skip(length - 2u);
    }
    return std::nullopt;
}

std::optional<PictureInfo> ReadPngInfo(ByteReader& reader) {
    // The first chunk must be the image header: length 13, "IHDR", width, height.
    if (!reader.Has(16) || reader.U32BE() != 13 || AsChars(reader.Take(4)) != "IHDR") return std::nullopt;
    const uint32_t width = reader.U32BE();
    const uint32_t height = reader.U32BE();
    constexpr uint32_t kMaxSide = 0x7FFFFFFF;
    if (width > kMaxSide || height > kMaxSide) return std::nullopt;
    PictureInfo info;
    info.Format = PictureFormat::Png;
    info.Width = static_cast<int>(width);
    info.Height = static_cast<int>(height);
    return info;
}

}  // namespace

std::optional<PictureInfo> ReadPictureInfo(std::span<const uint8_t> bytes) {
    ByteReader reader(bytes);
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
        reader.Skip(2);
        return ReadJpegInfo(reader);
    }
    if (bytes.size() >= kPngSignature.size() &&
        std::equal(kPngSignature.begin(), kPngSignature.end(), bytes.begin())) {
        reader.Skip(kPngSignature.size());
        return ReadPngInfo(reader);
    }
    return std::nullopt;
}

}  // namespace sleevit
