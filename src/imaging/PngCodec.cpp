/*
 * Reads PNG sizes and pixels through libpng's simplified API. ReadPngHeader and DecodePng both
 * start with BeginReading, which parses the header into a PngImage; DecodePng then checks the
 * size, picks the pixel layout, reads the rows and blends them over white. libpng failures leave
 * as EPngError, while PngImage's destructor releases the reader state.
 */
#include "imaging/PngCodec.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <bit>

#include "imaging/JpegCodec.h"

namespace sleevit {

namespace {

constexpr std::array<uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// 0xAARRGGBB in memory order, so libpng writes TBitmap32 rows directly.
constexpr png_uint_32 kColor32Format =
    std::endian::native == std::endian::little ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;

// Frees libpng's state on every path; freeing twice is harmless.
class PngImage {
public:
    // libpng checks the version when reading begins, and the other fields must start out zero.
    PngImage() { image.version = PNG_IMAGE_VERSION; }
    ~PngImage() { png_image_free(&image); }
    PngImage(const PngImage&) = delete;
    PngImage& operator=(const PngImage&) = delete;
    png_image image{};
};

uint8_t OverWhite(uint8_t component, uint8_t alpha) {
    // Adding 127 rounds to the nearest value: component 100 at alpha 128 gives 45312 / 255, so
    // 177. Alpha 255 keeps the component and alpha 0 gives 255.
    return static_cast<uint8_t>((component * alpha + 255 * (255 - alpha) + 127) / 255);
}

}  // namespace

bool IsPng(std::span<const uint8_t> bytes) {
    return bytes.size() >= kPngSignature.size() &&
           std::equal(kPngSignature.begin(), kPngSignature.end(), bytes.begin());
}

namespace {

EPngError PngError(const std::string& name, const std::string& reason) {
    return EPngError("Cannot read the picture " + name + ": " + reason);
}

void BeginReading(PngImage& reader, std::span<const uint8_t> png, const std::string& name) {
    if (!png_image_begin_read_from_memory(&reader.image, png.data(), png.size()))
        throw PngError(name, reader.image.message);
}

}  // namespace

PngHeader ReadPngHeader(std::span<const uint8_t> png, const std::string& name) {
    PngImage reader;
    BeginReading(reader, png, name);
    return {static_cast<int>(reader.image.width), static_cast<int>(reader.image.height)};
}

TBitmap32 DecodePng(std::span<const uint8_t> png, const std::string& name) {
    const auto fail = [&name](const std::string& reason) { return PngError(name, reason); };
    PngImage reader;
    png_image& image = reader.image;
    BeginReading(reader, png, name);
    // Checked before the bitmap is allocated, and in 64 bits because 65536 x 65536 would wrap to 0
    // in 32.
    if (int64_t{image.width} * image.height > kMaxPicturePixels) throw fail("it has too many pixels");
    image.format = kColor32Format;
    TBitmap32 bitmap(static_cast<int>(image.width), static_cast<int>(image.height));
    // A row stride of 0 tells libpng the rows lie end to end, so the whole picture is written
    // starting at row 0.
    if (!png_image_finish_read(&image, nullptr, bitmap.Row(0).data(), 0, nullptr)) throw fail(image.message);
    for (int y = 0; y < bitmap.Height(); ++y) {
        for (Pixel32& pixel : bitmap.Row(y)) {
            const auto alpha = static_cast<uint8_t>(pixel >> 24);
            pixel = Color32(OverWhite(RedComponent(pixel), alpha), OverWhite(GreenComponent(pixel), alpha),
                            OverWhite(BlueComponent(pixel), alpha));
        }
    }
    return bitmap;
}

}  // namespace sleevit
