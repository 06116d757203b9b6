#pragma once
// Turning a picked picture file into the picture to embed: the JPEG name check, the scaling
// decision and the scaled, re-encoded copy in the temp folder.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace sleevit {

// The scaled copy's name in the temp folder.
inline constexpr std::string_view kScaledPictureName = "temp.jpg";

// A maximum of -1 in the settings stands for this many pixels.
constexpr int32_t kDefaultMaxPictureSide = 1000;

// True when the file name's extension is ".jpg" or ".jpeg" in any case.
bool IsJpegFileName(std::string_view fileName);

struct ScaleSettings {
    bool EnableScale = false;
    int32_t ResizeWidth = 0;
    int32_t ResizeHeight = 0;
};

// Whether a selection scales, and the ResizeWidth and ResizeHeight to keep in the settings,
// which are also the maxima to scale to.
struct ScaleDecision {
    bool Scale = false;
    int32_t ResizeWidth = 0;
    int32_t ResizeHeight = 0;
};

// Scaling runs when it is enabled, a picture is chosen and at least one maximum is above 0;
// only then does a maximum of -1 become kDefaultMaxPictureSide.
ScaleDecision DecideScaling(const ScaleSettings& settings, bool pictureChosen);

struct PictureSize {
    int Width = 0;
    int Height = 0;
    friend bool operator==(const PictureSize&, const PictureSize&) = default;
};

// The size a picture is scaled down to, keeping its aspect ratio, or nothing when it already
// fits (or has no pixels). The factor is the smaller of maxWidth / width and maxHeight / height in extended
// precision; sides round half to even, and a negative side counts as 0.
std::optional<PictureSize> ScaledPictureSize(PictureSize picture, int32_t maxWidth, int32_t maxHeight);

// Scales the JPEG file down to fit maxWidth x maxHeight and writes it, at the low byte of
// jpegQuality, as kScaledPictureName in tempFolder, replacing that file in one step. Returns the
// written file, or nothing when the picture already fits: then it is used byte for byte and no
// file is written. Raises (EFOpenError, EJpegError, EWriteError; EFCreateError without a temp
// folder, an empty path) with a message naming the file;
// the temp folder's picture is then left as it was.
std::optional<std::filesystem::path> ScalePicture(const std::filesystem::path& chosenPicture,
                                                  int32_t maxWidth, int32_t maxHeight, int32_t jpegQuality,
                                                  const std::filesystem::path& tempFolder);

}  // namespace sleevit
