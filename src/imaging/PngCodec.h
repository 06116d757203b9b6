#pragma once
// PNG pictures into TBitmap32, through libpng, for covers that arrive as PNG and are kept as JPEG.
#include <cstdint>
#include <span>
#include <string>

#include "imaging/Bitmap32.h"
#include "platform/Exceptions.h"

namespace sleevit {

// A picture that cannot be decoded as PNG.
class EPngError : public Exception {
    using Exception::Exception;
};

// True when the bytes begin with the PNG signature.
bool IsPng(std::span<const uint8_t> bytes);

struct PngHeader {
    int Width = 0;
    int Height = 0;
};

// The size from the PNG's header, without decoding a pixel. Raises EPngError, naming `name`,
// when the header is damaged.
PngHeader ReadPngHeader(std::span<const uint8_t> png, const std::string& name);

// Decodes the PNG picture in `png` into opaque pixels, transparent ones laid over white. Raises
// EPngError, naming `name`, for damaged data and for pictures larger than kMaxPicturePixels.
TBitmap32 DecodePng(std::span<const uint8_t> png, const std::string& name);

}  // namespace sleevit
