/*
 * Holds a comment frame and moves it between its fields and a stream. Loading fills the fields in
 * body order, or leaves a body under four bytes with the base class, and sizing and saving then
 * follow CarriesShortBody. BodySize and SaveToStream have to cover the same parts, because the
 * counted size goes out in the header before the body.
 */
#include "id3v2/COMMTag.h"

#include <algorithm>

#include "platform/Text.h"

namespace sleevit {
namespace {

// Encoding byte and the three language bytes; a shorter body is carried as read.
constexpr int64_t kFixedFieldBytes = 4;

}  // namespace

TCOMMTag::TCOMMTag() {
    SetFrameID("COMM");
    LookupFrameNames();
    SetLanguage(std::string_view("\0\0\0", 3));
    // SetLanguage has just marked the frame as modified, so the flag is cleared last.
    Modified = false;
}

void TCOMMTag::SetLanguage(std::string_view value) {
    const std::string bytes = Utf8ToLatin1(value);
    // Zeroing first keeps a shorter value from leaving old bytes behind: "en" gives 65 6E 00.
    // Bytes past the third are cut.
    Language.fill(0);
    std::copy_n(bytes.begin(), std::min(bytes.size(), Language.size()), Language.begin());
    Modified = true;
}

int64_t TCOMMTag::BodySize() const {
    return 1 + static_cast<int64_t>(Language.size()) + FrameStringLength(Description, Encoding) +
           BytesPerChar(Encoding) + FrameStringLength(Text, Encoding) +
           static_cast<int64_t>(TrailingBytes.size());
}

int64_t TCOMMTag::GetSize() const { return CarriesShortBody() ? ShortBodyFrameSize() : BodySize() + 10; }

bool TCOMMTag::LoadFromStream(TStream& stream) {
    auto body = ReadBodyOrCarryShort(stream, kFixedFieldBytes);
    if (!body) return true;
    Encoding = EncodingFromByte(body->Byte());
    const std::vector<uint8_t> language = body->Bytes(static_cast<int64_t>(Language.size()));
    std::copy(language.begin(), language.end(), Language.begin());
    Description = body->String(Encoding).Text;
    TBodyString text = body->String(Encoding);
    Text = std::move(text.Text);
    BigEndian = text.BigEndian;
    // If bytes follow the text's terminator, that terminator is kept with them here, so the save
    // writes none of its own after the text.
    TrailingBytes = body->TrailingBytes(text, Encoding);
    return true;
}

bool TCOMMTag::SaveToStream(TStream& stream) {
    Modified = false;
    if (CarriesShortBody()) return SaveShortBody(stream);
    WriteFrameHeader(*this, stream, BodySize());
    const uint8_t encodingByte = EncodingToByte(Encoding);
    stream.WriteBuffer(&encodingByte, 1);
    stream.WriteBuffer(Language);
    WriteFrameString(stream, Description, Encoding, BigEndian);
    WriteTerminator(stream, Encoding);
    WriteFrameString(stream, Text, Encoding, BigEndian);
    stream.WriteBuffer(TrailingBytes);
    return true;
}

}  // namespace sleevit
