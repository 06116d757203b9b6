/*
 * Loads pictures for the preview and samples them down to a square box, from a JPEG file or from
 * bytes in memory. Both public decoders end in the same helper for JPEG data, which asks
 * ScaledPictureSize whether the picture must shrink at all; PNG bytes are decoded in full first
 * and shrunk afterwards. The size returned is that of the source picture, not of the shrunken
 * pixels.
 */
#include "window/PreviewPicture.h"

#include <algorithm>

#include "imaging/JpegCodec.h"
#include "imaging/PngCodec.h"
#include "platform/Errors.h"
#include "platform/Exceptions.h"
#include "platform/Messages.h"
#include "platform/Streams.h"
#include "platform/Text.h"
#include "platform/UnicodeFileUtils.h"
#include "search/CoverSource.h"

namespace sleevit {

std::vector<uint8_t> ReadPictureFile(const std::filesystem::path& picture) {
    TUnicodeFileStream file(WidePath(picture.string()), fmOpenRead | fmShareDenyWrite);
    const int64_t size = file.Size();
    // Checked before the buffer is allocated, so an oversized file is refused without being read.
    if (size < 0 || static_cast<uint64_t>(size) > kMaxCoverBytes)
        throw EReadError(Format(Msg::err_picture_unusable, {ReadablePath(picture.string())}));
    std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
    file.ReadBuffer(bytes.data(), size);
    return bytes;
}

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
        // Should the short side of a very thin picture scale to 0, the floor of 1 keeps a row or
        // column to draw.
        TBitmap32 fitted(std::max(shrunk->Width, 1), std::max(shrunk->Height, 1));
        DrawNearest(decoded, fitted);
        return {std::move(fitted), size};
    }
    TMemoryStream stream(std::vector<uint8_t>(picture.begin(), picture.end()));
    JpegReader reader(stream, name);
    return DecodeForBox(reader, boxPixels);
}

}  // namespace sleevit
