#include "readers/ID3v2.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

#include "id3v2/FrameCatalogue.h"
#include "id3v2/FrameLayouts.h"
#include "id3v2/FrameWalker.h"
#include "id3v2/SyncSafe.h"
#include "id3v2/TextEncoding.h"
#include "platform/ByteReader.h"
#include "platform/Text.h"
#include "readers/BufferedReadStream.h"
#include "readers/ReaderSupport.h"

namespace sleevit {
namespace {

// Bytes kept of each wanted frame body: plenty for the texts the search fields need, and
// a large frame costs no more to read than a small one.
constexpr size_t kSlotSize = 500;
// Undoing unsynchronisation at most halves a body, so this many stored bytes fill a slot.
constexpr size_t kStoredBytesPerSlot = 2 * kSlotSize;
// The file is read in blocks of this size: one block holds a slot's bytes or the headers
// of many small frames, and passing a large body reads nothing of it.
constexpr size_t kReadBlockSize = 512;

enum Slot : size_t {
    slTitle,
    slArtist,
    slAlbum,
    slTrack,
    slYear,
    slGenre,
    slComment,
    slComposer,
    slEncoder,
    slRights,
    slLanguage,
    slLink,
    slRecordingTime,
    slOriginalArtist,
    slContentGroup,
    slOriginalAlbum,
    slAudioSize,
    kSlotCount
};

struct FrameName {
    std::string_view Id;
    // The v2.3 name of the frame that fills the slot in a v2.2 tag, when it is another: v2.2 has
    // no recording time, and its original release year stands in.
    std::string_view IdInV22Tags = {};
};

constexpr std::array<FrameName, kSlotCount> kFrameNames = {{
    {"TIT2"},
    {"TPE1"},
    {"TALB"},
    {"TRCK"},
    {"TYER"},
    {"TCON"},
    {"COMM"},
    {"TCOM"},
    {"TENC"},
    {"TCOP"},
    {"TLAN"},
    {"WXXX"},
    {"TDRC", "TORY"},
    {"TOPE"},
    {"TIT1"},
    {"TOAL"},
    {"TSIZ"},
}};

using Body = std::vector<uint8_t>;

// Working record of one read.
struct TagInfo {
    std::string_view ID;
    uint8_t Version = 0;
    uint8_t Revision = 0;
    uint8_t Flags = 0;
    std::array<uint8_t, 4> Size{};
    int64_t FileSize = 0;
    // Collected bodies, each empty or exactly kSlotSize bytes.
    std::array<Body, kSlotCount> Frame;
};

// What the flags of one tag's frame headers mean.
struct FrameFormat {
    uint8_t Version;  // 2 for frames in the v2.2 layout, also under a later tag header
    bool TagUnsynchronised;
};

// The stored size bytes count with all their bits; a footer adds its own 10 bytes.
int64_t TagSizeOf(const TagInfo& info) {
    const auto& b = info.Size;
    const int64_t size = (int64_t{b[0]} << 21) + (int64_t{b[1]} << 14) + (int64_t{b[2]} << 7) + b[3] +
                         static_cast<int64_t>(kTagHeaderSize) +
                         ((info.Flags & kTagFooterPresent) ? static_cast<int64_t>(kFooterSize) : 0);
    return size > info.FileSize ? 0 : size;
}

// What stands between a frame header and the frame's text, and whether the text can be read.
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

// The first kSlotSize bytes of a frame's text, zero-filled; nothing when the frame can't
// be read as text. A body cut short by the end of the frames gives what is there.
std::optional<Body> ReadBody(TStream& stream, int64_t at, uint32_t size, int64_t framesEnd,
                             const BodyLayout& layout) {
    if (!layout.Readable || layout.Prefix > size) return std::nullopt;
    const int64_t textAt = at + layout.Prefix;
    const int64_t textSize =
        std::min<int64_t>(size - layout.Prefix, std::max<int64_t>(framesEnd - textAt, 0));
    Body body(std::min<size_t>(static_cast<size_t>(textSize),
                               layout.Unsynchronised ? kStoredBytesPerSlot : kSlotSize));
    body.resize(ReadUpTo(stream, textAt, body));
    if (layout.Unsynchronised) body = RemoveUnsynchronisation(body);
    body.resize(kSlotSize, 0);
    return body;
}

// The slot of a frame id; a v2.2 id, also one padded to four bytes, goes by its v2.3 name.
std::optional<size_t> SlotOf(std::string_view id) {
    const std::string_view v22Id = V22IdIn(id);
    const std::string_view v23Id = v22Id.empty() ? id : V23IdOf(v22Id);
    if (v23Id.empty()) return std::nullopt;
    for (size_t slot = 0; slot < kSlotCount; ++slot) {
        const FrameName& name = kFrameNames[slot];
        const bool standIn = !v22Id.empty() && !name.IdInV22Tags.empty();
        if ((standIn ? name.IdInV22Tags : name.Id) == v23Id) return slot;
    }
    return std::nullopt;
}

// Keeps the body in its slot; a later frame replaces an earlier one.
void Collect(TagInfo& info, size_t slot, Body body) {
    constexpr uint8_t kHighestEncoding = 3;
    if (body[0] <= kHighestEncoding) info.Frame[slot] = std::move(body);
}

// Walks the frames of the tag body that `stream` holds from `begin` to `end`, peeking at
// their headers only, and collects the wanted ones. A frame running past the end still gives
// what it holds.
void CollectFrames(TagInfo& info, TStream& stream, int64_t begin, int64_t end) {
    const TagHeader header{info.Version, info.Revision, info.Flags, 0};
    int64_t framesBegin = begin;
    if (const auto extended =
            ReadExtendedHeader(header, static_cast<uint64_t>(end - begin), StreamPeek(stream, begin, end))) {
        if (extended->Damaged || extended->Size >= static_cast<uint64_t>(end - begin)) return;
        framesBegin += static_cast<int64_t>(extended->Size);
    }
    const FrameWalk walk = WalkFrames(info.Version, static_cast<uint64_t>(end - framesBegin),
                                      StreamPeek(stream, framesBegin, end));
    const FrameFormat format{walk.Layout.IdLength == 3 ? uint8_t{2} : info.Version,
                             (info.Flags & kTagUnsynchronised) != 0};
    std::vector<WalkedFrame> frames = walk.Frames;
    if (walk.Overrun) frames.push_back(*walk.Overrun);
    for (const WalkedFrame& frame : frames) {
        // Only wanted bodies are read: a picture costs nothing.
        const auto slot = SlotOf(frame.Id);
        if (!slot) continue;
        const int64_t bodyAt = framesBegin + static_cast<int64_t>(frame.BodyOffset);
        const auto formatFlags = static_cast<uint8_t>(frame.Flags);
        if (auto body = ReadBody(stream, bodyAt, frame.BodySize, end, LayoutOf(format, formatFlags)))
            Collect(info, *slot, std::move(*body));
    }
}

// The frames lie between the header and the footer. When the whole tag is unsynchronised
// (versions 2 and 3), frame sizes count the restored bytes, so the tag is restored first.
void CollectTagFrames(TStream& file, TagInfo& info, int64_t tagSize) {
    const auto headerSize = static_cast<int64_t>(kTagHeaderSize);
    const int64_t framesEnd =
        tagSize - ((info.Flags & kTagFooterPresent) ? static_cast<int64_t>(kFooterSize) : 0);
    if (!(info.Flags & kTagUnsynchronised) || info.Version >= 4) {
        CollectFrames(info, file, headerSize, framesEnd);
        return;
    }
    // Bounded by the file: the tag size was checked against it.
    Body stored(static_cast<size_t>(std::max<int64_t>(framesEnd - headerSize, 0)));
    stored.resize(ReadUpTo(file, headerSize, stored));
    TMemoryStream tag(RemoveUnsynchronisation(stored));
    CollectFrames(info, tag, 0, tag.Size());
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// The slot may end inside a multi-byte UTF-8 character; that stub is dropped.
std::span<const uint8_t> WithoutCutCharacter(std::span<const uint8_t> bytes) {
    for (size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const uint8_t c = bytes[bytes.size() - back];
        if ((c & 0xC0) == 0x80) continue;
        const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return length > back ? bytes.first(bytes.size() - back) : bytes;
    }
    return bytes;
}

// Text in one of the four ID3v2 encodings, as UTF-8 with its padding trimmed. UTF-16 ends at
// its first zero unit, and a byte-order mark decides its byte order in encoding 2 too; in
// single-byte text a zero byte stays, with what follows it.
std::string DisplayText(TextEncoding encoding, std::span<const uint8_t> bytes) {
    std::u16string text;
    if (IsWide(encoding)) {
        bytes = bytes.first(FindTerminator(encoding, bytes).value_or(bytes.size()));
        text = DecodeText(HasByteOrderMark(bytes) ? encUTF16 : encoding, bytes);
        // The slot may end between the two halves of a surrogate pair.
        if (!text.empty() && IsHighSurrogate(text.back())) text.pop_back();
    } else {
        text = DecodeText(encoding, encoding == encUTF8 ? WithoutCutCharacter(bytes) : bytes);
    }
    return std::string(TrimPadding(Utf16ToUtf8(text)));
}

// The value a slot shows: the last field of its frame's layout, behind the fields before it. A
// field that does not end within the slot (a description without terminator) leaves the rest to
// the value.
std::string SlotText(size_t slot, const Body& body) {
    if (body.empty()) return {};
    const TextEncoding encoding = TextEncodingOf(body[0]);
    const auto& fields = FieldsOf(kFrameNames[slot].Id)->Fields;
    const auto last = std::find(fields.begin(), fields.end(), Field::None) - 1;
    std::span<const uint8_t> rest = body;
    for (auto field = fields.begin(); field != last; ++field)
        if (const auto size = FieldSize(*field, encoding, rest)) rest = rest.subspan(*size);
    // A link's URL is ISO-8859-1 whatever encoding its description has.
    return DisplayText(*last == Field::Url ? encLatin1 : encoding, rest);
}

// The number in front of a "/" (track 7 of 12 is "7/12"); 0 when it is no decimal number.
uint16_t TrackNumber(std::string_view text) {
    const std::string_view number = text.substr(0, text.find('/'));
    int32_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc{} || end != number.data() + number.size()) return 0;
    return static_cast<uint16_t>(value);
}

// The first `count` characters of UTF-8 text.
std::string Utf8Prefix(const std::string& text, size_t count) {
    size_t end = 0;
    for (size_t started = 0; end < text.size(); ++end) {
        if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && started++ == count) break;
    }
    return text.substr(0, end);
}

// "(17)Rock" names genre 17 and gives "Rock"; "(17)" alone gives nothing.
std::string GenreName(std::string text) {
    const size_t close = text.rfind(')');
    return close == std::string::npos ? text : text.substr(close + 1);
}

void DeriveFields(TID3v2& tag, const TagInfo& info) {
    const auto text = [&](size_t slot) { return SlotText(slot, info.Frame[slot]); };
    const auto firstNonEmpty = [&](size_t slot, size_t fallback) {
        std::string value = text(slot);
        return value.empty() ? text(fallback) : value;
    };
    tag.Title = firstNonEmpty(slTitle, slContentGroup);
    tag.Artist = firstNonEmpty(slArtist, slOriginalArtist);
    tag.Album = firstNonEmpty(slAlbum, slOriginalAlbum);
    tag.TrackText = text(slTrack);
    tag.Track = TrackNumber(tag.TrackText);
    tag.Year = text(slYear);
    if (tag.Year.empty()) tag.Year = Utf8Prefix(text(slRecordingTime), 4);
    tag.Genre = GenreName(text(slGenre));
    tag.Comment = text(slComment);
    tag.Composer = text(slComposer);
    tag.Encoder = text(slEncoder);
    tag.Rights = text(slRights);
    tag.Language = text(slLanguage);
    tag.Link = text(slLink);
    tag.AudioSize = text(slAudioSize);
}

}  // namespace

