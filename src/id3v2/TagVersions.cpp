#include "id3v2/TagVersions.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <variant>

#include "id3v2/ConvertedFrame.h"
#include "id3v2/FrameCatalogue.h"
#include "id3v2/FrameLayouts.h"
#include "id3v2/SyncSafe.h"
#include "id3v2/V23Output.h"
#include "platform/ByteReader.h"
#include "platform/Errors.h"
#include "platform/Exceptions.h"
#include "platform/Messages.h"
#include "platform/Text.h"

namespace sleevit {
namespace {

// Tag header flags besides the shared ones.
constexpr uint8_t kV22Compressed = 0x40;  // v2.2 gives the bit this meaning; no reader can undo it
constexpr uint8_t kExperimental = 0x20;
constexpr uint8_t kV22HeaderFlags = kTagUnsynchronised | kV22Compressed;
constexpr uint8_t kV23HeaderFlags = kTagUnsynchronised | kTagExtendedHeader | kExperimental;
constexpr uint8_t kV24HeaderFlags = kV23HeaderFlags | kTagFooterPresent;

// ID3v2.3 frame flags that change the body's layout.
constexpr uint16_t kV23Compression = 0x0080;
constexpr uint16_t kV23Encryption = 0x0040;
constexpr uint16_t kV23Grouping = 0x0020;

// ID3v2.4 frame flags.
constexpr uint16_t kV24Grouping = 0x0040;
constexpr uint16_t kV24Compression = 0x0008;
constexpr uint16_t kV24Encryption = 0x0004;
constexpr uint16_t kV24Unsynchronised = 0x0002;
constexpr uint16_t kV24DataLength = 0x0001;

struct FlagMapping {
    uint16_t V24;
    uint16_t V23;
};
// The v2.4 frame flags that keep their meaning in v2.3; unsynchronisation and the
// data-length indicator are undone instead of carried.
constexpr std::array<FlagMapping, 6> kV24ToV23Flags = {{
    {0x4000, 0x8000},  // discard the frame when the tag is altered
    {0x2000, 0x4000},  // discard the frame when the file is altered
    {0x1000, 0x2000},  // read only
    {kV24Grouping, kV23Grouping},
    {kV24Compression, kV23Compression},
    {kV24Encryption, kV23Encryption},
}};

struct V22PictureFormat {
    std::string_view Format;
    std::string_view MIMEType;
};
// Image formats of the v2.2 picture frame (compared ignoring case). "-->" marks a link,
// which v2.3 spells the same way; any other format is kept as it stands.
constexpr auto kPictureFormats = std::to_array<V22PictureFormat>({
    {"JPG", "image/jpeg"},
    {"PNG", "image/png"},
    {"GIF", "image/gif"},
    {"BMP", "image/bmp"},
    {"TIF", "image/tiff"},
});

// A frame as the tag stores it: its id and flags as read, its body behind the header.
struct StoredFrame {
    std::string Id;
    uint16_t Flags;
    std::span<const uint8_t> Body;
    bool RegularId;
};

StoredFrame StoredFrameOf(const WalkedFrame& frame, std::span<const uint8_t> area) {
    return {frame.Id, frame.Flags,
            area.subspan(static_cast<size_t>(frame.BodyOffset), static_cast<size_t>(frame.BodySize)),
            frame.RegularId};
}

// An irregular id may hold a zero byte; messages show such bytes as \xNN.
std::string Why(Msg reason, std::string_view id) { return Format(reason, {ReadablePath(id)}); }

// Keeps the first reason only: it is the one the user needs to see.
void Refuse(ConvertedTag& tag, std::string_view reason) {
    if (tag.Refusal.empty()) tag.Refusal = std::string(reason);
}

uint8_t KnownHeaderFlags(uint8_t major) {
    if (major == 2) return kV22HeaderFlags;
    return major == 3 ? kV23HeaderFlags : kV24HeaderFlags;
}

void AddV23Frame(ConvertedTag& tag, const StoredFrame& frame) {
    const bool opaque = !frame.RegularId || (frame.Flags & (kV23Compression | kV23Encryption | kV23Grouping));
    tag.Frames.push_back(MakeConvertedFrame(frame.Id, frame.Flags, frame.Body, opaque));
}

uint16_t KnownV24FrameFlags() {
    uint16_t known = kV24Unsynchronised | kV24DataLength;
    for (const auto& mapping : kV24ToV23Flags) known |= mapping.V24;
    return known;
}

uint16_t V23FlagsOf(uint16_t v24Flags) {
    uint16_t flags = 0;
    for (const auto& mapping : kV24ToV23Flags)
        if (v24Flags & mapping.V24) flags |= mapping.V23;
    return flags;
}

struct V23FrameParts {
    uint16_t Flags;
    std::vector<uint8_t> Body;
    bool Opaque;
};

// The v2.3 flags and body of one v2.4 frame, or why it has none. A v2.4 frame keeps its
// fields behind the header in the order group byte, encryption method, data-length
// indicator; v2.3 orders them decompressed size, encryption method, group byte, and has
// room for the data length only as a compressed frame's decompressed size.
std::variant<V23FrameParts, std::string> V23PartsOf(const StoredFrame& frame, bool tagUnsynchronised) {
    const uint16_t flags = frame.Flags;
    if (flags & ~KnownV24FrameFlags()) return Why(Msg::why_frame_flags, frame.Id);
    const bool grouped = flags & kV24Grouping, compressed = flags & kV24Compression,
               encrypted = flags & kV24Encryption, hasDataLength = flags & kV24DataLength;

    const std::vector<uint8_t> body = (flags & kV24Unsynchronised) || tagUnsynchronised
                                          ? RemoveUnsynchronisation(frame.Body)
                                          : std::vector<uint8_t>(frame.Body.begin(), frame.Body.end());
    const size_t fieldBytes = (grouped ? 1 : 0) + (encrypted ? 1 : 0) + (hasDataLength ? 4 : 0);
    ByteReader reader(body);
    if (!reader.Has(fieldBytes)) return Why(Msg::why_frame_short, frame.Id);
    const uint8_t group = grouped ? reader.U8() : 0;
    const uint8_t method = encrypted ? reader.U8() : 0;
    const uint32_t dataLength = hasDataLength ? ReadSyncsafe(reader.Take(4).first<4>()) : 0;
    const auto data = reader.Rest();
    if (compressed && !hasDataLength) return Why(Msg::why_compressed_no_size, frame.Id);
    if (encrypted && !compressed && hasDataLength) return Why(Msg::why_encrypted_data_length, frame.Id);

    V23FrameParts parts{V23FlagsOf(flags), {}, !frame.RegularId || grouped || compressed || encrypted};
    parts.Body.reserve(fieldBytes + data.size());
    if (compressed) PutU32BE(parts.Body, dataLength);
    if (encrypted) parts.Body.push_back(method);
    if (grouped) parts.Body.push_back(group);
    parts.Body.insert(parts.Body.end(), data.begin(), data.end());
    return parts;
}

// Chapter frames embed frames laid out as the tag's own; they become v2.3 frames too.
// Bytes behind the last embedded frame (padding) are kept as they are.
std::optional<std::string> ConvertEmbeddedFrames(std::string_view id, std::vector<uint8_t>& body) {
    const auto offset = EmbeddedFramesOffset(id, body);
    if (!offset) return std::nullopt;
    const std::span<const uint8_t> area = std::span<const uint8_t>(body).subspan(*offset);
    const FrameWalk walk = WalkFrames(4, area);
    if (walk.Overrun) return Why(Msg::why_embedded_past_end, id);
    if (walk.Layout.IdLength != 4) return Why(Msg::why_embedded_older_version, id);
    std::vector<uint8_t> converted(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(*offset));
    for (const auto& embedded : walk.Frames) {
        auto parts = V23PartsOf(StoredFrameOf(embedded, area), false);
        if (const auto* why = std::get_if<std::string>(&parts))
            return Format(Msg::why_inside_frame, {*why, ReadablePath(id)});
        const auto& v23 = std::get<V23FrameParts>(parts);
        const ConvertedFrame frame = MakeConvertedFrame(embedded.Id, v23.Flags, v23.Body, v23.Opaque);
        converted.insert(converted.end(), frame.Bytes.begin(), frame.Bytes.end());
    }
    converted.insert(converted.end(), area.begin() + static_cast<std::ptrdiff_t>(walk.End), area.end());
    body = std::move(converted);
    return std::nullopt;
}

void AddV24Frame(ConvertedTag& tag, const StoredFrame& frame, bool tagUnsynchronised) {
    auto parts = V23PartsOf(frame, tagUnsynchronised);
    if (const auto* why = std::get_if<std::string>(&parts)) return Refuse(tag, *why);
    auto& v23 = std::get<V23FrameParts>(parts);
    if (!v23.Opaque)
        if (const auto why = ConvertEmbeddedFrames(frame.Id, v23.Body)) return Refuse(tag, *why);
    tag.Frames.push_back(MakeConvertedFrame(frame.Id, v23.Flags, v23.Body, v23.Opaque));
}

std::string MIMETypeOf(std::span<const uint8_t> format) {
    // The field is three bytes; a zero byte inside would end the MIME string early.
    const std::string_view text = AsChars(format).substr(0, AsChars(format).find('\0'));
    for (const auto& known : kPictureFormats)
        if (EqualsIgnoreAsciiCase(text, known.Format)) return std::string(known.MIMEType);
    return std::string(text);
}

// PIC: encoding, three-letter image format, picture type, description, data.
// APIC: encoding, MIME type and its zero byte, picture type, description, data.
void AddV22Picture(ConvertedTag& tag, const StoredFrame& frame) {
    ByteReader reader(frame.Body);
    if (!reader.Has(5)) return Refuse(tag, MessageText(Msg::why_v22_picture_short));
    const uint8_t encoding = reader.U8();
    const std::string mime = MIMETypeOf(reader.Take(3));
    const auto rest = reader.Rest();
    std::vector<uint8_t> body;
    body.reserve(2 + mime.size() + rest.size());
    body.push_back(encoding);
    body.insert(body.end(), mime.begin(), mime.end());
    body.push_back(0);
    body.insert(body.end(), rest.begin(), rest.end());
    tag.Frames.push_back(MakeConvertedFrame("APIC", 0, body));
}

void AddV22Frame(ConvertedTag& tag, const StoredFrame& frame) {
    if (frame.Id == "PIC") return AddV22Picture(tag, frame);
    const std::string_view v23Id = V23IdOf(frame.Id);
    if (v23Id.empty()) return Refuse(tag, Why(Msg::why_v22_frame_no_form, frame.Id));
    tag.Frames.push_back(MakeConvertedFrame(v23Id, 0, frame.Body));
}

// A frame of a v2.3 or v2.4 tag. A v2.2 id padded with a zero byte names the frame its
// writer meant; its body is laid out as the tag's version lays it out.
void AddFrame(ConvertedTag& tag, uint8_t major, StoredFrame frame, bool tagUnsynchronised) {
    const std::string_view v22Id = V22IdIn(frame.Id);
    const std::string_view v23Id = v22Id == "PIC" ? std::string_view("APIC") : V23IdOf(v22Id);
    if (!v22Id.empty() && !v23Id.empty()) {
        frame.Id = v23Id;
        frame.RegularId = true;
    }
    if (major == 3) return AddV23Frame(tag, frame);
    AddV24Frame(tag, frame, tagUnsynchronised);
}

}  // namespace

std::array<uint8_t, kTagHeaderSize> V23TagHeader(uint32_t size) {
    std::array<uint8_t, kTagHeaderSize> header = {'I', 'D', '3', 3, 0, 0};
    WriteSyncsafe(std::span<uint8_t, 4>(header.data() + 6, 4), size);
    return header;
}

ConvertedTag ConvertToV23(const TagHeader& header, std::span<const uint8_t> body,
                          uint64_t fileBytesBehindHeader, FrameTexts texts) {
    ConvertedTag tag;
    if (header.Major < 2 || header.Major > 4) {
        Refuse(tag, Format(Msg::why_version_unknown, {std::to_string(header.Major)}));
        return tag;
    }
    if (header.Flags & ~KnownHeaderFlags(header.Major)) {
        Refuse(tag, MessageText(Msg::why_header_flags));
        return tag;
    }
    if (header.Major == 2 && (header.Flags & kV22Compressed)) {
        Refuse(tag, MessageText(Msg::why_v22_compressed));
        return tag;
    }

    // Before v2.4 the flag means the whole tag behind the header is unsynchronised; in
    // v2.4 it means every frame is, and each frame undoes it for itself.
    const bool unsynchronised = header.Flags & kTagUnsynchronised;
    std::vector<uint8_t> resynchronised;
    std::span<const uint8_t> tagBody = body;
    if (unsynchronised && header.Major < 4) {
        resynchronised = RemoveUnsynchronisation(body);
        tagBody = resynchronised;
    }

    // A size running past the tag is the file's fault when the file cannot hold it; a tag
    // that ends before the bytes it claims cannot be written back without them. Offsets
    // in resynchronised bytes never exceed their place in the file.
    const bool truncated = body.size() < header.Size;
    const auto overrun = [&](uint64_t end, std::string_view why) {
        if (truncated || end > fileBytesBehindHeader)
            throw EReadError(Format(Msg::err_read), FileErrc::EndsInsideTag);
        Refuse(tag, std::string(why));
    };

    uint64_t framesStart = 0;
    if (const auto extended = ReadExtendedHeader(header, tagBody.size(), PeekInto(tagBody))) {
        if (extended->Damaged) {
            Refuse(tag, MessageText(Msg::why_extended_header_damaged));
            return tag;
        }
        if (extended->Size > tagBody.size()) {
            overrun(extended->Size, MessageText(Msg::why_extended_header_past_tag));
            return tag;
        }
        framesStart = extended->Size;
    }
    const auto area = tagBody.subspan(static_cast<size_t>(framesStart));

    const FrameWalk walk = WalkFrames(header.Major, area);
    for (const auto& frame : walk.Frames) {
        if (walk.Layout.IdLength == 3)
            AddV22Frame(tag, StoredFrameOf(frame, area));
        else
            AddFrame(tag, header.Major, StoredFrameOf(frame, area), unsynchronised);
    }
    if (walk.Overrun)
        overrun(framesStart + walk.Overrun->BodyOffset + walk.Overrun->BodySize,
                Why(Msg::why_frame_past_tag, walk.Overrun->Id));
    // Where the frames stop, only padding may follow: sound frames further on would be lost.
    if (FrameChainStartsIn(area, walk.End, walk.Layout))
        Refuse(tag, MessageText(Msg::why_frames_behind_damage));
    if (texts == FrameTexts::ForV23Readers) tag.Frames = ForV23Readers(std::move(tag.Frames));
    return tag;
}

}  // namespace sleevit
