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

}  // namespace

// Decodes the picture as the preview does and samples it down as the scaling does, in memory:
// encoding the scaled picture and writing it reads nothing from outside.
void JpegPicture(FuzzInput input) {
    const auto path = WriteWorkFile("picture.jpg", input);
    try {
        JpegReader reader(path);
        const PictureSize size{reader.Width(), reader.Height()};
        if (int64_t{size.Width} * size.Height <= kWholeDecodePixels) {
            const TBitmap32 bitmap = reader.Decode();
            Check(bitmap.Width() == size.Width && bitmap.Height() == size.Height,
                  "the decoded picture has another size than its header");
        }
        const auto target = ScaledPictureSize(size, kMaxSide, kMaxSide);
        if (!target) return;
        const TBitmap32 scaled = JpegReader(path).DecodeNearest(target->Width, target->Height);
        Check(scaled.Width() == target->Width && scaled.Height() == target->Height,
              "the scaled picture has the wrong size");
    } catch (const Exception&) {
        // no readable JPEG, or one broken past its header: reported to the user
    }
}

}  // namespace sleevit::fuzz
