#pragma once
// Files and frames for the tag container's tests: v2.3 tags assembled from raw frames whose
// sizes are exactly known, and the paths the container works with.
#include <filesystem>
#include <memory>
#include <string>

#include "id3v2/FrameBytes.h"
#include "id3v2/ID3v2Class.h"
#include "id3v2/frames/UnknownTag.h"
#include "platform/Text.h"

namespace sleevit::test {

// The temporary file beside `file` that a full rewrite uses while no other save holds it.
inline std::filesystem::path TempFileOf(const std::filesystem::path& file) {
    return std::filesystem::path(file) += ".$$$";
}

// A frame of an id no typed class takes, `size` bytes in all (header included).
inline Bytes RawFrame(const std::string& id, size_t size, uint32_t seed = 7) {
    return FrameBytes(id, NoiseBytes(size - 10, seed));
}

inline Bytes V23Header(uint32_t size, uint8_t major = 3, uint8_t flags = 0) {
    return Concat({Text("ID3"),
                   {major, 0, flags, static_cast<uint8_t>((size >> 21) & 0x7F),
                    static_cast<uint8_t>((size >> 14) & 0x7F), static_cast<uint8_t>((size >> 7) & 0x7F),
                    static_cast<uint8_t>(size & 0x7F)}});
}

// A v2.3 tag of `size` bytes behind its header: the frames, then zero padding.
inline Bytes V23Tag(uint32_t size, std::initializer_list<Bytes> frames) {
    Bytes tag = Concat({V23Header(size)});
    for (const Bytes& frame : frames) tag.insert(tag.end(), frame.begin(), frame.end());
    tag.resize(10 + size, 0);
    return tag;
}

// What stands behind the tag in the test files: bytes that start like MPEG audio.
inline Bytes Audio(size_t size = 3000) {
    return Concat({{0xFF, 0xFB, 0x90, 0x64}, NoiseBytes(size - 4, 99)});
}

// A new raw frame for AddTag that writes exactly `frame`.
inline std::unique_ptr<TUnknownTag> NewFrame(const Bytes& frame) {
    TMemoryStream stream(frame);
    auto tag = std::make_unique<TUnknownTag>();
    tag->LoadFromStream(stream);
    return tag;
}

}  // namespace sleevit::test
