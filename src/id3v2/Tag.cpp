#include "id3v2/Tag.h"

#include <vector>

#include "id3v2/ID3v2Types.h"
#include "platform/UnicodeFileUtils.h"
#include "platform/Text.h"

namespace sleevit {

int64_t TTag::ReadHeader(TStream& stream) {
    uint8_t header[10];
    stream.ReadBuffer(header, sizeof header);
    std::copy(header, header + 4, FrameID.begin());
    Flags = {header[8], header[9]};
    LookupFrameNames();
    return (uint32_t{header[4]} << 24) | (uint32_t{header[5]} << 16) | (uint32_t{header[6]} << 8) | header[7];
}

int64_t TTag::WriteHeader(TStream& stream, uint32_t bodySize) {
    const uint8_t header[10] = {static_cast<uint8_t>(FrameID[0]), static_cast<uint8_t>(FrameID[1]),
                                static_cast<uint8_t>(FrameID[2]), static_cast<uint8_t>(FrameID[3]),
                                static_cast<uint8_t>(bodySize >> 24), static_cast<uint8_t>(bodySize >> 16),
                                static_cast<uint8_t>(bodySize >> 8), static_cast<uint8_t>(bodySize),
                                Flags[0], Flags[1]};
    return stream.Write(header, sizeof header);
}

void TTag::LookupFrameNames() {
    if (const TagListRecord* row = FindCatalogueRow(FrameID)) {
        ShortName = row->ShortName;
        LongName = row->LongName;
    }
}

void TTag::SetFrameID(std::string_view id) {
    FrameID = {};
    for (size_t i = 0; i < FrameID.size() && i < id.size(); ++i) FrameID[i] = id[i];
}

int64_t TTag::EncodedLength(const std::u16string& text, uint8_t encoding) {
    const auto length = static_cast<int64_t>(text.size());
    if (length == 0) return 0;
    if (encoding == encUTF16) return 2 * length + 2;
    if (encoding == encUTF16NoBOM) return 2 * length;
    return length;
}

int64_t TTag::ReadEncodedString(TStream& stream, int64_t limit, uint8_t encoding, std::u16string& text,
                                bool& bigEndian) {
    text.clear();
    bigEndian = false;
    if (limit <= 0) return 0;
    int64_t count = 0;
    if (BytesPerChar(encoding) == 2) {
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

void TTag::WriteEncodedString(TStream& stream, const std::u16string& text, uint8_t encoding, bool bigEndian) {
    if (text.empty()) return;
    std::vector<uint8_t> bytes;
    if (BytesPerChar(encoding) == 2) {
        const bool swap = encoding == encUTF16 && bigEndian;
        if (encoding == encUTF16) {
            bytes.push_back(swap ? 0xFE : 0xFF);
            bytes.push_back(swap ? 0xFF : 0xFE);
        }
        for (const char16_t unit : text) {
            const uint8_t low = static_cast<uint8_t>(unit), high = static_cast<uint8_t>(unit >> 8);
            bytes.push_back(swap ? high : low);
            bytes.push_back(swap ? low : high);
        }
    } else {
        const std::string latin1 = Utf16ToLatin1(text);
        bytes.assign(latin1.begin(), latin1.end());
    }
    stream.WriteBuffer(bytes);
}

void TTag::WriteTerminator(TStream& stream, uint8_t encoding) {
    const uint8_t zeros[2] = {0, 0};
    stream.WriteBuffer(zeros, BytesPerChar(encoding));
}

}  // namespace sleevit
