#include "readers/ID3v2.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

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
    std::string_view Id;    // tags of version 3 and 4
    std::string_view IdV2;  // tags of version 2
};

constexpr std::array<FrameName, kSlotCount> kFrameNames = {{
    {"TIT2", "TT2"},
    {"TPE1", "TP1"},
    {"TALB", "TAL"},
    {"TRCK", "TRK"},
    {"TYER", "TYE"},
    {"TCON", "TCO"},
    {"COMM", "COM"},
    {"TCOM", "TCM"},
    {"TENC", "TEN"},
    {"TCOP", "TCR"},
    {"TLAN", "TLA"},
    {"WXXX", "WXX"},
    {"TDRC", "TOR"},
    {"TOPE", "TOA"},
    {"TIT1", "TT1"},
    {"TOAL", "TOT"},
    {"TSIZ", "TSI"},
}};

using Body = std::vector<uint8_t>;

// Working record of one read.
struct TagInfo {
    // Collected bodies, each empty or exactly kSlotSize bytes.
    std::array<Body, kSlotCount> Frame;
};

// The slot of a frame id; a v2.2 id, also one padded to four bytes, is looked up among the
// v2.2 ids.
std::optional<size_t> SlotOf(std::string_view id) {
    const std::string_view v22Id = V22IdIn(id);
    for (size_t slot = 0; slot < kSlotCount; ++slot)
        if (v22Id.empty() ? kFrameNames[slot].Id == id : kFrameNames[slot].IdV2 == v22Id) return slot;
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

std::string SlotText(const Body& slot) {
    return slot.empty() ? std::string() : DecodeText(TextEncodingOf(slot[0]), std::span(slot).subspan(1));
}

std::string CommentText(const Body& slot) {
    if (slot.empty()) return {};
    const TextEncoding encoding = TextEncodingOf(slot[0]);
    return DecodeText(encoding, AfterDescription(encoding, std::span(slot).subspan(4)));  // language code
}

// The URL of a user link is ISO-8859-1 whatever encoding its description has.
std::string LinkText(const Body& slot) {
    if (slot.empty()) return {};
    return DecodeText(encLatin1, AfterDescription(TextEncodingOf(slot[0]), std::span(slot).subspan(1)));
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

std::string FirstNonEmpty(std::string text, const Body& fallback) {
    return text.empty() ? SlotText(fallback) : text;
}

void DeriveFields(TID3v2& tag, const TagInfo& info) {
    const auto& slot = info.Frame;
    tag.Title = FirstNonEmpty(SlotText(slot[slTitle]), slot[slContentGroup]);
    tag.Artist = FirstNonEmpty(SlotText(slot[slArtist]), slot[slOriginalArtist]);
    tag.Album = FirstNonEmpty(SlotText(slot[slAlbum]), slot[slOriginalAlbum]);
    tag.TrackText = SlotText(slot[slTrack]);
    tag.Track = TrackNumber(tag.TrackText);
    tag.Year = SlotText(slot[slYear]);
    if (tag.Year.empty()) tag.Year = Utf8Prefix(SlotText(slot[slRecordingTime]), 4);
    tag.Genre = GenreName(SlotText(slot[slGenre]));
    tag.Comment = CommentText(slot[slComment]);
    tag.Composer = SlotText(slot[slComposer]);
    tag.Encoder = SlotText(slot[slEncoder]);
    tag.Rights = SlotText(slot[slRights]);
    tag.Language = SlotText(slot[slLanguage]);
    tag.Link = LinkText(slot[slLink]);
    tag.AudioSize = SlotText(slot[slAudioSize]);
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
