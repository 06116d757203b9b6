/*
 * Finds the frames of a tag without loading their bodies: it peeks at each header and jumps over
 * the body by the size given there. WalkWith does this for one layout and records why it stopped.
 * WalkFrames tries further layouts when the declared one does not reach the end or padding, since
 * writers do not all keep to the version they state. FrameChainStartsIn asks the opposite
 * question, whether sound frames begin somewhere in a stretch of bytes. Both go through
 * ParseFrameHeader, so they agree on what a header is.
 */
#include "id3v2/FrameWalker.h"

#include <algorithm>
#include <array>

#include "id3v2/FrameCatalogue.h"
#include "id3v2/SyncSafe.h"
#include "platform/ByteReader.h"

namespace sleevit {
namespace {

// The smallest v2.4 extended header: its size, the count of flag bytes and one flag byte.
constexpr uint64_t kMinV24ExtendedHeaderSize = 6;
// The longest frame header of any layout.
constexpr size_t kMaxFrameHeaderSize = 10;

bool IsIdChar(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool IsPrintable(uint8_t c) { return c >= 0x20 && c <= 0x7E; }

// Irregular ids are walked over like regular ones, but they count for less where a size is wrong
// or a layout has to be chosen.
enum class IdKind { None, Regular, Irregular };

IdKind KindOf(std::span<const uint8_t> id) {
    if (std::all_of(id.begin(), id.end(), IsIdChar)) return IdKind::Regular;
    if (std::all_of(id.begin(), id.end(), IsPrintable)) return IdKind::Irregular;
    // A v2.2 id in a four-byte field, such as "TT2" and a zero byte. The zero is not printable, so
    // the tests above miss it.
    const bool paddedV22Id =
        id.size() == 4 && id[3] == 0 && std::all_of(id.begin(), id.begin() + 3, IsIdChar);
    return paddedV22Id ? IdKind::Irregular : IdKind::None;
}

struct ParsedHeader {
    IdKind Kind = IdKind::None;
    uint32_t Size = 0;
    uint16_t Flags = 0;
};

// `header` holds a whole frame header of `layout`. A syncsafe size with a top bit set is no
// size of that reading at all.
ParsedHeader ParseFrameHeader(std::span<const uint8_t> header, const FrameLayout& layout) {
    ParsedHeader parsed;
    ByteReader reader(header);
    parsed.Kind = KindOf(reader.Take(layout.IdLength));
    // A v2.2 header ends after its three size bytes and has no flags.
    if (layout.IdLength == 3) {
        parsed.Size = reader.U24BE();
        return parsed;
    }
    const auto sizeBytes = reader.Take(4);
    if (layout.SyncsafeSizes) {
        // The bytes 00 00 01 00 are 128 as syncsafe and 256 as plain, whereas 00 00 00 80 can only
        // be plain.
        if (std::any_of(sizeBytes.begin(), sizeBytes.end(), [](uint8_t b) { return b & 0x80; }))
            parsed.Kind = IdKind::None;
        parsed.Size = ReadSyncsafe(sizeBytes.first<4>());
    } else {
        parsed.Size = ByteReader(sizeBytes).U32BE();
    }
    parsed.Flags = reader.U16BE();
    return parsed;
}

// pos stays at or below areaSize throughout, which the unsigned subtractions depend on.
FrameWalk WalkWith(const FrameLayout& layout, uint64_t areaSize, const FrameAreaPeek& peek) {
    FrameWalk walk;
    walk.Layout = layout;
    uint64_t pos = 0;
    while (true) {
        if (pos == areaSize) {
            walk.Stop = WalkStop::AreaEnd;
            break;
        }
        std::array<uint8_t, kMaxFrameHeaderSize> bytes{};
        const auto header = std::span(bytes).first(
            static_cast<size_t>(std::min<uint64_t>(layout.HeaderSize, areaSize - pos)));
        const size_t got = peek(pos, header);
        // Tested before the length, so that a few zero bytes at the end, too short for a header,
        // count as padding and not as damage.
        if (got > 0 && header[0] == 0) {
            walk.Stop = WalkStop::Padding;
            break;
        }
        if (got < layout.HeaderSize) {
            walk.Stop = WalkStop::Damage;
            break;
        }
        const ParsedHeader parsed = ParseFrameHeader(header, layout);
        if (parsed.Kind == IdKind::None) {
            walk.Stop = WalkStop::Damage;
            break;
        }
        WalkedFrame frame{std::string(AsChars(header.first(layout.IdLength))),
                          parsed.Flags,
                          pos,
                          pos + layout.HeaderSize,
                          parsed.Size,
                          parsed.Kind == IdKind::Regular};
        // Comparing with the room left avoids a sum. With 30 bytes in the area and a ten-byte
        // header at 0, a size of 20 fits and 21 does not.
        if (parsed.Size > areaSize - frame.BodyOffset) {
            // A regular id is a frame whose size is wrong; anything else is no frame at all.
            walk.Stop = frame.RegularId ? WalkStop::Overrun : WalkStop::Damage;
            if (frame.RegularId) walk.Overrun = std::move(frame);
            break;
        }
        pos = frame.BodyOffset + frame.BodySize;
        walk.Frames.push_back(std::move(frame));
    }
    // After an early stop this is the start of whatever could not be walked, an overrunning frame
    // included.
    walk.End = pos;
    return walk;
}

bool ChainsUp(const FrameWalk& walk) {
    return walk.Stop == WalkStop::AreaEnd || walk.Stop == WalkStop::Padding;
}

}  // namespace

bool TagHeader::HasFooter() const { return Major >= 4 && (Flags & kTagFooterPresent); }

// Widened before adding, so the sum can't wrap in 32 bits.
uint64_t TagHeader::Extent() const { return uint64_t{Size} + (HasFooter() ? kFooterSize : 0); }

std::optional<TagHeader> ParseTagHeader(std::span<const uint8_t> bytes) {
    if (bytes.size() < kTagHeaderSize || AsChars(bytes.first(3)) != "ID3") return std::nullopt;
    ByteReader reader(bytes.subspan(3));
    TagHeader header;
    header.Major = reader.U8();
    header.Revision = reader.U8();
    header.Flags = reader.U8();
    header.Size = ReadSyncsafe(reader.Take(4).first<4>());
    return header;
}

// The returned function keeps the span and not the bytes, so the area has to outlive it.
FrameAreaPeek PeekInto(std::span<const uint8_t> area) {
    return [area](uint64_t offset, std::span<uint8_t> buffer) -> size_t {
        if (offset >= area.size()) return 0;
        const auto part =
            area.subspan(static_cast<size_t>(offset))
                .first(std::min<size_t>(buffer.size(), area.size() - static_cast<size_t>(offset)));
        std::copy(part.begin(), part.end(), buffer.begin());
        return part.size();
    };
}

std::optional<ExtendedHeader> ReadExtendedHeader(const TagHeader& header, uint64_t bodySize,
                                                 const FrameAreaPeek& peek) {
    if (!(header.Flags & kTagExtendedHeader) || header.Major < 3) return std::nullopt;
    std::array<uint8_t, 4> sizeBytes{};
    const size_t got = bodySize < sizeBytes.size() ? 0 : peek(0, sizeBytes);
    if (got < sizeBytes.size()) return ExtendedHeader{sizeBytes.size(), false};
    // The flag is set, yet a frame id stands where the size belongs, so the frames begin right
    // here.
    if (IsValidFrameID(sizeBytes)) return std::nullopt;
    // The v2.3 size leaves out its own four bytes, so a stored 6 means 10 in all. The v2.4 size
    // below is already the total.
    if (header.Major == 3) return ExtendedHeader{4 + uint64_t{ByteReader(sizeBytes).U32BE()}, false};
    const uint64_t size = ReadSyncsafe(sizeBytes);  // counts its own four bytes
    return ExtendedHeader{size, size < kMinV24ExtendedHeaderSize};
}

// "TT2" and "TT2" with a zero byte both give "TT2", and "TIT2" gives an empty view. A
// three-character id is returned without a look at its characters.
std::string_view V22IdIn(std::string_view id) {
    if (id.size() == 3) return id;
    const bool padded = id.size() == 4 && id[3] == '\0' &&
                        std::all_of(id.begin(), id.begin() + 3, [](char c) { return IsIdChar(c); });
    return padded ? id.substr(0, 3) : std::string_view();
}

FrameWalk WalkFrames(uint8_t major, uint64_t areaSize, const FrameAreaPeek& peek) {
    if (major <= 2) return WalkWith(kV22Layout, areaSize, peek);
    // The declared version goes first and wins whenever it gets through. Sizes below 128 read the
    // same in syncsafe and plain form, so v2.4 frames need the second reading only when a larger
    // one breaks the walk.
    FrameWalk standard = WalkWith(major == 3 ? kV23Layout : kV24Layout, areaSize, peek);
    if (ChainsUp(standard)) return standard;
    std::optional<FrameWalk> plain;
    if (major >= 4) {
        plain = WalkWith(kV23Layout, areaSize, peek);
        if (ChainsUp(*plain)) return std::move(*plain);
    }
    FrameWalk v22 = WalkWith(kV22Layout, areaSize, peek);
    // Reaching the end is not enough for this guess: it also needs a frame, and the first id has
    // to be regular, since the walk accepts merely printable ids too.
    if (ChainsUp(v22) && !v22.Frames.empty() && v22.Frames.front().RegularId) return v22;
    // Neither reading gets through: the one that gets further is the one to trust.
    if (plain && plain->Frames.size() > standard.Frames.size()) return std::move(*plain);
    return standard;
}

FrameWalk WalkFrames(uint8_t major, std::span<const uint8_t> area) {
    return WalkFrames(major, area.size(), PeekInto(area));
}

bool FrameChainStartsIn(std::span<const uint8_t> area, uint64_t from, const FrameLayout& layout) {
    if (from >= area.size()) return false;
    const auto lastNonZero = std::find_if(area.rbegin(), area.rend(), [](uint8_t b) { return b != 0; });
    // The offset just past the last nonzero byte: 5 if that byte is at offset 4, and 0 if the area
    // is all zeros.
    const uint64_t zerosFrom = static_cast<uint64_t>(area.rend() - lastNonZero);
    if (zerosFrom <= from) return false;

    // continues[i]: the bytes from from + i on are sound frames up to the end or to zeros.
    // Each frame only looks further on, so one pass from the back settles every offset.
    const uint64_t count = area.size() - from;
    // The extra entry stands for the end of the area, where a chain may finish.
    std::vector<bool> continues(count + 1, true);
    for (uint64_t i = count; i-- > 0;) {
        const uint64_t pos = from + i;
        if (pos >= zerosFrom) continue;  // nothing but zeros from here on
        continues[i] = false;
        if (area[pos] == 0 || area.size() - pos < layout.HeaderSize) continue;
        const ParsedHeader parsed = ParseFrameHeader(area.subspan(pos, layout.HeaderSize), layout);
        const uint64_t bodyOffset = pos + layout.HeaderSize;
        if (parsed.Kind == IdKind::None || parsed.Size > area.size() - bodyOffset) continue;
        // The next frame starts at least a header further on, so its entry is already settled, and
        // the index is at most count.
        continues[i] = continues[bodyOffset + parsed.Size - from];
        // Every frame id begins with a letter; a year or an empty header before zeros is
        // what leftovers in padding look like.
        const bool startsChain = parsed.Kind == IdKind::Regular && area[pos] >= 'A' && parsed.Size > 0;
        if (continues[i] && startsChain) return true;
    }
    return false;
}

}  // namespace sleevit
