/*
 * Decides whether a tag keeps its pictures by comparing pixel counts of the pictures of one type
 * with the new one. An empty result means the new picture goes in; otherwise the text is the
 * message to show.
 */
#include "embed/ReplaceRules.h"

#include <algorithm>

#include "embed/PlayerSafeFrames.h"
#include "imaging/PlayerSafePicture.h"
#include "platform/Messages.h"

namespace sleevit {
namespace {

// Widened before multiplying, so that large dimensions cannot overflow an int.
int64_t PixelsOf(const PictureFacts& facts) {
    return facts.Kind == PictureKind::Unreadable ? 0 : int64_t{facts.Width} * facts.Height;
}

}  // namespace

std::optional<std::string> SkipReason(const TID3v2Class& tag, ReplaceRule rule, int pictureType,
                                      const EmbeddablePicture& picture) {
    if (rule == ReplaceRule::Always) return std::nullopt;
    const uint8_t type = Ttagimager::MapPictureType(pictureType);
    const std::string typeText = std::to_string(type);
    std::optional<PictureFacts> largest;
    for (const PictureFrame& frame : PictureFramesOf(tag.Frames)) {
        // A raw frame's type is unknown, so it never holds back the new picture.
        if (!frame.Picture || frame.Picture->PictureType != type) continue;
        if (rule == ReplaceRule::IfMissing) return Format(Msg::skip_has_picture, {typeText});
        const PictureFacts facts = InspectPicture(frame.Picture->Picture.Bytes());
        if (!largest || PixelsOf(facts) > PixelsOf(*largest)) largest = facts;
    }
    // Equal counts let the new picture in: 600 x 600 replaces 600 x 600, but not 601 x 600.
    if (!largest || PixelsOf(*largest) <= PixelsOf(InspectPicture(picture.Bytes))) return std::nullopt;
    return Format(Msg::skip_larger_picture,
                  {typeText, std::to_string(largest->Width), std::to_string(largest->Height)});
}

}  // namespace sleevit
