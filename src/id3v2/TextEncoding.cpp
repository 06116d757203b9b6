#include "id3v2/TextEncoding.h"

#include "platform/Text.h"
#include "platform/UnicodeFileUtils.h"

namespace sleevit {

int64_t ReadEncodedText(TStream& stream, int64_t limit, TextEncoding encoding, std::u16string& text,
                        bool& bigEndian) {
    text.clear();
    bigEndian = false;
    if (limit <= 0) return 0;
    int64_t count = 0;
    if (IsWide(encoding)) {
        const int64_t even = limit & ~int64_t{1};
        bool first = true;
        while (count < even) {
            uint8_t unit[2];
            if (stream.Read(unit, 2) < 2) break;
            count += 2;
            if (encoding == encUTF16 && first && unit[0] == 0xFF && unit[1] == 0xFE) {
                bigEndian = false;
            } else if (encoding == encUTF16 && first && unit[0] == 0xFE && unit[1] == 0xFF) {
                bigEndian = true;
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
