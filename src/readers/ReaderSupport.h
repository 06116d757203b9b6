#pragma once
// What the quick tag readers share: opening a file only to read it, bounded reads at an
// offset, the frame walker's peek into a stream, and the trimming of tag texts.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "id3v2/FrameWalker.h"
#include "id3v2/TextEncoding.h"
#include "platform/Streams.h"

namespace sleevit {

// The file at the 8-bit path, opened for reading without keeping others from reading or
// writing it; nullptr when it cannot be opened.
std::unique_ptr<TStream> OpenForReading(const std::string& fileName);

// Reads from `offset` on into `buffer` until it is full or the stream ends; returns the
// bytes read, none for an offset before the start of the stream.
size_t ReadUpTo(TStream& stream, int64_t offset, std::span<uint8_t> buffer);
// Fills all of `buffer` from `offset` on; false when the stream cannot give that much.
bool ReadAt(TStream& stream, int64_t offset, std::span<uint8_t> buffer);

// The frame walker's view of the stream's bytes from `begin` to `end`: it reads only the
// bytes it peeks at, so frame bodies it passes are never read.
FrameAreaPeek StreamPeek(TStream& stream, int64_t begin, int64_t end);

// Tag texts are padded with zero bytes or blanks: every character up to code 32 counts
// as padding.
std::string_view TrimPadding(std::string_view text);
std::string_view TrimTrailingPadding(std::string_view text);

// Text in one of the four ID3v2 encodings, as UTF-8 with its padding trimmed, for showing. UTF-16
// ends at its first zero unit, and a byte-order mark decides its byte order in encoding 2 too; in
// single-byte text a zero byte stays, with what follows it. A text cut short inside a character
// loses that character.
std::string DisplayText(TextEncoding encoding, std::span<const uint8_t> bytes);

// What follows a terminated description: two zero bytes at an even distance end a UTF-16 one,
// a zero byte any other. Without a terminator nothing is dropped.
std::span<const uint8_t> AfterDescription(TextEncoding encoding, std::span<const uint8_t> bytes);

}  // namespace sleevit
