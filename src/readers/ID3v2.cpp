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
#include "id3v2/TextEncoding.h"
#include "platform/Text.h"
#include "readers/BufferedReadStream.h"
#include "readers/ReaderSupport.h"
#include "readers/TagFrames.h"

namespace sleevit {
namespace {

// Bytes kept of each wanted frame body: plenty for the texts the search fields need, and
// a large frame costs no more to read than a small one.
constexpr size_t kSlotSize = 500;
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
    // Collected bodies, each empty or exactly kSlotSize bytes.
    std::array<Body, kSlotCount> Frame;
};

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

// Keeps the first kSlotSize bytes of a wanted frame's text, zero-filled, in its slot; a later
// frame replaces an earlier one. A body cut short by the end of the frames gives what is there.
void Collect(TagInfo& info, std::string_view id, const TagFrameBody& frame) {
    // Only wanted bodies are read: a picture costs nothing.
    const auto slot = SlotOf(id);
    if (!slot || !frame.Readable()) return;
    Body body = frame.Read(kSlotSize);
    body.resize(kSlotSize, 0);
    constexpr uint8_t kHighestEncoding = 3;
    if (body[0] <= kHighestEncoding) info.Frame[*slot] = std::move(body);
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
    const auto header = ReadQuickTagHeader(stream);
    if (!header) return false;
    if (!header->Exists) return true;

    Exists = true;
    Version = header->Version;
    TagSize = static_cast<int32_t>(header->TagSize);
    if (Version < 2 || Version > 4 || TagSize == 0) return true;
    TagInfo info;
    VisitTagFrames(stream, *header, [&info](std::string_view id, bool, const TagFrameBody& frame) {
        Collect(info, id, frame);
    });
    DeriveFields(*this, info);
    return true;
}

}  // namespace sleevit
