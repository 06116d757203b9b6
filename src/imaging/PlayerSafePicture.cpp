/*
 * Judges a picture by its header facts against the limits and re-encodes it when it falls short of
 * them. InspectPicture chooses the JPEG or PNG header reader by the leading bytes; a codec error
 * there becomes an Unreadable kind with a Problem, which MakePlayerSafe turns into an exception. A
 * picture that needs work is decoded once, and each attempt encodes from that bitmap, lowering
 * quality first and size second, so losses do not add up from one attempt to the next.
 */
#include "imaging/PlayerSafePicture.h"

#include <algorithm>
#include <cmath>

#include "imaging/ImagePreparation.h"
#include "imaging/PngCodec.h"
#include "platform/Messages.h"
#include "platform/Text.h"

namespace sleevit {
namespace {

// Each size step makes the longest side at most this much of the last one.
constexpr double kLargestSizeStep = 0.9;

bool StartsAsJpeg(std::span<const uint8_t> bytes) {
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

PictureFacts JpegFacts(std::span<const uint8_t> picture) {
    PictureFacts facts;
    facts.Bytes = static_cast<int64_t>(picture.size());
    try {
        const JpegHeader header = ReadJpegHeader(picture, "");
        // Set after the header has been read, so an EJpegError leaves the kind Unreadable and both
        // sides 0.
        facts.Kind = PictureKind::Jpeg;
        facts.Width = header.Width;
        facts.Height = header.Height;
        facts.Baseline = header.Baseline;
        facts.Progressive = header.Progressive;
        facts.Colours = header.Colours;
    } catch (const EJpegError&) {
        facts.Problem = MessageText(Msg::why_jpeg_header_damaged);
    }
    return facts;
}

PictureFacts PngFacts(std::span<const uint8_t> picture) {
    PictureFacts facts;
    facts.Bytes = static_cast<int64_t>(picture.size());
    try {
        const PngHeader header = ReadPngHeader(picture, "");
        facts.Kind = PictureKind::Png;
        facts.Width = header.Width;
        facts.Height = header.Height;
    } catch (const EPngError&) {
        facts.Problem = MessageText(Msg::why_png_header_damaged);
    }
    return facts;
}

// The size that fits MaxEdge, the picture's own when it fits already; never below 1 x 1.
PictureSize FittedSize(PictureSize picture, int32_t maxEdge) {
    const auto fitted = ScaledPictureSize(picture, maxEdge, maxEdge);
    if (!fitted) return picture;
    // The short side of a very thin picture can round away: 5000 x 1 fitted to 1000 leaves a
    // height of 0.2, which is raised to 1.
    return {std::max(fitted->Width, 1), std::max(fitted->Height, 1)};
}

// The picture decoded and scaled to `size`.
TBitmap32 DecodeTo(std::span<const uint8_t> picture, PictureKind kind, PictureSize size,
                   const std::string& name) {
    TBitmap32 decoded;
    if (kind == PictureKind::Jpeg) {
        TMemoryStream stream(std::vector<uint8_t>(picture.begin(), picture.end()));
        decoded = JpegReader(stream, name).DecodeAtLeast(size.Width, size.Height);
    } else {
        decoded = DecodePng(picture, name);
    }
    // The JPEG reader is asked for at least this size and a PNG arrives at full size, so a larger
    // bitmap is still brought to the exact size here.
    if (decoded.Width() == size.Width && decoded.Height() == size.Height) return decoded;
    return ScaleByArea(decoded, size.Width, size.Height);
}

PlayerSafePicture Encoded(const TBitmap32& bitmap, int32_t quality, const std::string& name) {
    return {EncodeJpeg(bitmap, quality, name), bitmap.Width(), bitmap.Height(), true, quality};
}

}  // namespace

PictureFacts InspectPicture(std::span<const uint8_t> picture) {
    if (StartsAsJpeg(picture)) return JpegFacts(picture);
    if (IsPng(picture)) return PngFacts(picture);
    // Input that is empty or too short for either signature ends here too, with the kind left
    // Unreadable.
    PictureFacts facts;
    facts.Bytes = static_cast<int64_t>(picture.size());
    facts.Problem = MessageText(Msg::why_not_jpeg_or_png);
    return facts;
}

bool IsPlayerSafe(const PictureFacts& facts, const PlayerSafeLimits& limits) {
    // Both limits are inclusive: with a MaxEdge of 1000, a side of 1000 passes and 1001 does not.
    return facts.Kind == PictureKind::Jpeg && facts.Baseline && facts.Colours == JpegColours::YCbCr &&
           facts.LongestEdge() <= limits.MaxEdge && facts.Bytes <= limits.MaxBytes;
}

PlayerSafePicture MakePlayerSafe(std::span<const uint8_t> picture, const PlayerSafeLimits& limits,
                                 const std::string& name) {
    const PictureFacts facts = InspectPicture(picture);
    if (facts.Kind == PictureKind::Unreadable)
        throw EJpegError(Format(Msg::err_picture_read, {ReadablePath(name), facts.Problem}));
    if (IsPlayerSafe(facts, limits))
        return {std::vector<uint8_t>(picture.begin(), picture.end()), facts.Width, facts.Height, false, 0};

    const PictureSize fitted = FittedSize({facts.Width, facts.Height}, limits.MaxEdge);
    const TBitmap32 decoded = DecodeTo(picture, facts.Kind, fitted, name);
    const auto fits = [&](const PlayerSafePicture& result) {
        return static_cast<int64_t>(result.Bytes.size()) <= limits.MaxBytes;
    };

    int32_t quality = std::clamp(limits.Quality, 1, 100);
    PlayerSafePicture result = Encoded(decoded, quality, name);
    // From 70 the qualities tried are 70, 65 and so on to 40; from 42 the next is 40, not 37. A
    // starting quality already below 40 is kept, and an oversized result goes straight to the size
    // steps.
    while (!fits(result) && quality > kLowestPlayerSafeQuality) {
        quality = std::max(quality - kPlayerSafeQualityStep, kLowestPlayerSafeQuality);
        result = Encoded(decoded, quality, name);
    }
    // Smaller and smaller, each time from the decoded picture: the bytes shrink about as the
    // pixel count does, which gives the first step; later ones take at least a tenth off.
    while (!fits(result)) {
        const int edge = std::max(result.Width, result.Height);
        // A single pixel cannot shrink further, so this is where the loop gives up.
        if (edge <= 1)
            throw EJpegError(Format(Msg::err_picture_too_many_bytes,
                                    {ReadablePath(name), std::to_string(limits.MaxBytes)}));
        const double byPixels =
            std::sqrt(static_cast<double>(limits.MaxBytes) / static_cast<double>(result.Bytes.size()));
        // With MaxBytes 500,000, a result of 2,000,000 bytes gives a factor of 0.5, so an edge of
        // 1000 becomes 500; one of 550,000 gives about 0.95, which the cap lowers to 0.9, so 900.
        // The cap and the truncation make the edge drop by at least one pixel each round, so the
        // loop ends.
        const int smaller = std::max(1, static_cast<int>(edge * std::min(kLargestSizeStep, byPixels)));
        const PictureSize size = FittedSize({decoded.Width(), decoded.Height()}, smaller);
        result = Encoded(ScaleByArea(decoded, size.Width, size.Height), quality, name);
    }
    return result;
}

}  // namespace sleevit
