#include "readers/ReaderSupport.h"

#include <algorithm>

#include "platform/ByteReader.h"
#include "platform/Exceptions.h"
#include "platform/Text.h"
#include "platform/UnicodeFileUtils.h"

namespace sleevit {
namespace {

bool IsPadding(char c) { return static_cast<unsigned char>(c) <= 0x20; }

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// UTF-16 up to its first zero unit. A byte-order mark decides the byte order; without one
// encoding 1 is taken as little-endian and encoding 2 as big-endian.
std::string Utf16Text(std::span<const uint8_t> bytes, bool bigEndian) {
    if (bytes.size() >= 2 &&
        ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
        bigEndian = bytes[0] == 0xFE;
        bytes = bytes.subspan(2);
    }
    std::u16string units;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto unit = static_cast<char16_t>(bigEndian ? (bytes[i] << 8) | bytes[i + 1]
                                                          : (bytes[i + 1] << 8) | bytes[i]);
        if (unit == 0) break;
        units.push_back(unit);
    }
    // The slot may end between the two halves of a surrogate pair.
    if (!units.empty() && IsHighSurrogate(units.back())) units.pop_back();
    return Utf16ToUtf8(units);
}

// The slot may end inside a multi-byte UTF-8 character; that stub is dropped.
std::string_view WithoutCutCharacter(std::string_view text) {
    for (size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const auto c = static_cast<unsigned char>(text[text.size() - back]);
        if ((c & 0xC0) == 0x80) continue;
        const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return length > back ? text.substr(0, text.size() - back) : text;
    }
    return text;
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
    return ReadUpTo(stream, offset, buffer) == buffer.size();
}

FrameAreaPeek StreamPeek(TStream& stream, int64_t begin, int64_t end) {
    return [&stream, begin, end](uint64_t offset, std::span<uint8_t> buffer) -> size_t {
        const int64_t at = begin + static_cast<int64_t>(offset);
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

std::string DecodeText(TextEncoding encoding, std::span<const uint8_t> bytes) {
    std::string text;
    switch (encoding) {
        case encUTF16:
            text = Utf16Text(bytes, false);
            break;
        case encUTF16BE:
            text = Utf16Text(bytes, true);
            break;
        // Round trip through UTF-16 to make malformed bytes U+FFFD.
        case encUTF8:
            text = Utf16ToUtf8(Utf8ToUtf16(WithoutCutCharacter(AsChars(bytes))));
            break;
        case encLatin1:
        case encOther:
            text = Latin1ToUtf8(AsChars(bytes));
            break;
    }
    return std::string(TrimPadding(text));
}

std::span<const uint8_t> AfterDescription(TextEncoding encoding, std::span<const uint8_t> bytes) {
    const bool wide = IsWide(encoding);
    const size_t step = wide ? 2 : 1;
    for (size_t i = 0; i + step <= bytes.size(); i += step)
        if (bytes[i] == 0 && (!wide || bytes[i + 1] == 0)) return bytes.subspan(i + step);
    return bytes;
}

}  // namespace sleevit
