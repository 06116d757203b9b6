#include "id3v2/FrameBody.h"

#include <algorithm>

#include "platform/Exceptions.h"

namespace sleevit {

std::vector<uint8_t> ReadFrameBody(TStream& stream, int64_t size) {
    // A size from a damaged header must not decide an allocation: the body can be no
    // longer than what the stream still holds.
    const int64_t available = stream.Size() - stream.Position();
    if (size < 0 || size > available) throw EReadError();
    std::vector<uint8_t> body(static_cast<size_t>(size));
    stream.ReadBuffer(body.data(), size);
    return body;
}

void WriteFrameHeader(TTag& tag, TStream& stream, int64_t bodySize) {
    if (bodySize < 0 || bodySize > UINT32_MAX) throw EWriteError();
    if (tag.WriteHeader(stream, static_cast<uint32_t>(bodySize)) != 10) throw EWriteError();
}

int64_t FrameStringLength(const std::u16string& text, uint8_t encoding) {
    return text.empty() && encoding == encUTF16 ? 2 : TTag::EncodedLength(text, encoding);
}

void WriteFrameString(TStream& stream, const std::u16string& text, uint8_t encoding, bool bigEndian) {
    if (text.empty() && encoding == encUTF16) {
        const uint8_t mark[2] = {static_cast<uint8_t>(bigEndian ? 0xFE : 0xFF),
                                 static_cast<uint8_t>(bigEndian ? 0xFF : 0xFE)};
        stream.WriteBuffer(mark, 2);
    } else {
        TTag::WriteEncodedString(stream, text, encoding, bigEndian);
    }
}

int64_t TFrameBodyReader::Remaining() { return body_.Size() - body_.Position(); }

uint8_t TFrameBodyReader::Byte() {
    uint8_t value = 0;
    body_.ReadBuffer(&value, 1);
    return value;
}

std::vector<uint8_t> TFrameBodyReader::Bytes(int64_t count) {
    if (count < 0 || count > Remaining()) throw EReadError();
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    body_.ReadBuffer(bytes.data(), count);
    return bytes;
}

std::vector<uint8_t> TFrameBodyReader::Rest() { return Bytes(Remaining()); }

TBodyString TFrameBodyReader::String(uint8_t encoding, int64_t limit) {
    TBodyString result;
    const int64_t start = body_.Position();
    const int64_t consumed =
        TTag::ReadEncodedString(body_, std::min(limit, Remaining()), encoding, result.Text, result.BigEndian);
    // Text units are never zero, nor is a byte-order mark, so a string ends with a zero
    // unit exactly when its terminator was read.
    const int64_t unit = TTag::BytesPerChar(encoding);
    const auto& bytes = body_.Bytes();
    const auto end = bytes.begin() + start + consumed;
    result.Terminated = consumed >= unit && std::all_of(end - unit, end, [](uint8_t b) { return b == 0; });
    return result;
}

std::vector<uint8_t> TFrameBodyReader::TrailingBytes(const TBodyString& last, uint8_t encoding) {
    if (Remaining() == 0) return {};
    std::vector<uint8_t> trailing(last.Terminated ? static_cast<size_t>(TTag::BytesPerChar(encoding)) : 0, 0);
    const std::vector<uint8_t> rest = Rest();
    trailing.insert(trailing.end(), rest.begin(), rest.end());
    return trailing;
}

}  // namespace sleevit
