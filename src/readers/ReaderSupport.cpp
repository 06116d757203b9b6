#include "readers/ReaderSupport.h"

#include <algorithm>

#include "platform/Exceptions.h"
#include "platform/Text.h"
#include "platform/UnicodeFileUtils.h"

namespace sleevit {
namespace {

bool IsPadding(char c) { return static_cast<unsigned char>(c) <= 0x20; }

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

}  // namespace sleevit
