/*
 * Draws bitmaps by formula and encodes them with libjpeg or libpng straight into byte vectors, so
 * tests need no picture files. Pattern gives the base picture, GrainyPattern adds noise to it, and
 * the two encoders take any TBitmap32 together with a style. All functions are inline because
 * several test sources include this header.
 */
#pragma once
// Pictures of the kinds people pick and players meet, made in memory: JPEGs the program never
// writes itself (greyscale, Adobe CMYK, progressive, unsubsampled) and PNGs with alpha or 16 bits.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "imaging/Bitmap32.h"
#include "support/TestFiles.h"

namespace sleevit::test {

// A picture with smooth areas and fine detail, so that sampling the wrong pixel shows.
inline TBitmap32 Pattern(int width, int height) {
    TBitmap32 bitmap(width, height);
    // Red grows from left to right and green from top to bottom, so they tell roughly where a
    // pixel came from. Blue jumps by 7 per column and 13 per row and wraps at 256, so even a
    // direct neighbour differs: at (40, 20) it is 540 & 0xFF = 28.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap.SetPixel(
                x, y,
                Color32(static_cast<uint8_t>(x * 255 / width), static_cast<uint8_t>(y * 255 / height),
                        static_cast<uint8_t>((x * 7 + y * 13) & 0xFF)));
    return bitmap;
}

// The pattern with grain on every pixel: JPEG cannot make it small.
inline TBitmap32 GrainyPattern(int width, int height, int grain) {
    TBitmap32 bitmap = Pattern(width, height);
    // The fixed seed repeats the same grain on each run. How the distribution maps the random
    // numbers is up to the standard library, so encoded sizes should be measured and not written
    // into tests as constants.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-grain, grain);
    const auto jitter = [&](uint8_t value) {
        // The sum is an int and is clamped before the cast: 250 + 20 becomes 255, where a plain
        // cast would wrap to 14.
        return static_cast<uint8_t>(std::clamp(value + noise(random), 0, 255));
    };
    for (int y = 0; y < height; ++y)
        for (Pixel32& pixel : bitmap.Row(y))
            pixel = Color32(jitter(RedComponent(pixel)), jitter(GreenComponent(pixel)),
                            jitter(BlueComponent(pixel)));
    return bitmap;
}

enum class JpegStyle { Baseline, Progressive, Gray, AdobeCmyk, FullChroma };

// Gray pixels come from the picture's red; CMYK pixels are its colours as inverted inks
// without black.
inline Bytes EncodeStyledJpeg(const TBitmap32& picture, JpegStyle style, int quality) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The error manager must be set before jpeg_create_compress, which may already report through
    // it. The standard one ends the whole process on a fatal error, so a wrong setup here stops
    // the test program instead of failing one test.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    // A null buffer tells libjpeg to allocate and grow the memory itself. It then belongs to this
    // function.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(picture.Width());
    info.image_height = static_cast<JDIMENSION>(picture.Height());
    info.input_components = style == JpegStyle::Gray ? 1 : style == JpegStyle::AdobeCmyk ? 4 : 3;
    info.in_color_space = style == JpegStyle::Gray        ? JCS_GRAYSCALE
                          : style == JpegStyle::AdobeCmyk ? JCS_CMYK
                                                          : JCS_RGB;
    // Reads in_color_space to choose the file's colour space and sampling, so the input fields
    // must be filled in before it, and the changes to quality, scans and sampling must come after
    // it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    if (style == JpegStyle::Progressive) jpeg_simple_progression(&info);
    // The default for RGB input stores colour at half resolution in both directions. Factors of 1
    // for all components keep it at full resolution, which makes larger files.
    if (style == JpegStyle::FullChroma)
        for (int c = 0; c < 3; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(static_cast<size_t>(picture.Width() * info.input_components));
    for (int y = 0; y < picture.Height(); ++y) {
        for (int x = 0; x < picture.Width(); ++x) {
            const Pixel32 c = picture.Pixel(x, y);
            // Copies the first one, three or four values. Grey takes red alone. For CMYK, red,
            // green and blue serve as inverted cyan, magenta and yellow, and the fourth value,
            // 255, means no black ink.
            const uint8_t rgb[] = {RedComponent(c), GreenComponent(c), BlueComponent(c), 255};
            std::copy_n(rgb, info.input_components, &row[static_cast<size_t>(x * info.input_components)]);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    // Must come before the copy: finishing flushes the last data and sets the final buffer and
    // size. Destroying the compressor does not release the buffer, so it is freed separately.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

enum class PngStyle { Rgb, HalfTransparent, SixteenBits };

// HalfTransparent leaves the left half of the picture fully transparent.
inline Bytes EncodeStyledPng(const TBitmap32& picture, PngStyle style) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.Width());
    image.height = static_cast<png_uint_32>(picture.Height());
    const bool wide = style == PngStyle::SixteenBits;
    image.format = style == PngStyle::HalfTransparent ? PNG_FORMAT_RGBA
                   : wide                             ? PNG_FORMAT_LINEAR_RGB
                                                      : PNG_FORMAT_RGB;
    // Three for the RGB formats and four with alpha, so the alpha value computed below is dropped
    // unless the format has room for it.
    const size_t channels = PNG_IMAGE_SAMPLE_CHANNELS(image.format);
    std::vector<uint16_t> wideSamples;
    Bytes samples;
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x) {
            const Pixel32 c = picture.Pixel(x, y);
            const uint8_t alpha = x < picture.Width() / 2 ? 0 : 255;
            const uint8_t rgba[] = {RedComponent(c), GreenComponent(c), BlueComponent(c), alpha};
            for (size_t i = 0; i < channels; ++i) {
                // Multiplying by 257 repeats the byte in both halves and so spreads 0 to 255 over
                // the full 16-bit range: 0x80 becomes 0x8080 and 255 becomes 65535.
                if (wide)
                    wideSamples.push_back(static_cast<uint16_t>(rgba[i] * 257));
                else
                    samples.push_back(rgba[i]);
            }
        }
    png_alloc_size_t size = 0;
    const void* pixels = wide ? static_cast<const void*>(wideSamples.data()) : samples.data();
    // With no memory given, this call only reports how many bytes are needed, and the second one
    // writes them. The 0 before pixels keeps 16-bit samples from being reduced to 8 bits, and the
    // one after it says that the rows are packed without gaps.
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, nullptr);
    Bytes bytes(size);
    png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels, 0, nullptr);
    bytes.resize(size);
    return bytes;
}

}  // namespace sleevit::test
