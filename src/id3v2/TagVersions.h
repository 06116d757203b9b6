#pragma once
// Versions are converted here and nowhere else. Any tag we can read (ID3v2.2, 2.3, 2.4)
// becomes a list of plain ID3v2.3 frames, each a 10-byte v2.3 frame header and its body,
// which the frame classes then read; the tag we write is always a plain ID3v2.3 tag.
// Undone on the way in: whole-tag and per-frame unsynchronisation, extended headers, the
// v2.4 footer, v2.4 syncsafe (or, from buggy writers, plain) frame sizes, v2.4 frame flags
// and data-length indicators, v2.2 three-letter ids and the v2.2 picture format.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sleevit {

constexpr size_t kTagHeaderSize = 10;
// The size field holds 28 bits; a tag of this size or more cannot be written.
constexpr uint64_t kTagSizeLimit = uint64_t{1} << 28;

struct TTagHeader {
    uint8_t Major = 0;
    uint8_t Revision = 0;
    uint8_t Flags = 0;
    // The size field: the bytes behind the header up to the end of the frames and padding.
    uint32_t Size = 0;

    bool HasFooter() const;
    // The bytes the tag occupies behind its header; a v2.4 footer belongs to the tag.
    uint64_t Extent() const;
};

// The header when `bytes` begin with "ID3" and hold the whole 10-byte header.
std::optional<TTagHeader> ParseTagHeader(std::span<const uint8_t> bytes);

// "ID3", version 3.0, no flags, then `size` as a syncsafe integer.
std::array<uint8_t, kTagHeaderSize> V23TagHeader(uint32_t size);

// One frame in ID3v2.3 form.
struct TV23Frame {
    std::vector<uint8_t> Bytes;  // the 10-byte v2.3 frame header, then the body
    // Compressed, encrypted or grouped: the body is not the frame kind's plain layout, so
    // only the raw frame class may carry it.
    bool Opaque = false;
};

struct TV23Tag {
    std::vector<TV23Frame> Frames;
    // Why the tag cannot be written back faithfully; empty when it can.
    std::string Refusal;
};

// Converts the tag of `header`. `body` holds the bytes behind the header, header.Size of
// them or fewer when the file ends first; `fileBytesBehindHeader` counts every byte the
// file holds behind the header. The frame walk stops at padding, at an invalid frame id
// and where no whole frame header is left in the tag. A frame or extended header whose
// declared size runs past what the file holds raises EReadError.
TV23Tag ConvertToV23(const TTagHeader& header, std::span<const uint8_t> body, uint64_t fileBytesBehindHeader);

}  // namespace sleevit
