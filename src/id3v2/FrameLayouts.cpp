/*
 * Measures frame bodies by the layout table: FieldsOf finds the layout of an id, and FieldSize
 * says how many bytes its next field takes. A caller walks a body by adding up these sizes, as
 * EmbeddedFramesOffset does. A field that does not fit gives nothing rather than a shortened size,
 * so an offset built this way stays within the body.
 */
#include "id3v2/FrameLayouts.h"

#include <algorithm>

namespace sleevit {
namespace {

const FrameFields* RowOf(std::string_view id) {
    const auto row = std::find_if(kFrameLayouts.begin(), kFrameLayouts.end(),
                                  [&](const FrameFields& r) { return r.Id == id; });
    return row == kFrameLayouts.end() ? nullptr : &*row;
}

std::optional<size_t> FixedSize(size_t size, std::span<const uint8_t> bytes) {
    return size <= bytes.size() ? std::optional(size) : std::nullopt;
}

// A string and its terminator.
std::optional<size_t> TerminatedSize(TextEncoding encoding, std::span<const uint8_t> bytes) {
    const auto end = FindTerminator(encoding, bytes);
    return end ? std::optional(*end + UnitSize(encoding)) : std::nullopt;
}

// The bytes 02 61 00 62 00 give 1 + 2 + 2 = 5, and a count of zero gives 1. One entry without its
// zero byte makes the whole field fail.
std::optional<size_t> ChildIdsSize(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return std::nullopt;
    size_t size = 1;
    for (uint8_t entries = bytes[0]; entries > 0; --entries) {
        const auto entry = TerminatedSize(encLatin1, bytes.subspan(size));
        if (!entry) return std::nullopt;
        size += *entry;
    }
    return size;
}

}  // namespace

// TXXX finds its own row, while TIT2 falls back to "T". The length test keeps a bare "T" from
// passing as a frame id.
const FrameFields* FieldsOf(std::string_view id) {
    if (id.size() != 4) return nullptr;
    if (const FrameFields* row = RowOf(id)) return row;
    return RowOf(id.substr(0, 1));
}

// The encoding matters for Field::Text alone; the other fields ignore it.
std::optional<size_t> FieldSize(Field field, TextEncoding encoding, std::span<const uint8_t> bytes) {
    switch (field) {
        case Field::None:
            return 0;
        case Field::Encoding:
        case Field::Byte:
            return FixedSize(1, bytes);
        case Field::Language:
            return FixedSize(3, bytes);
        case Field::Date:
            return FixedSize(8, bytes);
        case Field::ChapterTimes:
            return FixedSize(16, bytes);
        case Field::Latin1:
            return TerminatedSize(encLatin1, bytes);
        case Field::Text:
            return TerminatedSize(encoding, bytes);
        case Field::ChildIds:
            return ChildIdsSize(bytes);
        case Field::Texts:
        case Field::SyncedTexts:
        case Field::Url:
        case Field::Binary:
        case Field::Frames:
            return bytes.size();
    }
    return std::nullopt;
}

std::optional<size_t> EmbeddedFramesOffset(std::string_view id, std::span<const uint8_t> body) {
    const FrameFields* layout = RowOf(id);
    if (!layout ||
        std::find(layout->Fields.begin(), layout->Fields.end(), Field::Frames) == layout->Fields.end())
        return std::nullopt;
    size_t offset = 0;
    for (const Field field : layout->Fields) {
        if (field == Field::Frames) return offset;
        // Encoding is irrelevant here, as neither layout with embedded frames has a Text field. A
        // CHAP body starting with "ch1" and its zero byte gives 4 + 16 = 20.
        const auto size = FieldSize(field, encLatin1, body.subspan(offset));
        if (!size) return std::nullopt;
        offset += *size;
    }
    return std::nullopt;
}

}  // namespace sleevit
