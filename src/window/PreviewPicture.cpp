#include "window/PreviewPicture.h"

#include <algorithm>

#include "embed/JpegCodec.h"

namespace sleevit {

PreviewPicture DecodeForBox(const std::filesystem::path& jpegFile, int boxPixels) {
    JpegReader reader(jpegFile);
    const PictureSize size{reader.Width(), reader.Height()};
    const auto shrunk = ScaledPictureSize(size, boxPixels, boxPixels);
    if (!shrunk) return {reader.Decode(), size};
    // A large picture is sampled down to the pixels the box shows while it is decoded.
    return {reader.DecodeNearest(std::max(shrunk->Width, 1), std::max(shrunk->Height, 1)), size};
}

}  // namespace sleevit
