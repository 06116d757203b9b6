/*
 * Builds small files byte by byte, an ID3v1 record, a Lyrics3 v2 block or both behind some noise,
 * and checks what the reader takes from them. Block and field helpers write the decimal sizes, and
 * the fixture puts the bytes in a temporary file, reads it with a new reader and keeps the
 * returned flag beside it. The tests cover the record alone, then lyrics fields laid over the
 * record, then files that are cut short or carry wrong sizes. The returned flag and the reader's
 * own flags are checked apart, since a file can yield a record and still return false.
 */
#include <gtest/gtest.h>

#include "readers/ID3v1.h"
#include "readers/TagBytes.h"
#include "support/TestFiles.h"

namespace sleevit {
namespace {

using namespace test;
using namespace std::string_literals;

// A Lyrics3 v2 block: marker, fields, size digits, end marker.
Bytes Lyrics3(const Bytes& fields) {
    // The six size digits count the start marker and the fields, but neither themselves nor the
    // end marker.
    const Bytes body = Concat({Text("LYRICSBEGIN"), fields});
    char size[7];
    std::snprintf(size, sizeof size, "%06zu", body.size());
    return Concat({body, Text(size), Text("LYRICS200")});
}

// A field is its id, five decimal digits for the length of the value, and the value, so "EAR" with
// "Band" becomes EAR00004Band.
Bytes Field(const std::string& id, const std::string& value) {
    char length[6];
    std::snprintf(length, sizeof length, "%05zu", value.size());
    return Concat({Text(id), Text(length), Text(value)});
}

class ID3v1Reader : public testing::Test {
protected:
    TID3v1 Read(const Bytes& file) {
        const auto path = (dir_ / "song.mp3").string();
        WriteFileBytes(path, file);
        TID3v1 reader;
        result_ = reader.ReadFromFile(path);
        return reader;
    }
    // The noise matters for the result: with 14 bytes or fewer in front of the record ReadFromFile
    // returns false, though the record is still read.
    TID3v1 ReadRecord(const Bytes& record) { return Read(Concat({NoiseBytes(300), record})); }

