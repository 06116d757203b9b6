#pragma once
// What a frame holds, as its own class describes it for people. The command line's show (and
// the window) list frames through this, so a new frame kind is described where it is defined.
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace sleevit {

// Content a frame carries as it stands (a picture, private data, a raw body), described by its
// size and a digest rather than byte by byte. The bytes belong to the frame: valid while it
// lives and is not changed.
struct FramePayload {
    std::span<const uint8_t> Bytes;
};

// Text in UTF-8 as a person reads it, a number, a yes or no, or carried content.
using FrameFieldValue = std::variant<std::string, int64_t, bool, FramePayload>;

struct FrameField {
    std::string Name;  // lower case, words joined by "_": "picture_type"
    FrameFieldValue Value;
};

struct FrameSummary {
    std::string Kind;  // the frame class: "TAPICTag"
    // In the order of the frame's body; a frame carries at most one payload.
    std::vector<FrameField> Fields;
};

}  // namespace sleevit
