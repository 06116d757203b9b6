#include "readers/TagFrames.h"

#include <algorithm>
#include <array>

#include "id3v2/FrameWalker.h"
#include "id3v2/SyncSafe.h"
#include "platform/ByteReader.h"
#include "readers/ReaderSupport.h"

namespace sleevit {
namespace {

// What the flags of one tag's frame headers mean.
struct FrameFormat {
    uint8_t Version;  // 2 for frames in the v2.2 layout, also under a later tag header
    bool TagUnsynchronised;
};

// What stands between a frame header and the frame's content, and whether it can be read.
struct BodyLayout {
    bool Readable = true;
    uint32_t Prefix = 0;
    bool Unsynchronised = false;
};

BodyLayout LayoutOf(const FrameFormat& format, uint8_t formatFlags) {
    BodyLayout layout;
    if (format.Version == 3) {
        layout.Readable = (formatFlags & 0xC0) == 0;   // compressed or encrypted
        layout.Prefix = (formatFlags & 0x20) ? 1 : 0;  // group byte
    } else if (format.Version == 4) {
        layout.Readable = (formatFlags & 0x0C) == 0;  // compressed or encrypted
        layout.Prefix =
            ((formatFlags & 0x40) ? 1 : 0) + ((formatFlags & 0x01) ? 4 : 0);  // group, data length
        layout.Unsynchronised = (formatFlags & 0x02) || format.TagUnsynchronised;
    }
    return layout;
}

// Walks the frames of the tag body that `stream` holds from `begin` to `end`, peeking at their
// headers only.
void VisitFrames(TStream& stream, const QuickTagHeader& tag, int64_t begin, int64_t end,
                 const TagFrameVisitor& visit) {
    const TagHeader header{tag.Version, tag.Revision, tag.Flags, 0};
    int64_t framesBegin = begin;
    if (const auto extended =
            ReadExtendedHeader(header, static_cast<uint64_t>(end - begin), StreamPeek(stream, begin, end))) {
        if (extended->Damaged || extended->Size >= static_cast<uint64_t>(end - begin)) return;
        framesBegin += static_cast<int64_t>(extended->Size);
    }
    const FrameWalk walk = WalkFrames(tag.Version, static_cast<uint64_t>(end - framesBegin),
                                      StreamPeek(stream, framesBegin, end));
    const bool v22Layout = walk.Layout.IdLength == 3;
    const FrameFormat format{v22Layout ? uint8_t{2} : tag.Version, (tag.Flags & kTagUnsynchronised) != 0};
    std::vector<WalkedFrame> frames = walk.Frames;
    if (walk.Overrun) frames.push_back(*walk.Overrun);
    for (const WalkedFrame& frame : frames) {
        const BodyLayout layout = LayoutOf(format, static_cast<uint8_t>(frame.Flags));
        const TagFrameBody body(stream, framesBegin + static_cast<int64_t>(frame.BodyOffset), frame.BodySize,
                                end, layout.Readable, layout.Prefix, layout.Unsynchronised);
        visit(frame.Id, v22Layout, body);
    }
}

}  // namespace

std::optional<QuickTagHeader> ReadQuickTagHeader(TStream& stream) {
    std::array<uint8_t, kTagHeaderSize> bytes{};
    if (!ReadAt(stream, 0, bytes)) return std::nullopt;
    QuickTagHeader header;
    ByteReader reader(bytes);
    header.Exists = AsChars(reader.Take(3)) == "ID3";
    header.Version = reader.U8();
    header.Revision = reader.U8();
    header.Flags = reader.U8();
    if (!header.Exists) return header;
    // The stored size bytes count with all their bits; a footer adds its own 10 bytes.
    const auto b = reader.Take(4);
    const int64_t size = (int64_t{b[0]} << 21) + (int64_t{b[1]} << 14) + (int64_t{b[2]} << 7) + b[3] +
                         static_cast<int64_t>(kTagHeaderSize) +
                         ((header.Flags & kTagFooterPresent) ? static_cast<int64_t>(kFooterSize) : 0);
    header.TagSize = size > stream.Size() ? 0 : size;
    return header;
}

TagFrameBody::TagFrameBody(TStream& stream, int64_t at, uint32_t size, int64_t framesEnd, bool readable,
                           uint32_t prefix, bool unsynchronised)
    : stream_(stream),
      at_(at),
      size_(size),
      framesEnd_(framesEnd),
      readable_(readable && prefix <= size),
      prefix_(prefix),
      unsynchronised_(unsynchronised) {}

std::vector<uint8_t> TagFrameBody::Read(size_t count) const {
    if (!readable_) return {};
    const int64_t contentAt = at_ + prefix_;
    const int64_t contentSize =
        std::min<int64_t>(size_ - prefix_, std::max<int64_t>(framesEnd_ - contentAt, 0));
    // Undoing unsynchronisation at most halves the bytes, so twice as many stored bytes give `count`.
    const size_t stored = unsynchronised_ && count <= SIZE_MAX / 2 ? 2 * count : count;
    std::vector<uint8_t> bytes(std::min<size_t>(static_cast<size_t>(contentSize), stored));
    bytes.resize(ReadUpTo(stream_, contentAt, bytes));
    if (unsynchronised_) {
        bytes = RemoveUnsynchronisation(bytes);
        if (bytes.size() > count) bytes.resize(count);
    }
    return bytes;
}

void VisitTagFrames(TStream& stream, const QuickTagHeader& header, const TagFrameVisitor& visit) {
    if (!header.Exists || header.Version < 2 || header.Version > 4 || header.TagSize == 0) return;
    const auto headerSize = static_cast<int64_t>(kTagHeaderSize);
    const int64_t framesEnd =
        header.TagSize - ((header.Flags & kTagFooterPresent) ? static_cast<int64_t>(kFooterSize) : 0);
    // When the whole tag is unsynchronised (versions 2 and 3), frame sizes count the restored
    // bytes, so the tag is restored first.
    if (!(header.Flags & kTagUnsynchronised) || header.Version >= 4) {
        VisitFrames(stream, header, headerSize, framesEnd, visit);
        return;
    }
    // Bounded by the stream: the tag size was checked against it.
    std::vector<uint8_t> stored(static_cast<size_t>(std::max<int64_t>(framesEnd - headerSize, 0)));
    stored.resize(ReadUpTo(stream, headerSize, stored));
    TMemoryStream tag(RemoveUnsynchronisation(stored));
    VisitFrames(tag, header, 0, tag.Size(), visit);
}

}  // namespace sleevit
