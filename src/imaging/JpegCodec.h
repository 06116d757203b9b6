#pragma once
// JPEG files in and out of TBitmap32, through libjpeg. Every failure, including damaged
// or truncated data, is raised as an exception whose message names the file.
#include <cstdint>
#include <filesystem>
#include <memory>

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

// One JPEG file: the header is read on construction, the pixels by one call of Decode or
// DecodeNearest. Grayscale and CMYK pictures come out as RGB.
class JpegReader {
public:
    // Raises EFOpenError when the file cannot be opened, EJpegError when it is no readable
    // JPEG or larger than kMaxPicturePixels.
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
    // The picture reduced while it is decoded by 1/2, 1/4 or 1/8, as far as both sides keep at
    // least `atLeast` pixels (or as they are, when smaller): a small copy at a fraction of the cost.
    TBitmap32 DecodeReduced(int atLeast);
    // The picture sampled nearest-neighbour to the target size while it is decoded, keeping
    // one decoded row at a time; the same pixels as DrawNearest over Decode's bitmap.
    TBitmap32 DecodeNearest(int targetWidth, int targetHeight);

private:
    struct State;
    std::unique_ptr<State> state_;
};

TBitmap32 LoadJpegFile(const std::filesystem::path& fileName);

// Encodes the colour pixels (alpha is ignored) as a baseline JPEG with a JFIF header at the
// given quality (1 to 100; libjpeg clamps other values) and replaces the file in one step: a
// failure leaves an existing file as it was. Raises EJpegError or EWriteError.
void SaveJpegFile(const TBitmap32& bitmap, int quality, const std::filesystem::path& fileName);

}  // namespace sleevit
