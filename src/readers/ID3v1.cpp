/*
 * Reads the last 128 bytes as a record, then looks for a lyrics block ending where the record
 * starts, or at the end of the file when there is none. The record goes first, so that the block's
 * fields overwrite its texts. A missing record or block is no failure, but a read the stream
 * cannot fill ends the work with false and keeps what was gathered.
 */
#include "readers/ID3v1.h"

#include <array>
#include <vector>

#include "platform/ByteReader.h"
#include "platform/StrToInt.h"
#include "platform/Text.h"
#include "readers/ReaderSupport.h"

namespace sleevit {
namespace {

constexpr int64_t kRecordSize = 128;
// Size digits (6) and "LYRICS200" (9) that end a Lyrics3 v2 block.
constexpr int64_t kLyricsFooterSize = 15;
constexpr std::string_view kLyricsBegin = "LYRICSBEGIN";
constexpr std::string_view kLyricsEnd = "LYRICS200";

// A record field: its bytes with the trailing padding cut; zero bytes inside it stay.
std::string RecordText(std::span<const uint8_t> field) {
    return Latin1ToUtf8(TrimTrailingPadding(AsChars(field)));
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    // The search resumes behind the inserted text; otherwise the CR inside an inserted CR LF would
    // be found again without end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Lone carriage returns become line breaks; existing CR LF pairs stay as they are.
std::string LyricsText(std::string_view value) {
    // CR LF first grows to CR LF LF, which the second pass shrinks back; a lone CR becomes CR LF
    // and stays.
    return ReplaceAll(ReplaceAll(std::string(TrimPadding(value)), "\r", "\r\n"), "\r\n\n", "\r\n");
}

}  // namespace

void TID3v1::Clear() {
    Exists = false;
    Version = 1;
    Title.clear();
    Artist.clear();
    Album.clear();
    Year.clear();
    Comment.clear();
    Track = 0;
    GenreID = 255;
    HasLyrics = false;
    LyricsSize = 0;
    ImageLinks.clear();
    Author.clear();
    Lyrics.clear();
}

bool TID3v1::ReadFromFile(const std::string& fileName) {
    // Cleared before opening, so a file that cannot be opened leaves no texts of the previous one.
    Clear();
    const auto stream = OpenForReading(fileName);
    return stream && ReadFromStream(*stream);
}

bool TID3v1::ReadFromStream(TStream& stream) {
    Clear();
    const int64_t fileSize = stream.Size();
    std::array<uint8_t, kRecordSize> record{};
    if (!ReadAt(stream, fileSize - kRecordSize, record)) return false;
    if (AsChars(record).starts_with("TAG")) ReadRecord(record);
    return ReadLyrics3(stream, Exists ? fileSize - kRecordSize : fileSize);
}

void TID3v1::ReadRecord(std::span<const uint8_t, 128> record) {
    Exists = true;
    const uint8_t marker = record[125];
    const uint8_t track = record[126];
    // An ID3v1.1 record gives up the comment's last two bytes: 0 and then 7 mean track 7 and a
    // 28-byte comment, while two blanks are mere padding of a 30-byte one.
    const bool isV11 = (marker == 0 && track != 0) || (marker == ' ' && track != ' ');
    Version = isV11 ? 2 : 1;
    Title = RecordText(record.subspan(3, 30));
    Artist = RecordText(record.subspan(33, 30));
    Album = RecordText(record.subspan(63, 30));
    Year = RecordText(record.subspan(93, 4));
    Comment = RecordText(record.subspan(97, isV11 ? 28 : 30));
    if (isV11) Track = track;
    GenreID = record[127];
}

bool TID3v1::ReadLyrics3(TStream& stream, int64_t blockEnd) {
    std::array<uint8_t, kLyricsFooterSize> footer{};
    if (!ReadAt(stream, blockEnd - kLyricsFooterSize, footer)) return false;
    const std::string_view footerText = AsChars(footer);
    if (footerText.substr(6) != kLyricsEnd) return true;
    LyricsSize = StrToIntDef(footerText.substr(0, 6), 0);
    if (LyricsSize <= 0) return true;
    // The size counts from the begin mark up to the size digits: a block ending at 1000 with size
    // 200 starts at 1000 - 15 - 200 = 785.
    const int64_t blockStart = blockEnd - kLyricsFooterSize - LyricsSize;
    std::array<uint8_t, kLyricsBegin.size()> begin{};
    if (!ReadAt(stream, blockStart, begin)) return false;
    if (AsChars(begin) != kLyricsBegin) {
        LyricsSize = 0;
        return true;
    }
    // Set before the walk, so it holds even when a field then fails to read.
    HasLyrics = true;
    return ReadLyrics3Fields(stream, blockStart + static_cast<int64_t>(begin.size()));
}

bool TID3v1::ReadLyrics3Fields(TStream& stream, int64_t position) {
    const int64_t fileSize = stream.Size();
    while (true) {
        std::array<uint8_t, 8> fieldHeader{};
        if (!ReadAt(stream, position, fieldHeader)) return false;
        const std::string_view id = AsChars(fieldHeader).substr(0, 3);
        // Behind the last field the block's own size digits stand here, which end the walk.
        const auto length = TryStrToInt(AsChars(fieldHeader).substr(3));
        // For a size of 200 the 8 bytes there are "000200LY", and "200LY" is no number.
        if (!length || *length < 0) return true;
        position += static_cast<int64_t>(fieldHeader.size());
        // Checked before the buffer is allocated, so a wrong length cannot ask for more than the
        // file holds.
        if (*length > fileSize - position) return false;
        std::vector<uint8_t> bytes(static_cast<size_t>(*length));
        if (!ReadAt(stream, position, bytes)) return false;
        position += *length;

        const std::string_view value = AsChars(bytes);
        if (id == "IND") continue;
        // A field replaces the earlier text even when its own is empty; an unknown id ends the
        // walk with success.
        if (id == "LYR")
            Lyrics = Latin1ToUtf8(LyricsText(value));
        else if (id == "INF")
            Comment = Latin1ToUtf8(TrimPadding(value));
        else if (id == "AUT")
            Author = Latin1ToUtf8(TrimPadding(value));
        else if (id == "EAL")
            Album = Latin1ToUtf8(TrimPadding(value));
        else if (id == "EAR")
            Artist = Latin1ToUtf8(TrimPadding(value));
        else if (id == "ETT")
            Title = Latin1ToUtf8(TrimPadding(value));
        else if (id == "IMG")
            ImageLinks = Latin1ToUtf8(value);
        else
            return true;
    }
}

}  // namespace sleevit
