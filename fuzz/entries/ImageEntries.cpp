// The fuzz target for the picture preparation: a JPEG file the user picked, decoded and scaled.
#include <cstdint>
#include <string>

#include "entries/FuzzEntries.h"
#include "entries/WorkFolder.h"
#include "imaging/ImagePreparation.h"
#include "imaging/JpegCodec.h"
#include "platform/Exceptions.h"

namespace sleevit::fuzz {
namespace {

// Pictures up to this many pixels are also decoded whole; larger ones only row by row while
// scaling, which keeps each input fast and within the fuzzer's memory limit.
constexpr int64_t kWholeDecodePixels = int64_t{1} << 20;
constexpr int32_t kMaxSide = 40;
constexpr int32_t kQuality = 75;

}  // namespace

void JpegPicture(FuzzInput input) {
    const auto path = WriteWorkFile("picture.jpg", input);
    PictureSize size;
    try {
        JpegReader reader(path);
        size = {reader.Width(), reader.Height()};
        if (int64_t{size.Width} * size.Height <= kWholeDecodePixels) {
            const TBitmap32 bitmap = reader.Decode();
            Check(bitmap.Width() == size.Width && bitmap.Height() == size.Height,
                  "the decoded picture has another size than its header");
        }
    } catch (const Exception&) {
        return;  // no readable JPEG: reported to the user
    }
    std::optional<std::filesystem::path> scaled;
    try {
        scaled = ScalePicture(path, kMaxSide, kMaxSide, kQuality, WorkFolder());
    } catch (const Exception&) {
        return;  // a picture broken past its header
    }
    const auto expected = ScaledPictureSize(size, kMaxSide, kMaxSide);
    Check(scaled.has_value() == expected.has_value(), "scaling ran against the scaling decision");
    if (!scaled) return;
    const JpegReader result(*scaled);
    Check(PictureSize{result.Width(), result.Height()} == *expected, "the scaled picture has the wrong size");
}

}  // namespace sleevit::fuzz
