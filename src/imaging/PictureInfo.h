#pragma once
// The header of a picture as library work needs it: the facts of a JPEG or PNG picture, or
// nothing for a picture that is neither or whose header is cut short or damaged.
#include <cstdint>
#include <optional>
#include <span>

#include "imaging/PlayerSafePicture.h"

namespace sleevit {

std::optional<PictureFacts> ReadPictureInfo(std::span<const uint8_t> bytes);

}  // namespace sleevit
