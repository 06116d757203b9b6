/*
 * Reads, measures and writes a frame made of an encoding byte, one string and whatever bytes
 * follow it, which are kept. Loading, sizing and saving each handle a body too short for the
 * encoding byte apart from the rest.
 */
#include "id3v2/TxxxTag.h"

namespace sleevit {
namespace {

// The encoding byte; a frame without it is carried as read.
constexpr int64_t kFixedFieldBytes = 1;

}  // namespace

TTxxxTag::TTxxxTag() { SetFrameID("Txxx"); }

// Goes into the frame header before the body is written, so it must count exactly what
// SaveToStream writes after it.
int64_t TTxxxTag::BodySize() const {
    return 1 + FrameStringLength(Text, Encoding) + static_cast<int64_t>(TrailingBytes.size());
}

int64_t TTxxxTag::GetSize() const { return CarriesShortBody() ? ShortBodyFrameSize() : BodySize() + 10; }

bool TTxxxTag::LoadFromStream(TStream& stream) {
    auto body = ReadBodyOrCarryShort(stream, kFixedFieldBytes);
    // A short body still counts as loaded; Encoding, Text and TrailingBytes are left untouched.
    if (!body) return true;
    Encoding = EncodingFromByte(body->Byte());
    TBodyString text = body->String(Encoding);
    Text = std::move(text.Text);
    BigEndian = text.BigEndian;
    TrailingBytes = body->TrailingBytes(text, Encoding);
    return true;
}

bool TTxxxTag::SaveToStream(TStream& stream) {
    Modified = false;
    if (CarriesShortBody()) return SaveShortBody(stream);
    WriteFrameHeader(*this, stream, BodySize());
    const uint8_t encodingByte = EncodingToByte(Encoding);
    stream.WriteBuffer(&encodingByte, 1);
    WriteFrameString(stream, Text, Encoding, BigEndian);
    stream.WriteBuffer(TrailingBytes);
    return true;
}

}  // namespace sleevit
