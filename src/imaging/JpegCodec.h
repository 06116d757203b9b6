#pragma once
// JPEG files in and out of TBitmap32, through libjpeg. Every failure, including damaged
// or truncated data, is raised as an exception whose message names the file.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "imaging/Bitmap32.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"

namespace sleevit {

// Pictures with more pixels are refused as soon as their header is read: 64 megapixels is far
// beyond any cover picture and keeps a decoded bitmap at 256 MiB at most.
constexpr int64_t kMaxPicturePixels = int64_t{64} * 1024 * 1024;

// Pictures with more scans are refused: real ones have one, progressive ones about ten, while a
// crafted file can repeat scans to keep the decoder busy for minutes.
constexpr int kMaxJpegScans = 500;

// A picture that cannot be decoded, scaled or encoded.
class EJpegError : public Exception {
    using Exception::Exception;
};

// How a JPEG stores its colours.
enum class JpegColours { YCbCr, Greyscale, Cmyk, Other };

// What a JPEG's header tells, read without decoding a pixel.
struct JpegHeader {
    int Width = 0;
    int Height = 0;
    // Sequential Huffman coding with 8-bit samples (SOF0): the one kind every decoder reads.
    bool Baseline = false;
    bool Progressive = false;
    JpegColours Colours = JpegColours::Other;
};

// One JPEG picture: the header is read on construction, the pixels by one call of Decode,
// DecodeAtLeast or DecodeNearest. Grayscale and CMYK pictures come out as RGB.
class JpegReader {
public:
    // Raises EFOpenError when the file cannot be opened, EJpegError when it is no readable
    // JPEG. Decoding raises EJpegError for a picture larger than kMaxPicturePixels.
    explicit JpegReader(const std::filesystem::path& fileName);
    // The picture in the stream, from its current position; `name` is what messages call it.
    JpegReader(TStream& stream, const std::string& name);
    ~JpegReader();
    JpegReader(const JpegReader&) = delete;
    JpegReader& operator=(const JpegReader&) = delete;

    int Width() const;
    int Height() const;

    // The whole picture.
    TBitmap32 Decode();
    // The whole picture at the smallest size libjpeg can decode it to (1/8 to 8/8 of each side,
    // scaled while decoding, which is far quicker than decoding everything) that is at least
    // minWidth x minHeight.
    TBitmap32 DecodeAtLeast(int minWidth, int minHeight);
    // The picture sampled nearest-neighbour to the target size while it is decoded, keeping
    // one decoded row at a time; the same pixels as DrawNearest over Decode's bitmap.
    TBitmap32 DecodeNearest(int targetWidth, int targetHeight);

private:
    friend JpegHeader ReadJpegHeader(std::span<const uint8_t> jpeg, const std::string& name);
    // At eighths / 8 of each side.
    TBitmap32 DecodeScaled(unsigned eighths);

    struct State;
    std::unique_ptr<State> state_;
};

TBitmap32 LoadJpegFile(const std::filesystem::path& fileName);

// The header of a JPEG held in memory. Raises EJpegError, naming `name`, when it is damaged.
JpegHeader ReadJpegHeader(std::span<const uint8_t> jpeg, const std::string& name);

// Encodes the colour pixels (alpha is ignored) as a baseline JPEG with a JFIF header at the
// given quality (1 to 100; libjpeg clamps other values), with Huffman tables made for the
// picture, which makes it smaller at no cost in quality. Raises EJpegError naming `fileName`,
// the file the bytes are meant for.
std::vector<uint8_t> EncodeJpeg(const TBitmap32& bitmap, int quality, const std::filesystem::path& fileName);

// Encodes as EncodeJpeg does and replaces the file in one step: a failure leaves an existing
// file as it was. Raises EJpegError or EWriteError.
void SaveJpegFile(const TBitmap32& bitmap, int quality, const std::filesystem::path& fileName);

}  // namespace sleevit
