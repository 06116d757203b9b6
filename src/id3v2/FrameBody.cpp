/*
 * Reads a frame body into memory and takes it apart field by field, or writes one out the same
 * way. The reader's calls share one cursor, so they have to follow the order of the body. On the
 * writing side everything passes through FrameBodyWriter::Bytes, so a writer without a stream
 * counts just what one with a stream would write.
 */
#include "id3v2/FrameBody.h"

#include <algorithm>

#include "platform/Exceptions.h"
#include "platform/Text.h"

namespace sleevit {

std::vector<uint8_t> ReadFrameBody(TStream& stream, int64_t size) {
    // A size from a damaged header must not decide an allocation: the body can be no
    // longer than what the stream still holds.
    const int64_t available = stream.Size() - stream.Position();
    // A size equal to what is left passes; one byte more raises before anything is allocated.
    if (size < 0 || size > available) throw EReadError();
    std::vector<uint8_t> body(static_cast<size_t>(size));
    stream.ReadBuffer(body.data(), size);
    return body;
}

int64_t FrameBodyReader::Remaining() { return body_.Size() - body_.Position(); }

uint8_t FrameBodyReader::Byte() {
    uint8_t value = 0;
    body_.ReadBuffer(&value, 1);
    return value;
}

std::vector<uint8_t> FrameBodyReader::Bytes(int64_t count) {
    if (count < 0 || count > Remaining()) throw EReadError();
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    body_.ReadBuffer(bytes.data(), count);
    return bytes;
}

std::vector<uint8_t> FrameBodyReader::Rest() { return Bytes(Remaining()); }

BodyString FrameBodyReader::String(TextEncoding encoding, int64_t limit) {
    BodyString result;
    const int64_t start = body_.Position();
    const int64_t consumed =
        ReadEncodedText(body_, std::min(limit, Remaining()), encoding, result.Text, result.BigEndian);
    // Text units are never zero, nor is a byte-order mark, so a string ends with a zero
    // unit exactly when its terminator was read.
    const int64_t unit = UnitSize(encoding);
    const auto& bytes = body_.Bytes();
    const auto end = bytes.begin() + start + consumed;
    // For single-byte text, 61 62 00 ends in a zero unit and counts as terminated, while 61 62 cut
    // off by the limit does not. The length test comes first so that an empty read does not look
    // at bytes in front of the string.
    result.Terminated = consumed >= unit && std::all_of(end - unit, end, [](uint8_t b) { return b == 0; });
    return result;
}

std::vector<uint8_t> FrameBodyReader::TrailingBytes(const BodyString& last, TextEncoding encoding) {
    if (Remaining() == 0) return {};
    // The reader has already consumed the terminator, so it is put back as zeros: single-byte text
    // followed by 78 79 gives 00 78 79. An unterminated string adds none, and the bytes follow
    // directly.
    std::vector<uint8_t> trailing(last.Terminated ? static_cast<size_t>(UnitSize(encoding)) : 0, 0);
    const std::vector<uint8_t> rest = Rest();
    trailing.insert(trailing.end(), rest.begin(), rest.end());
    return trailing;
}

void FrameBodyWriter::Byte(uint8_t value) { Bytes(std::span(&value, 1)); }

void FrameBodyWriter::Bytes(std::span<const uint8_t> bytes) {
    if (target_) target_->WriteBuffer(bytes);
    // Counted with or without a target; Size relies on this.
    size_ += static_cast<int64_t>(bytes.size());
}

void FrameBodyWriter::Latin1(std::string_view text) {
    const std::string bytes = Utf8ToLatin1(text);
    Bytes(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

void FrameBodyWriter::String(std::u16string_view text, TextEncoding encoding, bool bigEndian) {
    // Empty UTF-16 text is written as its bare mark, FE FF for big-endian and FF FE for
    // little-endian.
    if (text.empty() && encoding == encUTF16) {
        const uint8_t mark[2] = {static_cast<uint8_t>(bigEndian ? 0xFE : 0xFF),
                                 static_cast<uint8_t>(bigEndian ? 0xFF : 0xFE)};
        Bytes(mark);
    } else {
        Bytes(EncodeText(text, encoding, bigEndian));
    }
}

void FrameBodyWriter::Terminator(TextEncoding encoding) {
    const uint8_t zeros[2] = {0, 0};
    Bytes(std::span(zeros).first(static_cast<size_t>(UnitSize(encoding))));
}

}  // namespace sleevit
