#pragma once
// When a file keeps the picture it has instead of taking the new one.
#include <optional>
#include <string>

#include "embed/TagImager.h"

namespace sleevit {

enum class ReplaceRule {
    Always,        // the new picture replaces the pictures of its type
    IfMissing,     // only into files without a picture of its type
    NeverSmaller,  // not over a picture of its type with more pixels than the new one
};

// Why the tag keeps its pictures of the (mapped) type under the rule, or nothing when the new
// picture goes in. A picture whose size cannot be read counts as no larger than any.
std::optional<std::string> SkipReason(const TID3v2Class& tag, ReplaceRule rule, int pictureType,
                                      const EmbeddablePicture& picture);

}  // namespace sleevit
