/*
 * Converts strings of frame bodies between stored bytes and UTF-16, in two separate ways.
 * FindTerminator and DecodeText work on bytes in memory and read each encoding as the standard
 * means it. ReadEncodedText and EncodeText form a pair for a read and a later write: the byte
 * order the first reports must be handed to the second, or the text comes back with its bytes
 * swapped.
 */
#include "id3v2/TextEncoding.h"

#include "platform/ByteReader.h"
#include "platform/Text.h"
#include "platform/UnicodeFileUtils.h"

namespace sleevit {

bool HasByteOrderMark(std::span<const uint8_t> bytes) {
    return bytes.size() >= 2 &&
           ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF));
}

std::optional<size_t> FindTerminator(TextEncoding encoding, std::span<const uint8_t> bytes) {
    const size_t unit = UnitSize(encoding);
    // Steps by whole units, so zeros of two neighbouring characters don't count as an end: in
    // UTF-16, 41 00 00 01 00 00 ends at offset 4, not 1.
    for (size_t i = 0; i + unit <= bytes.size(); i += unit)
        if (bytes[i] == 0 && (unit == 1 || bytes[i + 1] == 0)) return i;
    return std::nullopt;
}

std::u16string DecodeText(TextEncoding encoding, std::span<const uint8_t> bytes) {
    if (encoding == encUTF8) return Utf8ToUtf16(AsChars(bytes));
    if (!IsWide(encoding)) return Latin1ToUtf16(AsChars(bytes));
    bool bigEndian = encoding == encUTF16BE;
    if (encoding == encUTF16 && HasByteOrderMark(bytes)) {
        bigEndian = bytes[0] == 0xFE;
        // The mark is dropped here so that it doesn't become a character of the text.
        bytes = bytes.subspan(2);
    }
    std::u16string text;
    text.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(bigEndian ? (bytes[i] << 8) | bytes[i + 1]
                                                       : (bytes[i + 1] << 8) | bytes[i]));
    return text;
}

int64_t ReadEncodedText(TStream& stream, int64_t limit, TextEncoding encoding, std::u16string& text,
                        bool& bigEndian) {
    text.clear();
    bigEndian = false;
    if (limit <= 0) return 0;
    int64_t count = 0;
    if (IsWide(encoding)) {
        // An odd limit is rounded down, 7 to 6, so the last byte stays unread and uncounted.
        const int64_t even = limit & ~int64_t{1};
        bool first = true;
        while (count < even) {
            uint8_t unit[2];
            if (stream.Read(unit, 2) < 2) break;
            count += 2;
            // Only the first unit can be a mark. For FE FF 00 41, the mark sets bigEndian, then 00
            // 41 is read as 0x4100 and swapped to U+0041.
            if (encoding == encUTF16 && first && HasByteOrderMark(unit)) {
                bigEndian = unit[0] == 0xFE;
            } else {
                const auto value = static_cast<char16_t>(unit[0] | (unit[1] << 8));
                if (value == 0) break;
                text.push_back(bigEndian ? static_cast<char16_t>(SwapBytes16(value)) : value);
            }
            first = false;
        }
        return count;
    }
    while (count < limit) {
        uint8_t byte;
        if (stream.Read(&byte, 1) < 1) break;
        ++count;
        if (byte == 0) break;
        text.push_back(byte);
    }
    return count;
}

std::vector<uint8_t> EncodeText(std::u16string_view text, TextEncoding encoding, bool bigEndian) {
    std::vector<uint8_t> bytes;
    if (text.empty()) return bytes;
    if (!IsWide(encoding)) {
        const std::string latin1 = Utf16ToLatin1(text);
        return {latin1.begin(), latin1.end()};
    }
    // Encoding 2 ignores bigEndian and goes out low byte first, mirroring ReadEncodedText.
    const bool swap = encoding == encUTF16 && bigEndian;
    bytes.reserve(2 * text.size() + 2);
    if (encoding == encUTF16) {
        bytes.push_back(swap ? 0xFE : 0xFF);
        bytes.push_back(swap ? 0xFF : 0xFE);
    }
    for (const char16_t unit : text) {
        const auto low = static_cast<uint8_t>(unit), high = static_cast<uint8_t>(unit >> 8);
        bytes.push_back(swap ? high : low);
        bytes.push_back(swap ? low : high);
    }
    return bytes;
}

}  // namespace sleevit
