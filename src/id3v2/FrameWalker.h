#pragma once
// The one frame-header walker. The tag library and the quick reader both find a tag's frames
// through it, so the rules for what a frame is and where the frames end are made once: the tag
// header, the extended header, the v2.4 footer, syncsafe or plain v2.4 frame sizes, the v2.2
// layout (also under a v2.3 or v2.4 header), frame ids outside the standard's alphabet, and
// where padding begins. It reads through a peek at offsets, so a caller can keep large frame
// bodies on disk and only the headers are read.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sleevit {

constexpr size_t kTagHeaderSize = 10;
constexpr uint64_t kFooterSize = 10;
// The size field holds 28 bits; a tag of this size or more cannot be written.
constexpr uint64_t kTagSizeLimit = uint64_t{1} << 28;

// Tag header flags.
constexpr uint8_t kTagUnsynchronised = 0x80;
constexpr uint8_t kTagExtendedHeader = 0x40;
constexpr uint8_t kTagFooterPresent = 0x10;

struct TagHeader {
    uint8_t Major = 0;
    uint8_t Revision = 0;
    uint8_t Flags = 0;
    // The size field: the bytes behind the header up to the end of the frames and padding.
    uint32_t Size = 0;

    bool HasFooter() const;
    // The bytes the tag occupies behind its header; a v2.4 footer belongs to the tag.
    uint64_t Extent() const;
};

// The header when `bytes` begin with "ID3" and hold the whole 10-byte header.
std::optional<TagHeader> ParseTagHeader(std::span<const uint8_t> bytes);

// Copies the bytes of a frame area from `offset` on into `buffer`; returns how many it could
// (fewer at the end of the area).
using FrameAreaPeek = std::function<size_t(uint64_t offset, std::span<uint8_t> buffer)>;

// A peek into bytes held in memory.
FrameAreaPeek PeekInto(std::span<const uint8_t> area);

struct ExtendedHeader {
    uint64_t Size = 0;     // the bytes in front of the first frame
    bool Damaged = false;  // a v2.4 extended header too short to hold its own fields
};

// The extended header of a tag whose body (behind the tag header, resynchronised where the
// whole tag is) is `bodySize` bytes; nothing when the tag has none. Some writers set the flag
// without writing one: a frame id where its size should be shows that. The size may run past
// the body; the caller decides what that means.
std::optional<ExtendedHeader> ReadExtendedHeader(const TagHeader& header, uint64_t bodySize,
                                                 const FrameAreaPeek& peek);

// How a tag lays out its frame headers.
struct FrameLayout {
    size_t IdLength;
    size_t HeaderSize;
    bool SyncsafeSizes;
};
inline constexpr FrameLayout kV22Layout{3, 6, false};
inline constexpr FrameLayout kV23Layout{4, 10, false};
inline constexpr FrameLayout kV24Layout{4, 10, true};

struct WalkedFrame {
    std::string Id;  // as stored: three bytes in the v2.2 layout, four otherwise
    uint16_t Flags = 0;
    uint64_t HeaderOffset = 0;  // from the start of the area
    uint64_t BodyOffset = 0;
    uint32_t BodySize = 0;
    // Capitals and digits only. Other ids come from taggers in the wild ("Date", "TXX ",
    // "TT2" and a zero byte); their frames are walked past by their size.
    bool RegularId = true;
};

// The v2.2 id a stored frame id carries: a three-byte id as it stands, or three capitals and
// digits that some taggers pad with a zero byte to fill a four-byte id; empty otherwise.
std::string_view V22IdIn(std::string_view id);

enum class WalkStop {
    AreaEnd,  // the last frame ends exactly where the area does
    Padding,  // a zero byte where the next frame header would be
    Damage,   // bytes that are no sound frame header
    Overrun,  // a frame whose body runs past the area; it is in `Overrun`, not in `Frames`
};

struct FrameWalk {
    FrameLayout Layout = kV23Layout;
    std::vector<WalkedFrame> Frames;
    // Where the walk stopped: the end of the last frame.
    uint64_t End = 0;
    WalkStop Stop = WalkStop::AreaEnd;
    std::optional<WalkedFrame> Overrun;
};

// Walks the frames of an area of `areaSize` bytes laid out as a tag of major version `major`
// lays them out: a tag's frames behind its extended header, or the frames embedded in a
// chapter frame. A frame header is sound when its size fits in what is left of the area and
// its id is capitals and digits, printable ASCII, or a v2.2 id padded with a zero byte.
// The layout is chosen per area: for v2.4 the syncsafe or the plain reading of the sizes
// (some writers store plain ones), and for v2.3 and v2.4 the v2.2 layout that some old
// taggers write under those headers, whichever chains the frames up to the end of the area or
// to padding; the standard's layout when neither or both do.
FrameWalk WalkFrames(uint8_t major, uint64_t areaSize, const FrameAreaPeek& peek);
FrameWalk WalkFrames(uint8_t major, std::span<const uint8_t> area);

// Whether a chain of sound frames starts somewhere in `area` from `from` on: a frame with a
// body and a regular id that begins with a letter, followed by further sound frames or by
// nothing but zero bytes up to the end of the area. Bytes behind the last frame a walk
// reached are padding only when none does.
bool FrameChainStartsIn(std::span<const uint8_t> area, uint64_t from, const FrameLayout& layout);

}  // namespace sleevit
