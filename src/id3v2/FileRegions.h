#pragma once
// What a save changes in a file: the bytes in front of the audio (the ID3v2 tag) and the ID3v1
// record behind it. The audio between them is never touched:
//
//   before:  old head (OldHeadSize bytes) | audio | old tail (OldTailSize bytes)
//   after:   NewHead                      | audio | NewTail
//
// The tag library's saves, undoing a save and mending a torn one all write a file this way.
#include <cstdint>
#include <vector>

namespace sleevit {

struct FileRegions {
    int64_t OldSize = 0;
    int64_t OldHeadSize = 0;
    int64_t OldTailSize = 0;
    std::vector<uint8_t> NewHead;
    std::vector<uint8_t> NewTail;

    int64_t AudioSize() const { return OldSize - OldHeadSize - OldTailSize; }
    int64_t NewHeadSize() const { return static_cast<int64_t>(NewHead.size()); }
    int64_t NewTailSize() const { return static_cast<int64_t>(NewTail.size()); }
    int64_t NewSize() const { return NewHeadSize() + AudioSize() + NewTailSize(); }
};

}  // namespace sleevit
