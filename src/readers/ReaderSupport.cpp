/*
 * Bounded reads that report a shortfall in their result, and the clean-up of tag texts. ReadAt and
 * StreamPeek both build on ReadUpTo, which seeks before it reads, so callers need not keep the
 * stream's position. DisplayText allows for text cut short: it drops a broken last character, then
 * trims.
 */
#include "readers/ReaderSupport.h"

#include <algorithm>

#include "platform/ByteReader.h"
#include "platform/Exceptions.h"
#include "platform/Text.h"
#include "platform/UnicodeFileUtils.h"

namespace sleevit {
namespace {

// Without the cast a byte above 0x7F would be negative where char is signed, and count as padding.
bool IsPadding(char c) { return static_cast<unsigned char>(c) <= 0x20; }

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// The slot may end inside a multi-byte UTF-8 character; that stub is dropped.
std::span<const uint8_t> WithoutCutCharacter(std::span<const uint8_t> bytes) {
    // For bytes ending in E2 82, the loop passes 82 and finds E2, which needs 3 bytes but has 2,
    // so both go. A whole four-byte character runs through the loop and is kept.
    for (size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const uint8_t c = bytes[bytes.size() - back];
        if ((c & 0xC0) == 0x80) continue;
        const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return length > back ? bytes.first(bytes.size() - back) : bytes;
    }
    return bytes;
}

}  // namespace

std::unique_ptr<TStream> OpenForReading(const std::string& fileName) {
    try {
        return std::make_unique<TUnicodeFileStream>(WidePath(fileName), fmOpenRead | fmShareDenyNone);
    } catch (const EFOpenError&) {
        return nullptr;
    }
}

size_t ReadUpTo(TStream& stream, int64_t offset, std::span<uint8_t> buffer) {
    if (offset < 0 || stream.Seek(offset, SeekOrigin::Begin) != offset) return 0;
    const int64_t done = stream.Read(buffer.data(), static_cast<int64_t>(buffer.size()));
    return done > 0 ? static_cast<size_t>(done) : 0;
}

bool ReadAt(TStream& stream, int64_t offset, std::span<uint8_t> buffer) {
    // An empty buffer counts as filled, so a Lyrics3 field of length 0 passes.
    return ReadUpTo(stream, offset, buffer) == buffer.size();
}

FrameAreaPeek StreamPeek(TStream& stream, int64_t begin, int64_t end) {
    // Holds the stream by reference, so the stream must outlive the returned function.
    return [&stream, begin, end](uint64_t offset, std::span<uint8_t> buffer) -> size_t {
        const int64_t at = begin + static_cast<int64_t>(offset);
        // Must come before the length is worked out: past the end, end - at would be negative and
        // turn into a huge size.
        if (offset >= static_cast<uint64_t>(end - begin)) return 0;
        return ReadUpTo(stream, at,
                        buffer.first(static_cast<size_t>(
                            std::min<int64_t>(static_cast<int64_t>(buffer.size()), end - at))));
    };
}

std::string_view TrimTrailingPadding(std::string_view text) {
    while (!text.empty() && IsPadding(text.back())) text.remove_suffix(1);
    return text;
}

std::string_view TrimPadding(std::string_view text) {
    while (!text.empty() && IsPadding(text.front())) text.remove_prefix(1);
    return TrimTrailingPadding(text);
}

std::string DisplayText(TextEncoding encoding, std::span<const uint8_t> bytes) {
    std::u16string text;
    if (IsWide(encoding)) {
        bytes = bytes.first(FindTerminator(encoding, bytes).value_or(bytes.size()));
        text = DecodeText(HasByteOrderMark(bytes) ? encUTF16 : encoding, bytes);
        // The bytes may end between the two halves of a surrogate pair.
        if (!text.empty() && IsHighSurrogate(text.back())) text.pop_back();
    } else {
        text = DecodeText(encoding, encoding == encUTF8 ? WithoutCutCharacter(bytes) : bytes);
    }
    return std::string(TrimPadding(Utf16ToUtf8(text)));
}

std::span<const uint8_t> AfterDescription(TextEncoding encoding, std::span<const uint8_t> bytes) {
    const auto end = FindTerminator(encoding, bytes);
    // A UTF-16 terminator found at byte 6 is two bytes wide, so the rest starts at 8.
    return end ? bytes.subspan(*end + static_cast<size_t>(UnitSize(encoding))) : bytes;
}

}  // namespace sleevit
