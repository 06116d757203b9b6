#pragma once
// Versions are converted here and nowhere else. Any tag we can read (ID3v2.2, 2.3, 2.4)
// becomes a list of plain ID3v2.3 frames, each a 10-byte v2.3 frame header and its body,
// which the frame classes then read; the tag we write is always a plain ID3v2.3 tag.
// Undone on the way in: whole-tag and per-frame unsynchronisation, extended headers, the
// v2.4 footer, v2.4 syncsafe (or, from buggy writers, plain) frame sizes, v2.4 frame flags
// and data-length indicators, v2.2 three-letter ids (also under a v2.3 or v2.4 header, or
// padded with a zero byte) and the v2.2 picture format. What v2.3 readers need besides is
// settled by the output policy (V23Output.h), which runs on every tag read.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "id3v2/ConvertedFrame.h"
#include "id3v2/FrameWalker.h"

namespace sleevit {

// "ID3", version 3.0, no flags, then `size` as a syncsafe integer.
std::array<uint8_t, kTagHeaderSize> V23TagHeader(uint32_t size);

struct ConvertedTag {
    std::vector<ConvertedFrame> Frames;
    // Why the tag cannot be written back faithfully; empty when it can.
    std::string Refusal;
};

// How a conversion leaves the frames' texts: as a save writes them (for v2.3 readers, see
// V23Output.h), or in the encodings the tag stores them in, for a look at what the file holds.
enum class FrameTexts { ForV23Readers, AsStored };

// Converts the tag of `header`. `body` holds the bytes behind the header, header.Size of
// them or fewer when the file ends first; `fileBytesBehindHeader` counts every byte the
// file holds behind the header. Every frame the walk meets is kept or the tag is refused:
// a frame v2.3 cannot hold faithfully, a frame running past the end of the tag, or sound
// frames behind a damaged stretch refuse it; bytes behind the last frame that start no
// frames are padding. A frame or extended header whose declared size runs past what the
// file holds raises EReadError, its cause that the file ends inside its tag.
ConvertedTag ConvertToV23(const TagHeader& header, std::span<const uint8_t> body,
                          uint64_t fileBytesBehindHeader, FrameTexts texts = FrameTexts::ForV23Readers);

}  // namespace sleevit
