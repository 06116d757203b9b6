#include "id3v2/V23Output.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "id3v2/FrameLayouts.h"
#include "id3v2/FrameWalker.h"
#include "id3v2/TextEncoding.h"
#include "platform/ByteReader.h"
#include "platform/Text.h"

namespace sleevit {
namespace {

constexpr size_t kFrameHeaderSize = 10;
// ID3v2.3 frame flags that change the body's layout: compression, encryption, grouping.
constexpr uint16_t kV23LayoutFlags = 0x00E0;

struct FrameView {
    std::string_view Id;
    uint16_t Flags;
    std::span<const uint8_t> Body;
};

FrameView ViewOf(const ConvertedFrame& frame) {
    const std::span<const uint8_t> bytes = frame.Bytes;
    return {AsChars(bytes.first(4)), static_cast<uint16_t>((bytes[8] << 8) | bytes[9]),
            bytes.subspan(kFrameHeaderSize)};
}

struct EncodedString {
    std::span<const uint8_t> Bytes;  // without terminator
    bool Terminated = false;
};

// The next string of a body: up to its terminator, which is consumed, or up to the end when
// `mayRunToEnd`.
std::optional<EncodedString> NextString(ByteReader& reader, TextEncoding encoding, bool mayRunToEnd) {
    const auto rest = reader.Peek(reader.Remaining());
    if (const auto end = FindTerminator(encoding, rest)) {
        reader.Skip(*end + UnitSize(encoding));
        return EncodedString{rest.first(*end), true};
    }
    if (!mayRunToEnd || rest.size() % UnitSize(encoding) != 0) return std::nullopt;
    reader.Skip(rest.size());
    return EncodedString{rest, false};
}

// The text of a string; nothing for UTF-8 that is not valid, whose bytes no UTF-16 text could
// give back.
std::optional<std::u16string> LosslessText(std::span<const uint8_t> bytes, TextEncoding encoding) {
    std::u16string text = DecodeText(encoding, bytes);
    if (encoding == encUTF8 && Utf16ToUtf8(text) != AsChars(bytes)) return std::nullopt;
    return text;
}

// UTF-16 with byte-order mark, little-endian, as every reader of v2.3 expects it; the mark
// stands in front of an empty string too.
void PutUtf16(std::vector<uint8_t>& out, std::u16string_view text) {
    out.insert(out.end(), {0xFF, 0xFE});
    for (const char16_t unit : text) {
        out.push_back(static_cast<uint8_t>(unit));
        out.push_back(static_cast<uint8_t>(unit >> 8));
    }
}

void PutBytes(std::vector<uint8_t>& out, std::span<const uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Copies one string of the frame's encoding as UTF-16 with mark, and its terminator.
bool PutConvertedString(std::vector<uint8_t>& out, ByteReader& reader, TextEncoding encoding,
                        bool mayRunToEnd) {
    const auto string = NextString(reader, encoding, mayRunToEnd);
    if (!string) return false;
    const auto text = LosslessText(string->Bytes, encoding);
    if (!text) return false;
    PutUtf16(out, *text);
    if (string->Terminated) out.insert(out.end(), {0, 0});
    return true;
}

bool PutField(std::vector<uint8_t>& out, ByteReader& reader, Field field, TextEncoding encoding) {
    switch (field) {
        case Field::Encoding:
            if (!reader.Has(1)) return false;
            reader.Skip(1);
            out.push_back(encUTF16);
            return true;
        case Field::Text:
            return PutConvertedString(out, reader, encoding, false);
        case Field::Texts:
            while (!reader.AtEnd())
                if (!PutConvertedString(out, reader, encoding, true)) return false;
            return true;
        case Field::SyncedTexts:
            while (!reader.AtEnd()) {
                if (!PutConvertedString(out, reader, encoding, false) || !reader.Has(4)) return false;
                PutBytes(out, reader.Take(4));
            }
            return true;
        default: {
            // No text in the frame's encoding: the field's bytes stay as they are.
            const auto size = FieldSize(field, encoding, reader.Peek(reader.Remaining()));
            if (!size) return false;
            PutBytes(out, reader.Take(*size));
            return true;
        }
    }
}

// Whether the body holds UTF-8 or UTF-16BE text in a layout known here.
bool NeedsUtf16Text(std::string_view id, std::span<const uint8_t> body) {
    const FrameFields* layout = FieldsOf(id);
    return layout && HasEncoding(*layout) && !body.empty() && (body[0] == encUTF8 || body[0] == encUTF16BE);
}

// The body of such a frame with its text as UTF-16 with mark; nothing when the text is not
// valid in its encoding or the body does not parse as its layout says.
std::optional<std::vector<uint8_t>> BodyWithUtf16Text(std::string_view id, std::span<const uint8_t> body) {
    const TextEncoding encoding = TextEncodingOf(body[0]);
    std::vector<uint8_t> out;
    ByteReader reader(body);
    for (const Field field : FieldsOf(id)->Fields)
        if (!PutField(out, reader, field, encoding)) return std::nullopt;
    if (!reader.AtEnd()) return std::nullopt;
    return out;
}

std::optional<std::vector<uint8_t>> EmbeddedFramesWithUtf16Text(std::string_view id,
                                                                std::span<const uint8_t> body);

// The frame with its text converted where that is needed and can be done without loss.
ConvertedFrame WithUtf16Text(ConvertedFrame frame) {
    if (frame.Opaque) return frame;
    const FrameView view = ViewOf(frame);
    if (NeedsUtf16Text(view.Id, view.Body)) {
        if (const auto body = BodyWithUtf16Text(view.Id, view.Body))
            return MakeConvertedFrame(view.Id, view.Flags, *body);
        // A typed frame class would mend the damaged strings on the way out, and the next
        // read would convert what it wrote; carried raw, the frame stays exactly as it is.
        frame.Opaque = true;
        return frame;
    }
    const auto body = EmbeddedFramesWithUtf16Text(view.Id, view.Body);
    return body ? MakeConvertedFrame(view.Id, view.Flags, *body) : frame;
}

// A chapter's embedded frames, already in v2.3 layout, get the same treatment; the bytes
// behind the last of them stay as they are. Only one level deep: embedded chapters are rare,
// and a hostile tag could nest them without end.
std::optional<std::vector<uint8_t>> EmbeddedFramesWithUtf16Text(std::string_view id,
                                                                std::span<const uint8_t> body) {
    const auto offset = EmbeddedFramesOffset(id, body);
    if (!offset) return std::nullopt;
    const auto area = body.subspan(*offset);
    const FrameWalk walk = WalkFrames(3, area);
    if (walk.Layout.IdLength != 4) return std::nullopt;
    std::vector<uint8_t> out(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(*offset));
    bool changed = false;
    for (const WalkedFrame& embedded : walk.Frames) {
        const auto embeddedBody =
            area.subspan(static_cast<size_t>(embedded.BodyOffset), static_cast<size_t>(embedded.BodySize));
        const bool plain = embedded.RegularId && !(embedded.Flags & kV23LayoutFlags);
        const auto converted = plain && NeedsUtf16Text(embedded.Id, embeddedBody)
                                   ? BodyWithUtf16Text(embedded.Id, embeddedBody)
                                   : std::nullopt;
        changed |= converted.has_value();
        PutBytes(out,
                 MakeConvertedFrame(
                     embedded.Id, embedded.Flags,
                     converted ? *converted : std::vector<uint8_t>(embeddedBody.begin(), embeddedBody.end()))
                     .Bytes);
    }
    if (!changed) return std::nullopt;
    PutBytes(out, area.subspan(static_cast<size_t>(walk.End)));
    return out;
}

// The values of a text body in Latin-1 or UTF-16 with mark (which every body has once its
// text is converted); nothing for any other.
std::optional<std::vector<std::u16string>> TextValues(std::span<const uint8_t> body) {
    if (body.empty() || (body[0] != encLatin1 && body[0] != encUTF16)) return std::nullopt;
    const TextEncoding encoding = TextEncodingOf(body[0]);
    ByteReader reader(body.subspan(1));
    std::vector<std::u16string> values;
    while (!reader.AtEnd()) {
        const auto string = NextString(reader, encoding, true);
        if (!string) return std::nullopt;
        values.push_back(DecodeText(encoding, string->Bytes));
    }
    return values;
}

// Every value terminated, in Latin-1 when `latin1`, else in UTF-16 with mark.
std::vector<uint8_t> TextBody(bool latin1, const std::vector<std::u16string>& values) {
    std::vector<uint8_t> body{latin1 ? encLatin1 : encUTF16};
    for (const auto& value : values) {
        if (latin1) {
            const std::string bytes = Utf16ToLatin1(value);
            body.insert(body.end(), bytes.begin(), bytes.end());
            body.push_back(0);
        } else {
            PutUtf16(body, value);
            body.insert(body.end(), {0, 0});
        }
    }
    return body;
}

ConvertedFrame Latin1TextFrame(std::string_view id, uint16_t flags, const std::string& text) {
    std::vector<uint8_t> body{encLatin1};
    body.insert(body.end(), text.begin(), text.end());
    return MakeConvertedFrame(id, flags, body);
}

// The parts of an ID3v2.4 timestamp, "yyyy-MM-ddTHH:mm:ss" or a leading part of it.
struct Timestamp {
    std::string Year, Month, Day, Hour, Minute, Second;
    bool Complete = false;  // nothing but the timestamp in the text
};

std::optional<Timestamp> ParseTimestamp(std::u16string_view text) {
    const auto digits = [&](size_t at, size_t count) {
        if (at + count > text.size()) return std::string();
        std::string part;
        for (size_t i = at; i < at + count; ++i) {
            if (text[i] < u'0' || text[i] > u'9') return std::string();
            part.push_back(static_cast<char>(text[i]));
        }
        return part;
    };
    Timestamp stamp;
    stamp.Year = digits(0, 4);
    if (stamp.Year.empty()) return std::nullopt;
    size_t end = 4;
    const auto field = [&](std::string& part, std::u16string_view separators) {
        if (end >= text.size() || separators.find(text[end]) == std::u16string_view::npos) return false;
        part = digits(end + 1, 2);
        if (part.empty()) return false;
        end += 3;
        return true;
    };
    if (field(stamp.Month, u"-") && field(stamp.Day, u"-") && field(stamp.Hour, u"T ") &&
        field(stamp.Minute, u":"))
        field(stamp.Second, u":");
    stamp.Complete = end == text.size();
    return stamp;
}

bool HasFrame(const std::vector<ConvertedFrame>& frames, std::string_view id) {
    return std::any_of(frames.begin(), frames.end(), [&](const auto& f) { return ViewOf(f).Id == id; });
}

// The one frame of that id, when there is exactly one and its layout is plain.
std::optional<size_t> OnlyPlainFrame(const std::vector<ConvertedFrame>& frames, std::string_view id) {
    std::optional<size_t> found;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (ViewOf(frames[i]).Id != id) continue;
        if (found || frames[i].Opaque) return std::nullopt;
        found = i;
    }
    return found;
}

// TDRC becomes TYER, TDAT and TIME; TDOR becomes TORY. The v2.4 frame goes only when they
// hold all of it.
void ReplaceTimestamp(std::vector<ConvertedFrame>& frames, std::string_view id) {
    const bool recording = id == "TDRC";
    const std::vector<std::string_view> targets = recording
                                                      ? std::vector<std::string_view>{"TYER", "TDAT", "TIME"}
                                                      : std::vector<std::string_view>{"TORY"};
    const auto index = OnlyPlainFrame(frames, id);
    if (!index || std::any_of(targets.begin(), targets.end(), [&](auto t) { return HasFrame(frames, t); }))
        return;
    const FrameView view = ViewOf(frames[*index]);
    const auto values = TextValues(view.Body);
    if (!values || values->empty()) return;
    const auto stamp = ParseTimestamp(values->front());
    if (!stamp) return;

    std::vector<ConvertedFrame> replacement;
    replacement.push_back(Latin1TextFrame(targets[0], view.Flags, stamp->Year));
    bool heldWhole = values->size() == 1 && stamp->Complete && stamp->Month.empty();
    if (recording) {
        if (!stamp->Day.empty())
            replacement.push_back(Latin1TextFrame("TDAT", view.Flags, stamp->Day + stamp->Month));
        if (!stamp->Minute.empty())
            replacement.push_back(Latin1TextFrame("TIME", view.Flags, stamp->Hour + stamp->Minute));
        const bool dateWhole = stamp->Month.empty() || !stamp->Day.empty();
        const bool timeWhole = stamp->Hour.empty() || (!stamp->Minute.empty() && stamp->Second.empty());
        heldWhole = values->size() == 1 && stamp->Complete && dateWhole && timeWhole;
    }
    const auto at = static_cast<std::ptrdiff_t>(*index);
    if (heldWhole) frames.erase(frames.begin() + at);
    frames.insert(frames.begin() + at + (heldWhole ? 0 : 1), replacement.begin(), replacement.end());
}

// TIPL and TMCL, lists of (role, name) pairs, merge into the one IPLS v2.3 has.
void MergePeople(std::vector<ConvertedFrame>& frames) {
    if (HasFrame(frames, "IPLS")) return;
    std::vector<size_t> sources;
    for (const std::string_view id : {"TIPL", "TMCL"}) {
        const auto index = OnlyPlainFrame(frames, id);
        if (index)
            sources.push_back(*index);
        else if (HasFrame(frames, id))
            return;
    }
    if (sources.empty()) return;
    std::sort(sources.begin(), sources.end());
    std::vector<std::u16string> people;
    bool latin1 = true;
    for (const size_t index : sources) {
        const FrameView view = ViewOf(frames[index]);
        const auto values = TextValues(view.Body);
        // An empty list has no pair to merge; merging it would make the frame change its id
        // from one save to the next, as the text frame writes it without its terminator.
        if (!values || values->empty() || values->size() % 2 != 0) return;
        latin1 &= view.Body[0] == encLatin1;
        people.insert(people.end(), values->begin(), values->end());
    }
    const uint16_t flags = ViewOf(frames[sources.front()]).Flags;
    if (sources.size() == 2) frames.erase(frames.begin() + static_cast<std::ptrdiff_t>(sources[1]));
    frames[sources.front()] = MakeConvertedFrame("IPLS", flags, TextBody(latin1, people));
}

}  // namespace

std::vector<ConvertedFrame> ForV23Readers(std::vector<ConvertedFrame> frames) {
    for (auto& frame : frames) frame = WithUtf16Text(std::move(frame));
    ReplaceTimestamp(frames, "TDRC");
    ReplaceTimestamp(frames, "TDOR");
    MergePeople(frames);
    return frames;
}

}  // namespace sleevit
