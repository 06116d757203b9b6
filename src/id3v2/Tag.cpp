/*
 * Moves frames between memory and a stream: a 10-byte header of id, body size and flags, then the
 * body a subclass supplies through WriteBody. Saving runs WriteBody twice, first to count and then
 * to write, because the header with the size precedes the body. GetSize relies on the same count.
 */
#include "id3v2/Tag.h"

#include <vector>

#include "id3v2/FrameBody.h"
#include "id3v2/FrameCatalogue.h"
#include "platform/Exceptions.h"

namespace sleevit {
namespace {

constexpr int64_t kFrameHeaderSize = 10;

}  // namespace

int64_t TTag::ReadHeader(TStream& stream) {
    uint8_t header[kFrameHeaderSize];
    stream.ReadBuffer(header, sizeof header);
    std::copy(header, header + 4, FrameID.begin());
    Flags = {header[8], header[9]};
    // Searches by the FrameID just read, so it has to follow the copy.
    LookupFrameNames();
    // Plain big-endian, not syncsafe: 00 00 01 02 means 258 body bytes.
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
    // An id without a catalogue row leaves both names unchanged.
    if (const TagListRecord* row = FindCatalogueRow(FrameID)) {
        ShortName = row->ShortName;
        LongName = row->LongName;
    }
}

void TTag::SetFrameID(std::string_view id) {
    // Clearing first pads a short id with zero bytes; characters past the fourth are ignored.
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
    // The header's size field has 32 bits; checking here refuses a larger body before anything is
    // written.
    if (counter.Size() > UINT32_MAX) throw EWriteError();
    if (WriteHeader(stream, static_cast<uint32_t>(counter.Size())) != kFrameHeaderSize) throw EWriteError();
    FrameBodyWriter body(stream);
    WriteBody(body);
    // Reached only when no write threw, so a failed save leaves Modified as it was.
    Modified = false;
    return true;
}

int64_t TTag::EncodedLength(const std::u16string& text, TextEncoding encoding) {
    return static_cast<int64_t>(EncodeText(text, encoding, false).size());
}

int64_t TTag::ReadEncodedString(TStream& stream, int64_t limit, TextEncoding encoding, std::u16string& text,
                                bool& bigEndian) {
    return ReadEncodedText(stream, limit, encoding, text, bigEndian);
}

void TTag::WriteEncodedString(TStream& stream, const std::u16string& text, TextEncoding encoding,
                              bool bigEndian) {
    stream.WriteBuffer(EncodeText(text, encoding, bigEndian));
}

void TTag::WriteTerminator(TStream& stream, TextEncoding encoding) {
    const uint8_t zeros[2] = {0, 0};
    // One code unit of zeros; the two-byte array covers UTF-16.
    stream.WriteBuffer(zeros, BytesPerChar(encoding));
}

}  // namespace sleevit
