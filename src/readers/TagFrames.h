#pragma once
// The frames of the ID3v2 tag at the start of a stream, as the quick readers walk them: header,
// extended header, footer, whole-tag unsynchronisation and the frame formats of versions 2 to 4
// are dealt with here once, and a reader only says which frames it wants and how much of each.
// Frame headers are peeked at; a body is read only when the reader asks for it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Streams.h"

namespace sleevit {

// The ID3v2 tag header at the start of a stream, as the quick readers take it.
struct QuickTagHeader {
    // The stream begins with "ID3".
    bool Exists = false;
    uint8_t Version = 0;
    uint8_t Revision = 0;
    uint8_t Flags = 0;
    // The whole tag in bytes, header and footer included; 0 when it is larger than the stream.
    int64_t TagSize = 0;
};

// The header of the tag at the start of `stream`; nothing when the stream holds no 10 bytes.
std::optional<QuickTagHeader> ReadQuickTagHeader(TStream& stream);

// One frame met by the walk. Its body stays where it is until the reader reads it.
class TagFrameBody {
public:
    TagFrameBody(TStream& stream, int64_t at, uint32_t size, int64_t framesEnd, bool readable,
                 uint32_t prefix, bool unsynchronised);

    // False for a compressed or encrypted frame, whose content cannot be read.
    bool Readable() const { return readable_; }
    // Up to `count` bytes of the frame's content: behind its group byte and data length, with
    // unsynchronisation undone. Fewer when the content is shorter or the tag ends first.
    std::vector<uint8_t> Read(size_t count) const;
    // The whole content; bounded by the tag, which is bounded by the stream.
    std::vector<uint8_t> ReadAll() const { return Read(size_); }

private:
    TStream& stream_;
    int64_t at_;
    uint32_t size_;
    int64_t framesEnd_;
    bool readable_;
    uint32_t prefix_;
    bool unsynchronised_;
};

// Called for each frame in the order of the tag with its id as stored (three letters in the v2.2
// layout, which `v22Layout` tells) and its body.
using TagFrameVisitor = std::function<void(std::string_view id, bool v22Layout, const TagFrameBody& body)>;

// Walks the frames of the tag `header` describes; a frame running past the end of the tag is
// still visited with what it holds. Nothing for a version the readers do not know.
void VisitTagFrames(TStream& stream, const QuickTagHeader& header, const TagFrameVisitor& visit);

}  // namespace sleevit
