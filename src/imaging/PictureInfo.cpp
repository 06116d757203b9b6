/*
 * Turns facts of kind Unreadable into an empty optional, so their Problem text is dropped.
 */
#include "imaging/PictureInfo.h"

namespace sleevit {

std::optional<PictureFacts> ReadPictureInfo(std::span<const uint8_t> bytes) {
    PictureFacts facts = InspectPicture(bytes);
    if (facts.Kind == PictureKind::Unreadable) return std::nullopt;
    return facts;
}

}  // namespace sleevit
