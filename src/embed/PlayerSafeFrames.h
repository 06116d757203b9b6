#pragma once
// Picture frames in the form every player reads: the front cover first among the pictures, an
// empty description in ISO-8859-1, and a whole tag small enough for players that skip large ones.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "id3v2/ID3v2Class.h"
#include "id3v2/frames/APICTag.h"

namespace sleevit {

// Android skips a whole tag larger than this (title and artist become "Unknown").
constexpr uint64_t kPlayerTagLimit = uint64_t{3} << 20;

// The ID3v2.3 name of a picture type: "Other", "Cover (front)", ...; types above 20 are "Other".
std::string_view PictureTypeName(uint8_t type);

// Types 1 and 2 are file icons, which the standard wants small (type 1: 32 x 32 PNG); the cover
// rules leave them alone.
constexpr bool IsFileIcon(uint8_t type) { return type == 1 || type == 2; }

// A picture frame of a tag: one the tag library reads as such, or one it can only carry raw
// (compressed or encrypted), whose type and bytes are unknown.
struct PictureFrame {
    TTag* Frame = nullptr;
    TAPICTag* Picture = nullptr;  // nullptr for a raw one
    // Counted from 1 among the picture frames, in tag order.
    int Number = 0;
};

// The picture frames not marked deleted, in tag order.
std::vector<PictureFrame> PictureFramesOf(const std::vector<std::unique_ptr<TTag>>& frames);

// "picture 2, Cover (back)": which picture a finding or a change is about.
std::string PictureLabel(const PictureFrame& picture);

// Moves the first front cover in front of every other picture frame: it takes the first picture's
// place, and the pictures before it each move to the next picture's place, so they keep their
// order and every frame that is no picture keeps its place. True when it moved.
bool PutFrontCoverFirst(TID3v2Class& tag);

// Moves the frame at `index` in front of the first picture frame before it; the frames between
// move back by one place.
void MoveBeforePictures(TID3v2Class& tag, size_t index);

// The bytes the tag takes in the file when written now, header included, without padding.
uint64_t WrittenTagSize(const TID3v2Class& tag);

}  // namespace sleevit