void TID3v2::Clear() {
    Exists = false;
    Version = 0;
    TagSize = 0;
    Track = 0;
    for (std::string* text : {&Title, &Artist, &Album, &TrackText, &Year, &Genre, &Comment, &Composer,
                              &Encoder, &Rights, &Language, &Link, &AudioSize})
        text->clear();
}

bool TID3v2::ReadFromFile(const std::string& fileName) {
    Clear();
    const auto stream = OpenForReading(fileName);
    return stream && ReadFromStream(*stream);
}

bool TID3v2::ReadFromStream(TStream& source) {
    Clear();
    BufferedReadStream stream(source, kReadBlockSize);
    std::array<uint8_t, kTagHeaderSize> header{};
    if (!ReadAt(stream, 0, header)) return false;
    TagInfo info;
    ByteReader reader(header);
    info.ID = AsChars(reader.Take(3));
    info.Version = reader.U8();
    info.Revision = reader.U8();
    info.Flags = reader.U8();
    const auto size = reader.Take(4);
    std::copy(size.begin(), size.end(), info.Size.begin());
    info.FileSize = stream.Size();
    if (info.ID != "ID3") return true;

    Exists = true;
    Version = info.Version;
    const int64_t tagSize = TagSizeOf(info);
    TagSize = static_cast<int32_t>(tagSize);
    if (Version < 2 || Version > 4 || tagSize == 0) return true;
    CollectTagFrames(stream, info, tagSize);
    DeriveFields(*this, info);
    return true;
}

}  // namespace sleevit
