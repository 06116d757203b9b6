#pragma once
// The player-safe cover: a picture every player shows. Real players fail on progressive JPEGs,
// on PNG, on CMYK, on pictures of thousands of pixels and on pictures of megabytes; a baseline
// YCbCr JPEG of at most MaxEdge pixels a side and MaxBytes bytes is shown by all of them.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "imaging/JpegCodec.h"

namespace sleevit {

struct PlayerSafeLimits {
    // The longest side, in pixels.
    int32_t MaxEdge = 1000;
    // The picture's size, in bytes.
    int64_t MaxBytes = 500'000;
    // The JPEG quality a re-encoded picture starts from.
    int32_t Quality = 70;
};

// A picture too large in bytes goes down in quality by this step, to this quality at the lowest,
// before it is made smaller.
constexpr int32_t kPlayerSafeQualityStep = 5;
constexpr int32_t kLowestPlayerSafeQuality = 40;

enum class PictureKind { Jpeg, Png, Unreadable };

// What a picture's header says about it; nothing is decoded.
struct PictureFacts {
    PictureKind Kind = PictureKind::Unreadable;
    int Width = 0;
    int Height = 0;
    int64_t Bytes = 0;
    // For a JPEG.
    bool Baseline = false;
    bool Progressive = false;
    JpegColours Colours = JpegColours::Other;
    // For an unreadable picture: why.
    std::string Problem;

    int LongestEdge() const { return Width > Height ? Width : Height; }
};

PictureFacts InspectPicture(std::span<const uint8_t> picture);

// A baseline YCbCr JPEG within the limits: embedded as it is.
bool IsPlayerSafe(const PictureFacts& facts, const PlayerSafeLimits& limits);

struct PlayerSafePicture {
    std::vector<uint8_t> Bytes;
    int Width = 0;
    int Height = 0;
    // False when the picture was player-safe already and Bytes are its own.
    bool Reencoded = false;
    // The quality it was encoded at, when Reencoded.
    int32_t Quality = 0;
};

// The picture (any JPEG or PNG) as a player-safe one: itself, byte for byte, when it is one
// already; else decoded (CMYK, greyscale and transparency made plain colour over white), scaled
// down to MaxEdge when larger (never up) and encoded as a baseline JPEG, at limits.Quality and
// lower qualities down to kLowestPlayerSafeQuality until it fits in MaxBytes, then at that
// quality smaller and smaller until it does. Raises EJpegError or EPngError naming `name` when
// the picture cannot be read, is neither JPEG nor PNG, or cannot be made to fit.
PlayerSafePicture MakePlayerSafe(std::span<const uint8_t> picture, const PlayerSafeLimits& limits,
                                 const std::string& name);

}  // namespace sleevit
