#include "id3v2/frames/WXXXTag.h"

#include "platform/Text.h"

namespace sleevit {
namespace {

// The encoding byte; a frame without it is carried as read.
constexpr int64_t kFixedFieldBytes = 1;

}  // namespace

TWXXXTag::TWXXXTag() {
    SetFrameID("WXXX");
    LookupFrameNames();
}

bool TWXXXTag::LoadFromStream(TStream& stream) {
    auto body = ReadBodyOrCarryShort(stream, kFixedFieldBytes);
    if (!body) return true;
    Encoding = EncodingFromByte(body->Byte());
    Description = body->String(EncodingUsed()).Text;
    // The URL is single-byte text and read last, so the frame is written back with
    // little-endian units whatever order its description had.
    const BodyString url = body->String(encLatin1);
    URL = Utf16ToUtf8(url.Text);
    BigEndian = false;
    TrailingBytes = body->TrailingBytes(url, encLatin1);
    return true;
}

void TWXXXTag::WriteFields(FrameBodyWriter& body) const {
    body.Byte(EncodingToByte(EncodingUsed()));
    body.String(Description, EncodingUsed(), BigEndian);
    body.Terminator(EncodingUsed());
    body.Latin1(URL);
    body.Bytes(TrailingBytes);
}

FrameSummary TWXXXTag::Summary() const {
    FrameSummary summary{
        "TWXXXTag", {{"encoding", int64_t{Encoding}}, {"description", ShownText(Description)}, {"url", URL}}};
    if (!TrailingBytes.empty()) summary.Fields.push_back({"trailing_bytes", HexDigits(TrailingBytes)});
    return summary;
}

}  // namespace sleevit
