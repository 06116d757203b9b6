#include "window/PreviewPicture.h"

#include <algorithm>

#include "imaging/JpegCodec.h"
#include "imaging/PngCodec.h"
#include "platform/Streams.h"

namespace sleevit {

namespace {

PreviewPicture DecodeForBox(JpegReader& reader, int boxPixels) {
    const PictureSize size{reader.Width(), reader.Height()};
    const auto shrunk = ScaledPictureSize(size, boxPixels, boxPixels);
    if (!shrunk) return {reader.Decode(), size};
    // A large picture is sampled down to the pixels the box shows while it is decoded.
    return {reader.DecodeNearest(std::max(shrunk->Width, 1), std::max(shrunk->Height, 1)), size};
}

}  // namespace

PreviewPicture DecodeForBox(const std::filesystem::path& jpegFile, int boxPixels) {
    JpegReader reader(jpegFile);
    return DecodeForBox(reader, boxPixels);
}

PreviewPicture DecodeForBox(std::span<const uint8_t> picture, const std::string& name, int boxPixels) {
    if (IsPng(picture)) {
        const TBitmap32 decoded = DecodePng(picture, name);
        const PictureSize size{decoded.Width(), decoded.Height()};
        const auto shrunk = ScaledPictureSize(size, boxPixels, boxPixels);
        if (!shrunk) return {decoded, size};
        TBitmap32 fitted(std::max(shrunk->Width, 1), std::max(shrunk->Height, 1));
        DrawNearest(decoded, fitted);
        return {std::move(fitted), size};
    }
    TMemoryStream stream(std::vector<uint8_t>(picture.begin(), picture.end()));
    JpegReader reader(stream, name);
    return DecodeForBox(reader, boxPixels);
}

}  // namespace sleevit
