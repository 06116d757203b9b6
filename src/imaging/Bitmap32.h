#pragma once
// A 32-bit bitmap: what the picture code decodes into, scales and encodes from.
#include <cstdint>
#include <span>
#include <vector>

namespace sleevit {

// One pixel as 0xAARRGGBB; decoded pictures are opaque (alpha 0xFF).
using Pixel32 = uint32_t;

class TBitmap32 {
public:
    TBitmap32() = default;
    TBitmap32(int width, int height) { SetSize(width, height); }

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return pixels_.empty(); }

    // Resizes to width x height opaque black pixels; a negative size counts as 0.
    void SetSize(int width, int height);

    std::span<Pixel32> Row(int y);
    std::span<const Pixel32> Row(int y) const;
    Pixel32 Pixel(int x, int y) const { return Row(y)[static_cast<size_t>(x)]; }
    void SetPixel(int x, int y, Pixel32 color) { Row(y)[static_cast<size_t>(x)] = color; }
    std::span<const Pixel32> Pixels() const { return pixels_; }

    friend bool operator==(const TBitmap32&, const TBitmap32&) = default;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<Pixel32> pixels_;
};

constexpr Pixel32 Color32(uint8_t red, uint8_t green, uint8_t blue) {
    return 0xFF000000u | (Pixel32{red} << 16) | (Pixel32{green} << 8) | blue;
}
constexpr uint8_t RedComponent(Pixel32 color) { return static_cast<uint8_t>(color >> 16); }
constexpr uint8_t GreenComponent(Pixel32 color) { return static_cast<uint8_t>(color >> 8); }
constexpr uint8_t BlueComponent(Pixel32 color) { return static_cast<uint8_t>(color); }

// Nearest-neighbour mapping along one axis: the source pixel under the centre of target
// pixel `targetIndex`. Every scaling path uses this one rule, so they all agree pixel for pixel.
constexpr int NearestSourceIndex(int targetIndex, int targetSize, int sourceSize) {
    return static_cast<int>((2 * int64_t{targetIndex} + 1) * sourceSize / (2 * int64_t{targetSize}));
}

// The source index of every target column, in order.
std::vector<int> NearestSourceColumns(int targetWidth, int sourceWidth);

// Draws the whole source into the whole target with nearest-neighbour sampling.
void DrawNearest(const TBitmap32& source, TBitmap32& target);

// The source scaled to width x height (at least 1 x 1) by area averaging: each target pixel is
// the mean of the source area under it, weighted by how much of each source pixel it covers.
// Made for scaling down, where nearest-neighbour sampling leaves jagged edges and grain (which
// also cost a JPEG encoder bytes); the result is opaque.
TBitmap32 ScaleByArea(const TBitmap32& source, int width, int height);

}  // namespace sleevit
