/*
 * Finds the picture frames of a tag, names them for messages, reorders them and adds up the tag's
 * size. Reordering moves the owning pointers inside tag.Frames, so the frames themselves stay
 * where they are in memory. A PictureFrame only borrows its frame, and its number goes stale once
 * the list is reordered.
 */
#include "embed/PlayerSafeFrames.h"

#include <algorithm>
#include <array>

#include "id3v2/FrameWalker.h"
#include "id3v2/ID3v1Tag.h"
#include "platform/Messages.h"

namespace sleevit {
namespace {

// The index is the picture type. A missing entry would still compile and leave an empty name at
// the end.
constexpr std::array<std::string_view, kMaxPictureType + 1> kPictureTypeNames = {
    "Other",
    "32x32 pixels file icon",
    "Other file icon",
    "Cover (front)",
    "Cover (back)",
    "Leaflet page",
    "Media (e.g. label side of CD)",
    "Lead artist/lead performer/soloist",
    "Artist/performer",
    "Conductor",
    "Band/Orchestra",
    "Composer",
    "Lyricist/text writer",
    "Recording Location",
    "During recording",
    "During performance",
    "Movie/video screen capture",
    "A bright coloured fish",
    "Illustration",
    "Band/artist logotype",
    "Publisher/Studio logotype",
};

bool IsPictureFrame(const TTag& frame) { return !frame.Deleted && frame.FrameIDString() == "APIC"; }

// A raw APIC frame fails the cast: it counts as a picture but never as a front cover.
bool IsFrontCover(const TTag& frame) {
    const auto* picture = dynamic_cast<const TAPICTag*>(&frame);
    return picture && !frame.Deleted && picture->PictureType == kFrontCoverType;
}

}  // namespace

std::string_view PictureTypeName(uint8_t type) { return kPictureTypeNames[MapPictureTypeValue(type)]; }

std::vector<PictureFrame> PictureFramesOf(const std::vector<std::unique_ptr<TTag>>& frames) {
    std::vector<PictureFrame> pictures;
    for (const auto& frame : frames)
        if (IsPictureFrame(*frame))
            pictures.push_back(
                {frame.get(), dynamic_cast<TAPICTag*>(frame.get()), static_cast<int>(pictures.size()) + 1});
    return pictures;
}

std::string PictureLabel(const PictureFrame& picture) {
    std::string label = Format(Msg::label_picture, {std::to_string(picture.Number)});
    if (picture.Picture) label += ", " + std::string(PictureTypeName(picture.Picture->PictureType));
    return label;
}

bool PutFrontCoverFirst(TID3v2Class& tag) {
    // The places the pictures take in the frame list, up to the first front cover. The pictures move
    // along these places only, so every other frame keeps its own place.
    std::vector<size_t> places;
    for (size_t i = 0; i < tag.Frames.size(); ++i) {
        if (!IsPictureFrame(*tag.Frames[i])) continue;
        places.push_back(i);
        // Stopping here leaves the front cover in places.back(); if there is none, that is the
        // last picture.
        if (IsFrontCover(*tag.Frames[i])) break;
    }
    // Fewer than two places means no picture, a lone one, or a front cover that is already first.
    if (places.size() < 2 || !IsFrontCover(*tag.Frames[places.back()])) return false;
    std::unique_ptr<TTag> front = std::move(tag.Frames[places.back()]);
    // Runs from the back so that each slot is emptied before it is filled. With places {1, 3, 4}
    // the frame at 3 goes to 4, the one at 1 goes to 3, and the cover lands at 1.
    for (size_t i = places.size() - 1; i > 0; --i)
        tag.Frames[places[i]] = std::move(tag.Frames[places[i - 1]]);
    tag.Frames[places.front()] = std::move(front);
    return true;
}

// The index must name an existing frame. With no picture before it, first equals at and the
// rotation changes nothing.
void MoveBeforePictures(TID3v2Class& tag, size_t index) {
    auto& frames = tag.Frames;
    const auto at = frames.begin() + static_cast<std::ptrdiff_t>(index);
    const auto first = std::find_if(frames.begin(), at, [](const auto& f) { return IsPictureFrame(*f); });
    std::rotate(first, at, at + 1);
}

uint64_t WrittenTagSize(const TID3v2Class& tag) {
    uint64_t size = kTagHeaderSize;
    for (const auto& frame : tag.Frames)
        if (!frame->Deleted && !dynamic_cast<const TID3v1Tag*>(frame.get()))
            size += static_cast<uint64_t>(frame->GetSize());
    return size;
}

}  // namespace sleevit
