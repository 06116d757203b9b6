/*
 * Parses and writes a body made of an encoding byte, three language bytes, a terminated
 * description and the text. Loading fills these fields or, for a body under four bytes, leaves
 * them as they were while the base class carries the raw bytes. What follows the text is kept raw,
 * so WriteFields has to emit the parts in the order they were read.
 */
#include "id3v2/frames/COMMTag.h"

#include <algorithm>

#include "platform/ByteReader.h"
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
    // SetLanguage raises the flag, so it is cleared afterwards for a new frame to start
    // unmodified.
    Modified = false;
}

void TCOMMTag::SetLanguage(std::string_view value) {
    const std::string bytes = Utf8ToLatin1(value);
    // Cleared first so a shorter value leaves no old bytes behind: "en" after "eng" gives 'e',
    // 'n', 0.
    Language.fill(0);
    std::copy_n(bytes.begin(), std::min(bytes.size(), Language.size()), Language.begin());
    Modified = true;
}

bool TCOMMTag::LoadFromStream(TStream& stream) {
    auto body = ReadBodyOrCarryShort(stream, kFixedFieldBytes);
    if (!body) return true;
    Encoding = EncodingFromByte(body->Byte());
    const std::vector<uint8_t> language = body->Bytes(static_cast<int64_t>(Language.size()));
    std::copy(language.begin(), language.end(), Language.begin());
    Description = body->String(EncodingUsed()).Text;
    BodyString text = body->String(EncodingUsed());
    Text = std::move(text.Text);
    // One flag serves both strings, so the description is written back in the text's byte order.
    BigEndian = text.BigEndian;
    TrailingBytes = body->TrailingBytes(text, EncodingUsed());
    return true;
}

void TCOMMTag::WriteFields(FrameBodyWriter& body) const {
    body.Byte(EncodingToByte(EncodingUsed()));
    body.Bytes(Language);
    body.String(Description, EncodingUsed(), BigEndian);
    body.Terminator(EncodingUsed());
    body.String(Text, EncodingUsed(), BigEndian);
    body.Bytes(TrailingBytes);
}

FrameSummary TCOMMTag::Summary() const {
    FrameSummary summary{"TCOMMTag",
                         {{"encoding", int64_t{Encoding}},
                          {"language", Latin1ToUtf8(AsChars(Language))},
                          {"description", ShownText(Description)},
                          {"text", ShownText(Text)}}};
    if (!TrailingBytes.empty()) summary.Fields.push_back({"trailing_bytes", HexDigits(TrailingBytes)});
    return summary;
}

}  // namespace sleevit