    TempDir dir_;
    bool result_ = false;
};

TEST_F(ID3v1Reader, ReadsTheRecordFields) {
    const auto reader = ReadRecord(Id3v1Record("Title", "Band", "Album", "1999", "Comment", 0, 7, 17));
    EXPECT_TRUE(result_);
    EXPECT_TRUE(reader.Exists);
    // Version 2 means a record with a track number; one without is version 1.
    EXPECT_EQ(reader.Version, 2);
    EXPECT_EQ(reader.Title, "Title");
    EXPECT_EQ(reader.Artist, "Band");
    EXPECT_EQ(reader.Album, "Album");
    EXPECT_EQ(reader.Year, "1999");
    EXPECT_EQ(reader.Comment, "Comment");
    EXPECT_EQ(reader.Track, 7);
    EXPECT_EQ(reader.GenreID, 17);
    EXPECT_FALSE(reader.HasLyrics);
}

TEST_F(ID3v1Reader, TextFieldsLoseOnlyTrailingPadding) {
    struct Case {
        std::string field;
        std::string artist;
    };
    // Trailing spaces and control bytes go while leading spaces stay, and a full 30-byte field
    // needs no terminator. Text comes out as UTF-8, so the single Latin-1 byte F6 becomes C3 B6.
    const Case cases[] = {
        {"Band", "Band"},
        {"Band" + std::string(26, ' '), "Band"},
        {"  Band \x01", "  Band"},
        // The search field uses the part before the zero byte; the reader keeps all of it.
        {"Ban\0d"s, "Ban\0d"s},
        {"Bj\xF6rk", "Bj\xC3\xB6rk"},
        {std::string(30, 'x'), std::string(30, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(ReadRecord(Id3v1Record("", c.field, "", "", "", 0, 0, 0)).Artist, c.artist);
    }
}

TEST_F(ID3v1Reader, Version11IsMarkedByAZeroOrABlankInByte125) {
    // The comment field covers bytes 97 to 126, so bytes 125 and 126 are its last two. With 0 and
    // 7 there, 7 is the track and 28 comment bytes are left; with 'c' and 0 there is no marker, so
    // the comment keeps 29.
    const std::string comment(30, 'c');
    struct Case {
        uint8_t byte125, byte126;
        uint8_t version, track;
        size_t commentLength;
    };
    // Padding in bytes 125 and 126 is trimmed off a version-1 comment like any other.
    const Case cases[] = {
        {0, 7, 2, 7, 28},       {0x20, 0x35, 2, 53, 28}, {0, 0, 1, 0, 28},
        {0x20, 0x20, 1, 0, 28}, {'c', 'c', 1, 0, 30},    {'c', 0, 1, 0, 29},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.byte125} << "/" << int{c.byte126});
        Bytes record = Id3v1Record("", "", "", "", comment, 0, 0, 0);
        record[125] = c.byte125;
        record[126] = c.byte126;
        const auto reader = ReadRecord(record);
        EXPECT_EQ(reader.Version, c.version);
        EXPECT_EQ(reader.Track, c.track);
        EXPECT_EQ(reader.Comment.size(), c.commentLength);
    }
}

TEST_F(ID3v1Reader, Lyrics3FieldsReplaceTheRecordFields) {
    // At 45 characters the name cannot fit the record's 30-byte field, so a full match proves that
    // it came from the lyrics block.
    const std::string longArtist = "An artist name of forty-five characters, yes.";
    ASSERT_EQ(longArtist.size(), 45u);
    const Bytes block =
        Lyrics3(Concat({Field("IND", "11"), Field("EAR", " " + longArtist + " "), Field("EAL", ""),
                        Field("ETT", "Long title"), Field("AUT", "Author"), Field("INF", "Info"),
                        Field("IMG", " a.jpg||\r\n"), Field("LYR", "one\rtwo\r\nthree\n")}));
    const auto reader =
        Read(Concat({NoiseBytes(300), block,
                     Id3v1Record("Title", longArtist.substr(0, 30), "Album", "", "Comment", 0, 0, 0)}));
    EXPECT_TRUE(result_);
    EXPECT_TRUE(reader.HasLyrics);
    // The 15 bytes left out are the six size digits and the nine of LYRICS200.
    EXPECT_EQ(reader.LyricsSize, static_cast<int32_t>(block.size() - 15));
    EXPECT_EQ(reader.Artist, longArtist);
    EXPECT_EQ(reader.Album, "");  // an empty field replaces the record's text too
    EXPECT_EQ(reader.Title, "Long title");
    EXPECT_EQ(reader.Author, "Author");
    EXPECT_EQ(reader.Comment, "Info");
    // Image links keep their blanks and line breaks, while the artist above lost the blank at both
    // ends.
    EXPECT_EQ(reader.ImageLinks, " a.jpg||\r\n");
    // A lone CR, a CR LF and a lone LF each count as one line break; inner ones come out as CR LF
    // and the one at the end is dropped.
    EXPECT_EQ(reader.Lyrics, "one\r\ntwo\r\nthree");
}

TEST_F(ID3v1Reader, Lyrics3BlockAtTheEndOfAFileWithoutRecord) {
    const auto reader = Read(Concat({NoiseBytes(300), Lyrics3(Field("EAR", "Band"))}));
    EXPECT_TRUE(result_);
    // Exists speaks for the 128-byte record only, so it stays false although the block gave an
    // artist.
    EXPECT_FALSE(reader.Exists);
    EXPECT_TRUE(reader.HasLyrics);
    EXPECT_EQ(reader.Artist, "Band");
}

TEST_F(ID3v1Reader, UnknownLyrics3FieldEndsTheWalk) {
    const auto reader = Read(Concat(
        {NoiseBytes(300), Lyrics3(Concat({Field("EAR", "Band"), Field("XYZ", "?"), Field("EAL", "Album")})),
         Id3v1Record("", "", "Record album", "", "", 0, 0, 0)}));
    EXPECT_TRUE(result_);
    EXPECT_EQ(reader.Artist, "Band");
    // The EAL field behind the unknown one is not reached, so the album stays the record's.
    EXPECT_EQ(reader.Album, "Record album");
}

TEST_F(ID3v1Reader, HostileAndShortFiles) {
    const Bytes record = Id3v1Record("", "Band", "", "", "", 0, 0, 0);
    const Bytes blockBody = Concat({Text("LYRICSBEGIN"), Field("EAR", "Lyrics artist")});
    struct Case {
        const char* name;
        Bytes file;
        bool result;
        bool exists;
        bool hasLyrics;
        int32_t lyricsSize;
        std::string artist;
    };
    // A false result does not mean that nothing was read. In the 999999 row the block cannot fit
    // in the file, yet LyricsSize keeps the number and the record still gives its artist. A size
    // that is no number, is zero, or leads to no start marker leaves LyricsSize at 0 and the
    // result true. In the last row 34 is 11 for the marker, 13 for the EAR field and 10 for
    // EAL99999ab; that field claims 99999 bytes and has two, so the read fails but keeps "Early".
    const Case cases[] = {
        {"empty file", {}, false, false, false, 0, ""},
        {"five bytes", Text("TAG12"), false, false, false, 0, ""},
        {"127 bytes", Bytes(record.begin(), record.end() - 1), false, false, false, 0, ""},
        {"only the record", record, false, true, false, 0, "Band"},
        {"record and 14 bytes before it", Concat({NoiseBytes(14), record}), false, true, false, 0, "Band"},
        {"size before the file's start", Concat({Text("LYRICSBEGIN"), Text("999999LYRICS200"), record}),
         false, true, false, 999999, "Band"},
        {"size not a number", Concat({NoiseBytes(20), blockBody, Text("12x456LYRICS200"), record}), true,
         true, false, 0, "Band"},
        {"size zero", Concat({NoiseBytes(20), blockBody, Text("000000LYRICS200"), record}), true, true, false,
         0, "Band"},
        {"size pointing at no block", Concat({NoiseBytes(40), Text("000020LYRICS200"), record}), true, true,
         false, 0, "Band"},
        {"field past the end",
         Concat({NoiseBytes(200), Text("LYRICSBEGIN"), Field("EAR", "Early"), Text("EAL99999ab"),
                 Text("000034LYRICS200")}),
         false, false, true, 34, "Early"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reader = Read(c.file);
        EXPECT_EQ(result_, c.result);
        EXPECT_EQ(reader.Exists, c.exists);
        EXPECT_EQ(reader.HasLyrics, c.hasLyrics);
        EXPECT_EQ(reader.Artist, c.artist);
        EXPECT_EQ(reader.LyricsSize, c.lyricsSize);
    }
}

TEST_F(ID3v1Reader, MissingFileIsFalseAndCleared) {
    TID3v1 reader;
    reader.Exists = true;
    reader.Artist = "stale";
    EXPECT_FALSE(reader.ReadFromFile((dir_ / "missing.mp3").string()));
    EXPECT_FALSE(reader.Exists);
    EXPECT_EQ(reader.Artist, "");
    // A cleared reader holds version 1 and genre 255, not zeros, so an unset genre differs from
    // genre 0.
    EXPECT_EQ(reader.Version, 1);
    EXPECT_EQ(reader.GenreID, 255);
}

}  // namespace
}  // namespace sleevit
