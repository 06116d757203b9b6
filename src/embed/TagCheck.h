#pragma once
// What keeps players from showing a file's cover, found by reading the file's tag and nothing
// else: the findings of one file, each a fixed key and a short English text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "embed/PlayerSafeFrames.h"
#include "imaging/PlayerSafePicture.h"
#include "platform/Streams.h"

namespace sleevit {

// In the order a file's findings are listed.
enum class FindingKind {
    NoFrontCover,        // no picture of type 3
    FrontNotFirst,       // another picture comes before the front cover
    SeveralFrontCovers,  // more than one picture of type 3
    OnlyType0,           // the one picture is of type 0, "Other"
    ProgressiveJpeg,     // a JPEG that is not baseline
    PngPicture,
    CmykJpeg,
    PictureTooLarge,    // longest side over MaxEdge, or more than MaxBytes bytes
    PictureTooSmall,    // longest side under kSmallestCoverEdge
    UnreadablePicture,  // neither a JPEG nor a PNG whose header can be read
    Utf16Description,
    TagOver3MiB,
    Id3v24,
    NoId3v2,
};

// "no-front-cover", "front-not-first", ...
std::string_view FindingKey(FindingKind kind);

// A picture with a shorter longest side looks blurred on any player.
constexpr int kSmallestCoverEdge = 300;

struct Finding {
    FindingKind Kind;
    std::string Detail;

    std::string_view Key() const { return FindingKey(Kind); }
    friend bool operator==(const Finding&, const Finding&) = default;
};

// The findings sorted by kind, in FindingKind order; the order among one kind's stays.
std::vector<Finding> InFindingOrder(std::vector<Finding> findings);

// The findings about one picture's content (none for a raw picture or a file icon).
std::vector<Finding> PictureFindings(const PictureFrame& picture, const PlayerSafeLimits& limits);

// The findings about a tag's picture frames and their order, unsorted.
std::vector<Finding> PictureFrameFindings(const std::vector<PictureFrame>& pictures,
                                          const PlayerSafeLimits& limits);

// Reads the file's ID3v2 tag (never more of the file) and lists its findings in FindingKind order.
// Raises the stream's errors when the file cannot be opened or its tag cannot be read.
std::vector<Finding> CheckFile(const std::string& fileName, const PlayerSafeLimits& limits);
// The same for a file already open, read from its start.
std::vector<Finding> CheckTag(TStream& file, const PlayerSafeLimits& limits);

}  // namespace sleevit
