/*
 * Handles a body of one encoding byte and a first string, keeping what lies behind that string as
 * raw bytes. Loading sets Text, BigEndian and TrailingBytes together, and WriteFields needs all
 * three to rebuild the body.
 */
#include "id3v2/frames/TxxxTag.h"

#include "platform/Text.h"

namespace sleevit {
namespace {

// The encoding byte; a frame without it is carried as read.
constexpr int64_t kFixedFieldBytes = 1;

}  // namespace

TTxxxTag::TTxxxTag() { SetFrameID("Txxx"); }

bool TTxxxTag::LoadFromStream(TStream& stream) {
    auto body = ReadBodyOrCarryShort(stream, kFixedFieldBytes);
    // An empty body lacks even the encoding byte, so the fields keep their earlier values.
    if (!body) return true;
    Encoding = EncodingFromByte(body->Byte());
    BodyString text = body->String(EncodingUsed());
    Text = std::move(text.Text);
    BigEndian = text.BigEndian;
    TrailingBytes = body->TrailingBytes(text, EncodingUsed());
    return true;
}

void TTxxxTag::WriteFields(FrameBodyWriter& body) const {
    body.Byte(EncodingToByte(EncodingUsed()));
    body.String(Text, EncodingUsed(), BigEndian);
    // These bytes bring their own terminator: "A", 0, "B" is written as Text "A", then 0, "B".
    body.Bytes(TrailingBytes);
}

FrameSummary TTxxxTag::Summary() const {
    FrameSummary summary{"TTxxxTag", {{"encoding", int64_t{Encoding}}, {"text", ShownText(Text)}}};
    if (!TrailingBytes.empty()) summary.Fields.push_back({"trailing_bytes", HexDigits(TrailingBytes)});
    return summary;
}

}  // namespace sleevit
