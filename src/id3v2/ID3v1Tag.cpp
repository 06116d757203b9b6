/*
 * Reads and writes a fixed 128-byte record at the end of a stream. Loading takes the stream's last
 * 128 bytes, checks the three letters at the front, decodes the fields to UTF-8 and keeps the raw
 * bytes beside them. Saving compares the fields with a fresh decoding of those raw bytes to choose
 * between writing them back and building a new record. Loading and saving both put the stream
 * position back where it was.
 */
#include "id3v2/ID3v1Tag.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <tuple>

#include "platform/Text.h"

namespace sleevit {
namespace {

constexpr int64_t kRecordSize = kID3v1RecordSize;
using RecordBytes = std::array<uint8_t, kRecordSize>;

// Byte offsets and widths of the record's fields.
struct RecordField {
    size_t offset;
    size_t width;
};
constexpr RecordField kTitle{3, 30};
constexpr RecordField kArtist{33, 30};
constexpr RecordField kAlbum{63, 30};
constexpr RecordField kYear{93, 4};
constexpr RecordField kComment{97, 30};
// The shorter comment covers bytes 97 to 124, since 97 + 28 = 125 is where the marker sits; the
// track number takes the last of the 30 bytes.
constexpr size_t kV11CommentWidth = 28;
constexpr size_t kV11Marker = 125;
constexpr size_t kTrack = 126;
constexpr size_t kGenre = 127;

bool BeginsWithTAG(const RecordBytes& record) {
    return record[0] == 'T' && record[1] == 'A' && record[2] == 'G';
}

// Reads the stream's last 128 bytes, wherever the position stands; false when the stream
// is shorter. The position is left as it was.
bool ReadLastRecord(TStream& stream, RecordBytes& record) {
    const int64_t here = stream.Position();
    const int64_t size = stream.Size();
    bool complete = false;
    // On a stream of 100 bytes the seek below would get the offset -28, so short streams skip it
    // and report an incomplete record.
    if (size >= kRecordSize) {
        stream.Seek(size - kRecordSize, SeekOrigin::Begin);
        complete = stream.Read(record.data(), kRecordSize) == kRecordSize;
    }
    stream.SetPosition(here);
    return complete;
}

bool StreamEndsWithRecord(TStream& stream) {
    RecordBytes record{};
    return ReadLastRecord(stream, record) && BeginsWithTAG(record);
}

// The field's bytes up to its first zero byte, at most `width` of them.
std::string_view FieldBytes(const RecordBytes& record, size_t offset, size_t width) {
    const auto* begin = reinterpret_cast<const char*>(record.data()) + offset;
    const std::string_view field(begin, width);
    // Without a zero byte, find returns npos and substr keeps the full width. The view points into
    // `record`, which must outlive it.
    return field.substr(0, field.find('\0'));
}

// Blanks, control characters and leftover padding (codes up to 32) count as padding.
std::string_view TrimPadding(std::string_view bytes) {
    // The cast matters where char is signed: accented letters, codes 128 and up, would be negative
    // there and be trimmed as padding.
    const auto isPadding = [](char c) { return static_cast<uint8_t>(c) <= 32; };
    while (!bytes.empty() && isPadding(bytes.front())) bytes.remove_prefix(1);
    while (!bytes.empty() && isPadding(bytes.back())) bytes.remove_suffix(1);
    return bytes;
}

// Record bytes are held as text in the system code page, one character per byte.
std::string ReadField(const RecordBytes& record, RecordField field) {
    return Latin1ToUtf8(TrimPadding(FieldBytes(record, field.offset, field.width)));
}

void WriteField(RecordBytes& record, RecordField field, const std::string& text) {
    const std::string bytes = Utf8ToLatin1(text);
    // The width limits converted bytes, so longer text is cut at the field's end. Shorter text
    // leaves the rest as it was, which is why BuildRecord starts from a zeroed record.
    std::copy_n(bytes.begin(), std::min(bytes.size(), field.width), record.begin() + field.offset);
}

void ReadFields(TID3v1Tag& tag, const RecordBytes& record) {
    tag.Title = ReadField(record, kTitle);
    tag.Artist = ReadField(record, kArtist);
    tag.Album = ReadField(record, kAlbum);
    tag.Year = ReadField(record, kYear);
    tag.Genre = record[kGenre];
    // A comment of 29 or 30 characters has a character at byte 125, so it is read at full width
    // and without a track. A zero there with track byte 0 also counts as the older layout.
    tag.IsV11 = record[kV11Marker] == 0 && record[kTrack] != 0;
    if (tag.IsV11) {
        const std::string_view comment = FieldBytes(record, kComment.offset, kComment.width);
        tag.Comment = Latin1ToUtf8(TrimPadding(comment.substr(0, kV11CommentWidth)));
        tag.Track = record[kTrack];
    } else {
        tag.Comment = ReadField(record, kComment);
        tag.Track = 0;
    }
}

// The record of the fields, each zero-filled over its width.
RecordBytes BuildRecord(const TID3v1Tag& tag) {
    RecordBytes record{};
    record[0] = 'T';
    record[1] = 'A';
    record[2] = 'G';
    WriteField(record, kTitle, tag.Title);
    WriteField(record, kArtist, tag.Artist);
    WriteField(record, kAlbum, tag.Album);
    WriteField(record, kYear, tag.Year);
    WriteField(record, kComment, tag.Comment);
    record[kGenre] = tag.Genre;
    // This must follow the comment's WriteField, which may fill all 30 bytes: the marker and track
    // replace its last two, so a 30-character comment keeps 28.
    if (tag.IsV11) {
        record[kV11Marker] = 0;
        record[kTrack] = tag.Track;
    }
    return record;
}

}  // namespace

TID3v1Tag::TID3v1Tag() {
    FrameID = {'T', 'A', 'G', '\0'};
    ShortName = "ID3v1 Tag";
    LongName = "ID3v1 Tag";
}

bool TID3v1Tag::LoadFromStream(TStream& stream) {
    RecordBytes record{};
    // A failed load leaves the fields and `record_` as they were.
    if (!ReadLastRecord(stream, record) || !BeginsWithTAG(record)) {
        Modified = false;
        return false;
    }
    ReadFields(*this, record);
    record_ = record;
    Modified = false;
    return true;
}

bool TID3v1Tag::Untouched() const {
    // Modified forces a rebuild even when the values are equal. Saving clears it but leaves
    // `record_` alone, so the comparison below still notices fields that differ from the bytes
    // once read.
    if (!record_ || Modified) return false;
    TID3v1Tag read;
    ReadFields(read, *record_);
    return std::tie(Title, Artist, Album, Year, Comment, Genre, Track, IsV11) ==
           std::tie(read.Title, read.Artist, read.Album, read.Year, read.Comment, read.Genre, read.Track,
                    read.IsV11);
}

bool TID3v1Tag::SaveToStream(TStream& stream) {
    const int64_t here = stream.Position();
    const int64_t size = stream.Size();
    // A 1000-byte stream that ends with a record is written from 872 and keeps its size; without
    // one, writing starts at 1000 and the stream grows to 1128.
    const int64_t place = StreamEndsWithRecord(stream) ? size - kRecordSize : size;
    const RecordBytes record = Record();
    stream.Seek(place, SeekOrigin::Begin);
    const bool written = stream.Write(record.data(), kRecordSize) == kRecordSize;
    stream.SetPosition(here);
    Modified = false;
    return written;
}

std::array<uint8_t, kRecordSize> TID3v1Tag::Record() const {
    // Untouched() is true only when `record_` holds a value, so it can be dereferenced here.
    return Untouched() ? *record_ : BuildRecord(*this);
}

FrameSummary TID3v1Tag::Summary() const {
    return {"TID3v1Tag",
            {{"title", Title},
             {"artist", Artist},
             {"album", Album},
             {"year", Year},
             {"comment", Comment},
             {"track", int64_t{Track}},
             {"genre", int64_t{Genre}},
             {"is_v11", IsV11}}};
}

}  // namespace sleevit
