#pragma once
// The text encodings of ID3v2 frame bodies, shared by the frame classes, the version
// conversion and the quick reader.
#include <cstdint>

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

}  // namespace sleevit
