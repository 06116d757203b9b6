/*
 * Prepares a picked JPEG for embedding. The settings and the presence of a picture decide whether
 * to scale; ScalePicture then reads the header, computes a fitting size, and decodes and writes a
 * copy only if the picture must shrink. No state is kept between calls.
 */
#include "imaging/ImagePreparation.h"

#include <algorithm>
#include <cmath>

#include "imaging/JpegCodec.h"
#include "platform/TempFolder.h"
#include "platform/Text.h"

namespace sleevit {
namespace fs = std::filesystem;

bool IsJpegFileName(std::string_view fileName) {
    const size_t dot = fileName.rfind('.');
    // A slash after the last dot puts that dot in a folder name, as in "a.jpg/cover".
    if (dot == std::string_view::npos || fileName.find('/', dot) != std::string_view::npos) return false;
    const std::string extension = AsciiUpper(fileName.substr(dot));
    return extension == ".JPG" || extension == ".JPEG";
}

ScaleDecision DecideScaling(const ScaleSettings& settings, bool pictureChosen) {
    ScaleDecision decision{false, settings.ResizeWidth, settings.ResizeHeight};
    // Tested before -1 is replaced, so -1 with 0 does not scale, while -1 with 500 gives 1000 x
    // 500.
    if (!settings.EnableScale || !pictureChosen || (settings.ResizeWidth <= 0 && settings.ResizeHeight <= 0))
        return decision;
    decision.Scale = true;
    if (decision.ResizeWidth == -1) decision.ResizeWidth = kDefaultMaxPictureSide;
    if (decision.ResizeHeight == -1) decision.ResizeHeight = kDefaultMaxPictureSide;
    return decision;
}

namespace {

int RoundHalfToEven(long double value) {
    if (value <= 0) return 0;
    const long double whole = std::floor(value);
    const long double fraction = value - whole;
    // An exact half goes up only from an odd whole: 2.5 gives 2, 3.5 gives 4.
    const bool up = fraction > 0.5L || (fraction == 0.5L && std::fmod(whole, 2.0L) != 0);
    return static_cast<int>(whole) + (up ? 1 : 0);
}

}  // namespace

std::optional<PictureSize> ScaledPictureSize(PictureSize picture, int32_t maxWidth, int32_t maxHeight) {
    if (picture.Width <= 0 || picture.Height <= 0) return std::nullopt;  // nothing to scale
    // For 3000 x 2000 within 1000 x 1000 the ratios are 1/3 and 1/2; the smaller gives 1000 x 667.
    const long double factor = std::min(static_cast<long double>(maxWidth) / picture.Width,
                                        static_cast<long double>(maxHeight) / picture.Height);
    if (factor >= 1.0L) return std::nullopt;
    return PictureSize{RoundHalfToEven(picture.Width * factor), RoundHalfToEven(picture.Height * factor)};
}

std::optional<fs::path> ScalePicture(const fs::path& chosenPicture, int32_t maxWidth, int32_t maxHeight,
                                     int32_t jpegQuality, const fs::path& tempFolder) {
    TBitmap32 scaled;
    {
        // The reader keeps the source open, so this block ends it before the save, which may
        // replace that same file.
        JpegReader reader(chosenPicture);
        const auto target = ScaledPictureSize({reader.Width(), reader.Height()}, maxWidth, maxHeight);
        if (!target) return std::nullopt;
        // A side rounded to 0, as for 5000 x 1 within 1000 x 1000, raises EJpegError here, before
        // anything is written.
        scaled = reader.DecodeNearest(target->Width, target->Height);
    }
    const fs::path output = FileInTempFolder(tempFolder, kScaledPictureName);
    SaveJpegFile(scaled, static_cast<uint8_t>(jpegQuality), output);
    return output;
}

}  // namespace sleevit
