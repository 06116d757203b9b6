#include "id3v2/Tag.h"

#include <vector>

#include "id3v2/FrameBody.h"
#include "id3v2/ID3v2Types.h"
#include "platform/Exceptions.h"
#include "platform/Text.h"
#include "platform/UnicodeFileUtils.h"

namespace sleevit {
namespace {

constexpr int64_t kFrameHeaderSize = 10;

}  // namespace

int64_t TTag::ReadHeader(TStream& stream) {
    uint8_t header[kFrameHeaderSize];
    stream.ReadBuffer(header, sizeof header);
    std::copy(header, header + 4, FrameID.begin());
    Flags = {header[8], header[9]};
    LookupFrameNames();
    return (uint32_t{header[4]} << 24) | (uint32_t{header[5]} << 16) | (uint32_t{header[6]} << 8) | header[7];
}

int64_t TTag::WriteHeader(TStream& stream, uint32_t bodySize) {
    const uint8_t header[] = {static_cast<uint8_t>(FrameID[0]),
                              static_cast<uint8_t>(FrameID[1]),
                              static_cast<uint8_t>(FrameID[2]),
                              static_cast<uint8_t>(FrameID[3]),
                              static_cast<uint8_t>(bodySize >> 24),
                              static_cast<uint8_t>(bodySize >> 16),
                              static_cast<uint8_t>(bodySize >> 8),
                              static_cast<uint8_t>(bodySize),
                              Flags[0],
                              Flags[1]};
    static_assert(sizeof header == kFrameHeaderSize);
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

int64_t TTag::GetSize() const {
    FrameBodyWriter counter;
    WriteBody(counter);
    return kFrameHeaderSize + counter.Size();
}

bool TTag::SaveToStream(TStream& stream) {
    FrameBodyWriter counter;
    WriteBody(counter);
    if (counter.Size() > UINT32_MAX) throw EWriteError();
    if (WriteHeader(stream, static_cast<uint32_t>(counter.Size())) != kFrameHeaderSize) throw EWriteError();
    FrameBodyWriter body(stream);
    WriteBody(body);
    Modified = false;
    return true;
}

int64_t TTag::EncodedLength(const std::u16string& text, TextEncoding encoding) {
    return static_cast<int64_t>(EncodeText(text, encoding, false).size());
}

int64_t TTag::ReadEncodedString(TStream& stream, int64_t limit, TextEncoding encoding, std::u16string& text,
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

void TTag::WriteEncodedString(TStream& stream, const std::u16string& text, TextEncoding encoding,
                              bool bigEndian) {
    stream.WriteBuffer(EncodeText(text, encoding, bigEndian));
}

void TTag::WriteTerminator(TStream& stream, TextEncoding encoding) {
    const uint8_t zeros[2] = {0, 0};
    stream.WriteBuffer(zeros, BytesPerChar(encoding));
}

std::vector<uint8_t> EncodeText(std::u16string_view text, TextEncoding encoding, bool bigEndian) {
    std::vector<uint8_t> bytes;
    if (text.empty()) return bytes;
    if (TTag::BytesPerChar(encoding) == 1) {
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
