/*
 * Runs TID3v1Tag against 128-byte records at the end of memory streams: what a load reads, what a
 * save writes and what both leave alone. Record builds the bytes to load or to expect, and
 * LastRecord fetches the ones a save left behind. The object remembers the record it loaded, so
 * saving after a load gives back the old bytes if no field changed and a newly laid out record
 * otherwise. A stream without a record makes a load fail and a save append one.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "id3v2/ID3v1Tag.h"
#include "support/TestFiles.h"

namespace sleevit {
namespace {

using test::Bytes;
using test::Concat;
using test::NoiseBytes;
using namespace std::string_literals;

// A 128-byte record: "TAG" then `fields` placed at their offsets, the rest `fill`.
Bytes Record(std::initializer_list<std::pair<size_t, std::string>> fields, uint8_t fill = 0) {
    // Offsets used below: title 3, artist 33, album 63, year 93, comment 97, track 126, genre 127.
    // Texts are not cut to their field, so one that is too long runs into the next field or past
    // the record.
    Bytes record(128, fill);
    std::copy_n("TAG", 3, record.begin());
    for (const auto& [offset, text] : fields) std::copy(text.begin(), text.end(), record.begin() + offset);
    return record;
}

// Needs a stream of at least 128 bytes.
Bytes LastRecord(const TMemoryStream& stream) {
    const auto& bytes = stream.Bytes();
    return Bytes(bytes.end() - 128, bytes.end());
}

// The explicit length 4 keeps the zero byte in the expected id; a plain literal would end before
// it.
TEST(ID3v1Tag, ANewObjectIsAnEmptyV11Record) {
    const TID3v1Tag tag;
    EXPECT_EQ(tag.FrameIDString(), std::string("TAG\0", 4));
    EXPECT_EQ(tag.ShortName, "ID3v1 Tag");
    EXPECT_EQ(tag.LongName, "ID3v1 Tag");
    EXPECT_TRUE(tag.IsV11);
    EXPECT_FALSE(tag.Modified);
    EXPECT_EQ(tag.GetSize(), 0);
}

TEST(ID3v1Tag, ReadsTheFieldsAndTrimsPadding) {
    // Filled with blanks, so each text is followed by padding up to its field's end. The title
    // also has a control character behind its blanks, and trimming has to remove both kinds.
    Bytes record = Record({{3, "  Title  \x01"}, {33, "Artist"}, {63, "Album\0junk"s}, {93, "1999"}}, ' ');
    record[97] = 'C';
    // A zero at 125 followed by a nonzero byte marks the record as v1.1 and makes that byte the
    // track number.
    record[125] = 0;
    record[126] = 7;
    record[127] = 17;
    TMemoryStream stream(Concat({NoiseBytes(300), record}));
    // The record starts at 300. Setting the position elsewhere shows that the load finds the
    // record from the stream's end and puts the position back.
    stream.SetPosition(42);

    TID3v1Tag tag;
    ASSERT_TRUE(tag.LoadFromStream(stream));
    EXPECT_EQ(tag.Title, "Title");
    EXPECT_EQ(tag.Artist, "Artist");
    EXPECT_EQ(tag.Album, "Album");  // nothing after the first zero byte
    EXPECT_EQ(tag.Year, "1999");
    EXPECT_EQ(tag.Comment, "C");
    EXPECT_EQ(tag.Genre, 17);
    EXPECT_TRUE(tag.IsV11);
    EXPECT_EQ(tag.Track, 7);
    EXPECT_EQ(stream.Position(), 42);
}

TEST(ID3v1Tag, TellsV10FromV11ByBytes125And126) {
    struct Case {
        uint8_t byte125, byte126;
        bool isV11;
        uint8_t track;
        std::string comment;
    };
    // The comment field holds 30 letters unless byte 125 or 126 is zero.
    const Case cases[] = {
        {0, 7, true, 7, std::string(28, 'c')},
        {0, 0, false, 0, std::string(28, 'c')},
        {'x', 'y', false, 0, std::string(28, 'c') + "xy"},
        {'x', 0, false, 0, std::string(28, 'c') + "x"},
    };
    for (const auto& c : cases) {
        // The 28 letters fill offsets 97 to 124, so the two bytes under test directly follow the
        // comment. A zero in both means v1.0 without a track, not v1.1 with track 0.
        Bytes record = Record({{97, std::string(28, 'c')}});
        record[125] = c.byte125;
        record[126] = c.byte126;
        TMemoryStream stream(record);
        TID3v1Tag tag;
        ASSERT_TRUE(tag.LoadFromStream(stream));
        EXPECT_EQ(tag.IsV11, c.isV11) << int(c.byte125) << " " << int(c.byte126);
        EXPECT_EQ(tag.Track, c.track) << int(c.byte125) << " " << int(c.byte126);
        EXPECT_EQ(tag.Comment, c.comment) << int(c.byte125) << " " << int(c.byte126);
    }
}

// Space padding, a comment with text behind a zero byte, and garbage in every gap.
Bytes IrregularRecord() {
    Bytes old = Record({{3, "Title"}, {97, "abc"}}, ' ');
    // The zero ends the comment at "abc" and hides "more". The nonzero byte at 125 makes the
    // record v1.0.
    old[100] = 0;
    std::copy_n("more", 4, old.begin() + 101);
    old[125] = 'x';
    old[126] = 'y';
    old[127] = 5;
    return old;
}

// The hidden text and the blanks are in none of the fields, so a save that rebuilt the record from
// them would lose both. Change is judged by comparing values, not by whether a field was assigned.
TEST(ID3v1Tag, AnUntouchedRecordIsWrittenBackByteForByte) {
    const Bytes old = IrregularRecord();
    const Bytes audio = NoiseBytes(500);
    TMemoryStream stream(Concat({audio, old}));
    TID3v1Tag tag;
    ASSERT_TRUE(tag.LoadFromStream(stream));
    EXPECT_FALSE(tag.IsV11);
    EXPECT_EQ(tag.Comment, "abc");
    tag.Title = "Title";  // set to what it holds: nothing changed
    stream.SetPosition(10);
    ASSERT_TRUE(tag.SaveToStream(stream));
    EXPECT_EQ(stream.Bytes(), Concat({audio, old}));
    EXPECT_EQ(stream.Position(), 10);
}

// One changed field has the entire record laid out anew: blanks become zeros, and "more", "x" and
// "y" disappear. The genre, 5, is a field and stays.
TEST(ID3v1Tag, AChangedRecordIsRebuiltFromItsFields) {
    const Bytes audio = NoiseBytes(500);
    TMemoryStream stream(Concat({audio, IrregularRecord()}));
    TID3v1Tag tag;
    ASSERT_TRUE(tag.LoadFromStream(stream));
    tag.Album = "Album";
    ASSERT_TRUE(tag.SaveToStream(stream));

    Bytes expected = Record({{3, "Title"}, {63, "Album"}, {97, "abc"}});
    expected[127] = 5;
    // 500 + 128: the old record was replaced, not followed by a second one.
    EXPECT_EQ(stream.Size(), 628);
    EXPECT_EQ(LastRecord(stream), expected);
    EXPECT_TRUE(std::equal(audio.begin(), audio.end(), stream.Bytes().begin()));
}

// Byte 125 is zero from the fill and byte 126 is 7, so the record loads as v1.1. Its comment ends
// at 124, and a longer one must be cut to 28 characters instead of running over the track.
TEST(ID3v1Tag, V11RecordKeepsItsTrackBytes) {
    Bytes old = Record({{3, std::string(30, 'T')}, {97, "comment"}});
    old[126] = 7;
    TMemoryStream stream(old);
    TID3v1Tag tag;
    ASSERT_TRUE(tag.LoadFromStream(stream));
    tag.Comment = std::string(30, 'c');  // longer than a v1.1 comment can be
    ASSERT_TRUE(tag.SaveToStream(stream));

    const Bytes written = LastRecord(stream);
    // A text of 30 characters fills its field without a terminating zero.
    EXPECT_TRUE(std::all_of(written.begin() + 3, written.begin() + 33, [](uint8_t b) { return b == 'T'; }));
    EXPECT_EQ(Bytes(written.begin() + 97, written.begin() + 125), Bytes(28, 'c'));
    EXPECT_EQ(written[125], 0);
    EXPECT_EQ(written[126], 7);
}

TEST(ID3v1Tag, HighByteValuesSurviveTheRoundTrip) {
    std::string title;
    // The 30 values from 0xE0 to 0xFD fill the title field exactly. In memory the first one, 0xE0,
    // takes the two bytes C3 A0, so lengths in memory and in the record differ.
    for (int b = 0xE0; b < 0xFE; ++b) title.push_back(static_cast<char>(b));
    TMemoryStream stream(Record({{3, title}}));
    TID3v1Tag tag;
    ASSERT_TRUE(tag.LoadFromStream(stream));
    EXPECT_EQ(tag.Title.substr(0, 2), "\xC3\xA0");  // held in the system code page, UTF-8
    ASSERT_TRUE(tag.SaveToStream(stream));
    EXPECT_EQ(LastRecord(stream), Record({{3, title}}));
}

// Covers a long stream without the mark, one shorter than a record that does begin with the mark,
// and an empty one. Failure must leave the object as it was, position included.
TEST(ID3v1Tag, StreamWithoutRecordGivesFalseAndLeavesTheFields) {
    for (const Bytes& content : {NoiseBytes(400), Bytes{'T', 'A', 'G'}, Bytes{}}) {
        TMemoryStream stream(content);
        TID3v1Tag tag;
        tag.Title = "kept";
        EXPECT_FALSE(tag.LoadFromStream(stream));
        EXPECT_EQ(tag.Title, "kept");
        EXPECT_EQ(stream.Position(), 0);
    }
}

TEST(ID3v1Tag, SaveAppendsWhenTheStreamHasNoRecord) {
    const Bytes audio = NoiseBytes(300);
    TMemoryStream stream(audio);
    TID3v1Tag tag;
    tag.Artist = "Someone";
    tag.IsV11 = false;
    ASSERT_TRUE(tag.SaveToStream(stream));
    // 300 + 128: the audio stays in front and the record is added behind it. Its genre byte is 0,
    // the value a new object holds.
    EXPECT_EQ(stream.Size(), 428);
    EXPECT_EQ(LastRecord(stream), Record({{33, "Someone"}}));
}

}  // namespace
}  // namespace sleevit
