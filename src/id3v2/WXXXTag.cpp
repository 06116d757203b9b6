#include "id3v2/WXXXTag.h"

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

int64_t TWXXXTag::BodySize() const {
    return 1 + FrameStringLength(Description, Encoding) + BytesPerChar(Encoding) +
           static_cast<int64_t>(Utf8ToLatin1(URL).size() + TrailingBytes.size());
}

int64_t TWXXXTag::GetSize() const { return CarriesShortBody() ? ShortBodyFrameSize() : BodySize() + 10; }

bool TWXXXTag::LoadFromStream(TStream& stream) {
    auto body = ReadBodyOrCarryShort(stream, kFixedFieldBytes);
    if (!body) return true;
    Encoding = EncodingFromByte(body->Byte());
    Description = body->String(Encoding).Text;
    // The URL is single-byte text and read last, so the frame is written back with
    // little-endian units whatever order its description had.
    const TBodyString url = body->String(encLatin1);
    URL = Utf16ToUtf8(url.Text);
    BigEndian = false;
    TrailingBytes = body->TrailingBytes(url, encLatin1);
    return true;
}

bool TWXXXTag::SaveToStream(TStream& stream) {
    Modified = false;
    if (CarriesShortBody()) return SaveShortBody(stream);
    WriteFrameHeader(*this, stream, BodySize());
    const uint8_t encodingByte = EncodingToByte(Encoding);
    stream.WriteBuffer(&encodingByte, 1);
    WriteFrameString(stream, Description, Encoding, BigEndian);
    WriteTerminator(stream, Encoding);
    const std::string url = Utf8ToLatin1(URL);
    stream.WriteBuffer(url.data(), static_cast<int64_t>(url.size()));
    stream.WriteBuffer(TrailingBytes);
    return true;
}

}  // namespace sleevit
