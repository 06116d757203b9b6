#pragma once
// The text encodings of ID3v2 frame bodies and how a string is stored in each, shared by the
// frame classes, the version conversion and the quick reader.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Streams.h"

namespace sleevit {

// Numbered as their encoding byte; 4 stands for any byte above 3. The frame classes keep the
// bytes of 2 and 3 through a read and a write (units taken little-endian, one character per
// byte); the version conversion and the quick reader read them as the standard means them.
enum TextEncoding : uint8_t {
    encLatin1 = 0,
    encUTF16 = 1,    // with byte-order mark
    encUTF16BE = 2,  // without byte-order mark
    encUTF8 = 3,
    encOther = 4,
};

constexpr TextEncoding TextEncodingOf(uint8_t encodingByte) {
    return encodingByte <= 3 ? static_cast<TextEncoding>(encodingByte) : encOther;
}

constexpr bool IsWide(TextEncoding encoding) { return encoding == encUTF16 || encoding == encUTF16BE; }

// The bytes of one character unit, and of a terminator.
constexpr int UnitSize(TextEncoding encoding) { return IsWide(encoding) ? 2 : 1; }

// Whether the bytes of a UTF-16 string begin with a byte-order mark (FF FE or FE FF).
bool HasByteOrderMark(std::span<const uint8_t> bytes);

// Where the string at the start of `bytes` ends: the offset of its terminator, a zero byte or,
// in UTF-16, two at an even distance; nothing when it has none.
std::optional<size_t> FindTerminator(TextEncoding encoding, std::span<const uint8_t> bytes);

// The text of one string's bytes, terminator left out, as the standard means its encoding:
// Latin-1 (and encoding 4) byte n as U+00nn; UTF-16 in the byte order its byte-order mark
// gives, little-endian without one; UTF-16BE; UTF-8 with malformed bytes as U+FFFD. An odd
// last byte of UTF-16 is no unit and is left out.
std::u16string DecodeText(TextEncoding encoding, std::span<const uint8_t> bytes);

// Reads one string of at most `limit` bytes at the stream's position, stopping early at its
// terminator or the stream's end; returns the bytes consumed, terminator and byte-order mark
// included. Single-byte text maps byte n to U+00nn; wide units are taken little-endian, and a
// byte-order mark in front of an encoding-1 string decides their order instead.
int64_t ReadEncodedText(TStream& stream, int64_t limit, TextEncoding encoding, std::u16string& text,
                        bool& bigEndian);

// The bytes of `text` as a frame stores it, without terminator; nothing for an empty text.
std::vector<uint8_t> EncodeText(std::u16string_view text, TextEncoding encoding, bool bigEndian);

}  // namespace sleevit
