/*
 * Builds ID3v2 tags from frames, writes them to a temporary file and checks the fields the reader
 * fills. One group of cases varies the text encoding inside a single artist frame, another varies
 * the layout around the frames: tag version, size coding, extended header, footer,
 * unsynchronisation and frame flags. Further tests cover the rules that pick a value when several
 * frames could supply it, the 500-byte limit on a kept body, and damaged or missing tags. Both
 * parameterised groups share the fixture that writes and reads the file, so a test looks at the
 * returned reader and at the flag left in the fixture.
 */
#include <gtest/gtest.h>

#include "readers/ID3v2.h"
#include "readers/TagBytes.h"
#include "support/TestFiles.h"

namespace sleevit {
namespace {

using namespace test;
using namespace std::string_literals;

// Each Read overwrites the same file in the fixture's own directory and uses a new reader, so
// several reads in one test do not affect each other. The reader is returned by value, and its
// success flag stays in result_ until the next Read.
class ID3v2Reader : public testing::Test {
protected:
    TID3v2 Read(const Bytes& file) {
        const auto path = (dir_ / "song.mp3").string();
        WriteFileBytes(path, file);
        TID3v2 reader;
        result_ = reader.ReadFromFile(path);
        return reader;
    }
    // A version-3 tag with these frames, 20 bytes of padding and some audio behind it.
    TID3v2 ReadV3(const Bytes& frames) {
        return Read(Concat({Tag(3, 0, Concat({frames, Zeros(20)})), NoiseBytes(64)}));
    }

    TempDir dir_;
    bool result_ = false;
};

// The body is the whole content of a TPE1 frame: an encoding byte, then the text in that encoding.
struct TextCase {
    const char* name;
    Bytes body;
    std::string artist;
};

// GoogleTest finds this overload through the type's namespace and prints the case name instead of
// dumping the bytes.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class ID3v2Text : public ID3v2Reader, public testing::WithParamInterface<TextCase> {};

TEST_P(ID3v2Text, DecodesTheArtistToUtf8) {
    const auto reader = ReadV3(FrameV3("TPE1", GetParam().body));
    EXPECT_EQ(reader.Artist, GetParam().artist);
}

const Bytes kBomLE{0xFF, 0xFE};
const Bytes kBomBE{0xFE, 0xFF};

// The leading byte picks the encoding: 1 is UTF-16 with an optional byte order mark, 2 is
// big-endian UTF-16 without one, 3 is UTF-8. UTF-16 text has to be taken in whole units:
// little-endian U+01FF is FF 01, and its FF is no mark. A surrogate pair must become one
// character, so D83C DFB8 gives the four bytes F0 9F 8E B8 and not two sequences of three. The
// suite's names may hold only letters, digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(
    Encodings, ID3v2Text,
    testing::Values(
        TextCase{"Latin1", Concat({Latin1Body("Band"), Zeros(1)}), "Band"},
        TextCase{"Latin1IsIso8859_1", Latin1Body("Bj\xF6rk"), "Bj\xC3\xB6rk"},
        TextCase{"PaddingTrimmedBothEnds", Latin1Body(" \tBand \x01"), "Band"},
        TextCase{"ZeroByteInsideLatin1Stays", Latin1Body("Band\0Other"s), "Band\0Other"s},
        TextCase{"Utf16LittleEndianBom", TextBody(1, Concat({kBomLE, Utf16(u"Band", false), Zeros(2)})),
                 "Band"},
        TextCase{"Utf16BigEndianBom", TextBody(1, Concat({kBomBE, Utf16(u"Band", true)})), "Band"},
        TextCase{"Utf16WithoutBomIsLittleEndian", TextBody(1, Utf16(u"Band", false)), "Band"},
        TextCase{"Utf16EndsAtZeroUnit",
                 TextBody(1, Concat({kBomLE, Utf16(u"One", false), Zeros(2), Utf16(u"Two", false)})), "One"},
        // Units whose low byte is FF are characters like any other.
        TextCase{"Utf16UnitWithLowByteFF", TextBody(1, Concat({kBomLE, Utf16(u"\u00FF\u01FF", false)})),
                 "\xC3\xBF\xC7\xBF"},
        TextCase{"Utf16SurrogatePairJoined", TextBody(1, Concat({kBomBE, Utf16(u"A\U0001F3B8", true)})),
                 "A\xF0\x9F\x8E\xB8"},
        TextCase{"Utf16BigEndianWithoutBom", TextBody(2, Utf16(u"Caf\u00E9", true)), "Caf\xC3\xA9"},
        TextCase{"Utf8", TextBody(3, Text("Caf\xC3\xA9 \xE2\x98\x95")), "Caf\xC3\xA9 \xE2\x98\x95"},
        TextCase{"Utf8MalformedByteReplaced",
                 TextBody(3, Text("A\xFF"
                                  "B")),
                 "A\xEF\xBF\xBD"
                 "B"},
        TextCase{"EmptyBody", Bytes{}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ID3v2Reader, ArtistFallsBackToOriginalArtistWhenItGivesNothing) {
    const Bytes tope = FrameV3("TOPE", Latin1Body("Original"));
    EXPECT_EQ(ReadV3(tope).Artist, "Original");
    // Blanks are trimmed before the choice is made, so a TPE1 of two spaces counts as empty and
    // TOPE is used.
    EXPECT_EQ(ReadV3(Concat({FrameV3("TPE1", Latin1Body("  ")), tope})).Artist, "Original");
    // An encoding byte above 3 makes the frame unreadable.
    EXPECT_EQ(ReadV3(Concat({FrameV3("TPE1", TextBody(4, Text("Band"))), tope})).Artist, "Original");
    EXPECT_EQ(ReadV3(FrameV3("TPE1", TextBody(4, Text("Band")))).Artist, "");
    // The order of the frames does not decide: TPE1 wins although TOPE comes first.
    EXPECT_EQ(ReadV3(Concat({tope, FrameV3("TPE1", Latin1Body("Band"))})).Artist, "Band");
}

TEST_F(ID3v2Reader, LaterFrameWithTheSameIdWins) {
    EXPECT_EQ(
        ReadV3(Concat({FrameV3("TALB", Latin1Body("First")), FrameV3("TALB", Latin1Body("Second"))})).Album,
        "Second");
}

// Every field from its frame, in a v2.3 tag and, by the v2.2 ids, in a v2.2 tag, where the
// original release year stands in for the recording time v2.2 lacks.
TEST_F(ID3v2Reader, FillsEveryFieldFromItsFrames) {
    // Title, artist and album come from second-choice frames here, as the tag has no TIT2, TPE1 or
    // TALB. COMM carries a three-letter language and a description ended by a zero byte before its
    // text, and WXXX a description before its link; neither description may show up in the field.
    const struct {
        const char* id;
        const char* v22Id;
        Bytes body;
    } frames[] = {
        {"TIT1", "TT1", Latin1Body("Group")},
        {"TOPE", "TOA", Latin1Body("Original artist")},
        {"TOAL", "TOT", Latin1Body("Original album")},
        {"TRCK", "TRK", Latin1Body("7/12")},
        {"TDRC", "TOR", Latin1Body("2005-09-05")},
        {"TCON", "TCO", Latin1Body("(17)Rock")},
        {"COMM", "COM", Concat({Latin1Body("eng"), Text("description"), Zeros(1), Text("The comment")})},
        {"TCOM", "TCM", Latin1Body("Composer")},
        {"TENC", "TEN", Latin1Body("Encoder")},
        {"TCOP", "TCR", Latin1Body("Rights")},
        {"TLAN", "TLA", Latin1Body("eng")},
        {"WXXX", "WXX", Concat({Latin1Body("home"), Zeros(1), Text("http://example.org/")})},
        {"TSIZ", "TSI", Latin1Body("12345")},
    };
    // One set of expectations serves both versions, so each v2.2 id has to lead to the same field
    // as its four-letter partner.
    for (const uint8_t version : {3, 2}) {
        SCOPED_TRACE(version);
        Bytes tag;
        for (const auto& f : frames)
            tag = Concat({tag, version == 3 ? FrameV3(f.id, f.body) : FrameV2(f.v22Id, f.body)});
        const auto reader = Read(Concat({Tag(version, 0, Concat({tag, Zeros(20)})), NoiseBytes(64)}));
        EXPECT_TRUE(result_);
        EXPECT_TRUE(reader.Exists);
        EXPECT_EQ(reader.Version, version);
        EXPECT_EQ(reader.Title, "Group");
        EXPECT_EQ(reader.Artist, "Original artist");
        EXPECT_EQ(reader.Album, "Original album");
        EXPECT_EQ(reader.TrackText, "7/12");
        // The track number is the digits before the slash, while TrackText keeps "7/12" whole.
        EXPECT_EQ(reader.Track, 7);
        // The year is the first four characters of the date 2005-09-05.
        EXPECT_EQ(reader.Year, "2005");
        // The number in brackets is dropped and the text behind it kept.
        EXPECT_EQ(reader.Genre, "Rock");
        EXPECT_EQ(reader.Comment, "The comment");
        EXPECT_EQ(reader.Composer, "Composer");
        EXPECT_EQ(reader.Encoder, "Encoder");
        EXPECT_EQ(reader.Rights, "Rights");
        EXPECT_EQ(reader.Language, "eng");
        EXPECT_EQ(reader.Link, "http://example.org/");
        EXPECT_EQ(reader.AudioSize, "12345");
    }
    // Under a v2.3 header the original release year is no recording time.
    EXPECT_EQ(ReadV3(FrameV3("TORY", Latin1Body("1971"))).Year, "");
}

TEST_F(ID3v2Reader, DerivedFieldRules) {
    // TYER and TDRC are both in the tag, with different years, to show which one is taken.
    const auto frames = [](const std::string& track, const std::string& genre) {
        return Concat({FrameV3("TYER", Latin1Body("1999")), FrameV3("TDRC", Latin1Body("2005")),
                       FrameV3("TRCK", Latin1Body(track)), FrameV3("TCON", Latin1Body(genre))});
    };
    auto reader = ReadV3(frames("A1", "(17)"));
    // TYER is preferred to TDRC, although TDRC comes later in the tag.
    EXPECT_EQ(reader.Year, "1999");
    // "A1" does not start with a digit, so there is no number and the track is 0.
    EXPECT_EQ(reader.Track, 0);
    // Nothing follows the bracket, and the number in it is not turned into a genre name.
    EXPECT_EQ(reader.Genre, "");
    reader = ReadV3(frames("70001", "Rock"));
    // The track is kept in 16 bits: 70001 - 65536 = 4465.
    EXPECT_EQ(reader.Track, 70001 & 0xFFFF);
    EXPECT_EQ(reader.Genre, "Rock");
    reader = ReadV3(frames("", "(1)(2)Pop"));
    EXPECT_EQ(reader.Track, 0);
    // All leading bracketed numbers are skipped, not just the first.
    EXPECT_EQ(reader.Genre, "Pop");
}

TEST_F(ID3v2Reader, UnicodeCommentAndLinkSkipTheirDescriptions) {
    // The description is little-endian and the comment big-endian, so each needs its own mark
    // read. The description's bytes are 64 00 00 01 and then the 00 00 that ends it. A search byte
    // by byte would stop at the zeros shared by 'd' and U+0100, so the end has to be looked for in
    // whole two-byte units.
    const Bytes comment = Concat({TextBody(1, Text("eng")), kBomLE, Utf16(u"d\u0100", false), Zeros(2),
                                  kBomBE, Utf16(u"Gr\u00FC\u00DFe", true), Zeros(2)});
    // The URL is ISO-8859-1 whatever encoding the description has.
    const Bytes link =
        Concat({TextBody(1, Concat({kBomLE, Utf16(u"site", false)})), Zeros(2), Text("http://x.org/")});
    const auto reader = ReadV3(Concat({FrameV3("COMM", comment), FrameV3("WXXX", link)}));
    EXPECT_EQ(reader.Comment,
              "Gr\xC3\xBC\xC3\x9F"
              "e");
    // The link starts right behind the two zero bytes that end a UTF-16 description, and is read
    // one byte per character.
    EXPECT_EQ(reader.Link, "http://x.org/");
}

TEST_F(ID3v2Reader, KeepsTheFirst500BytesOfABodyAndReadsTheFramesBehindIt) {
    // With its encoding byte the body is 2000 bytes. The first 500 are kept, which leaves 499
    // letters.
    const std::string longAlbum(1999, 'a');
    const auto reader =
        ReadV3(Concat({FrameV3("TALB", Latin1Body(longAlbum)), FrameV3("TPE1", Latin1Body("Band"))}));
    EXPECT_EQ(reader.Album, std::string(499, 'a'));
    // The next frame is found by the full size in the header; stepping on by the 500 kept bytes
    // would land among the letters.
    EXPECT_EQ(reader.Artist, "Band");
}

TEST_F(ID3v2Reader, DropsACharacterCutInHalfByThe500ByteLimit) {
    // 498 bytes of text then a 3-byte character that the slot cuts after its first byte.
    const Bytes utf8 = TextBody(3, Concat({Text(std::string(498, 'a')), Text("\xE2\x98\x95")}));
    // Encoding byte and letters take 1 + 498 = 499 bytes, so only E2 of the last character is
    // kept. It has to vanish, not turn into a replacement character.
    EXPECT_EQ(ReadV3(FrameV3("TALB", utf8)).Album, std::string(498, 'a'));
    // 249 units then a surrogate pair, of which the slot keeps the high half only.
    const Bytes utf16 = TextBody(1, Concat({kBomBE, Utf16(std::u16string(248, u'a') + u"\U0001F3B8", true)}));
    // Encoding byte, mark and 248 units take 1 + 2 + 496 = 499 bytes, which leaves room for a
    // single byte of the pair. It must leave no trace in the text.
    EXPECT_EQ(ReadV3(FrameV3("TALB", utf16)).Album, std::string(248, 'a'));
}

// Holds a complete file and the two fields expected from it. An empty string means that the frame
// is absent, must be ignored, or lies behind the point where the walk ends.
struct LayoutCase {
    const char* name;
    Bytes file;
    std::string artist;
    std::string album;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class ID3v2Layout : public ID3v2Reader, public testing::WithParamInterface<LayoutCase> {};

TEST_P(ID3v2Layout, FindsArtistAndAlbum) {
    const auto reader = Read(GetParam().file);
    // Ignored frames and a walk that ends early still count as a successful read of an existing
    // tag.
    EXPECT_TRUE(result_);
    EXPECT_TRUE(reader.Exists);
    EXPECT_EQ(reader.Artist, GetParam().artist);
    EXPECT_EQ(reader.Album, GetParam().album);
}

// The body is 11 + 2 + 300 = 313 bytes, above 127, so the two size codings differ: 00 00 02 39
// syncsafe and 00 00 01 39 plain. Read as syncsafe, the plain bytes would mean 185 and the walk
// would land inside the picture. No top bit is set in either, so the bytes alone do not tell which
// coding is used.
const Bytes kPicture = Concat({Latin1Body("image/jpeg"), Zeros(2), NoiseBytes(300, 7)});
const Bytes kArtist = Latin1Body("Band");
const Bytes kAlbum = Latin1Body("Album");

// Whole-tag unsynchronisation: every FF before 00 or a byte from E0 up gets a 00 behind it,
// and frame sizes count the bytes before that.
Bytes Unsynchronise(const Bytes& bytes) {
    Bytes out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        out.push_back(bytes[i]);
        // An FF at the very end is stuffed too, as whatever follows it could otherwise complete a
        // false sync pattern.
        if (bytes[i] == 0xFF && (i + 1 == bytes.size() || bytes[i + 1] == 0 || bytes[i + 1] >= 0xE0))
            out.push_back(0);
    }
    return out;
}

// The body 00 FF FF FF 58 is unsynchronised to 00 FF 00 FF 00 FF 58: the last FF stands before
// 'X', which is below E0, and gets no zero. That makes five bytes into seven, and the five is what
// the data length in the version-4 case states.
const Bytes kFfText = Latin1Body("\xFF\xFF\xFFX");  // "ÿÿÿX"

// Sizes count different things. The footer case states 40, for a 15-byte frame and 25 zeros,
// without header or footer. A version-3 extended header states 6 for what follows its size bytes,
// a version-4 one 12 with them: 4 + 3 + 4 + 1. Where the flag is set but a frame follows at once,
// the frame is still read. Extra bytes before the text, a group byte or a data length, have to be
// skipped, while compressed and encrypted frames are passed over by their size so that the album
// behind them is found.
INSTANTIATE_TEST_SUITE_P(
    Tags, ID3v2Layout,
    testing::Values(
        LayoutCase{"Version2",
                   Tag(2, 0, Concat({FrameV2("TP1", kArtist), FrameV2("TAL", kAlbum), Zeros(10)})), "Band",
                   "Album"},
        LayoutCase{
            "Version4SyncsafeSizesAfterALargeFrame",
            Tag(4, 0, Concat({FrameV4("APIC", kPicture), FrameV4("TPE1", kArtist), FrameV4("TALB", kAlbum)})),
            "Band", "Album"},
        LayoutCase{"Version4PlainSizesAfterALargeFrame",
                   Tag(4, 0,
                       Concat({FrameV3("APIC", kPicture), FrameV3("TPE1", kArtist), FrameV3("TALB", kAlbum),
                               Zeros(30)})),
                   "Band", "Album"},
        LayoutCase{"Version4Footer",
                   Concat({Text("ID3"),
                           {4, 0, 0x10},
                           Syncsafe(40),
                           FrameV4("TPE1", kArtist),
                           Zeros(25),
                           Text("3DI"),
                           {4, 0, 0x10},
                           Syncsafe(40)}),
                   "Band", ""},
        LayoutCase{
            "Version3ExtendedHeader",
            Tag(3, 0x40, Concat({U32BE(6), Zeros(6), FrameV3("TPE1", kArtist), FrameV3("TALB", kAlbum)})),
            "Band", "Album"},
        LayoutCase{
            "Version4ExtendedHeaderCountsItself",
            Tag(4, 0x40, Concat({Syncsafe(12), {1, 0x20, 5}, Syncsafe(5000), {7}, FrameV4("TPE1", kArtist)})),
            "Band", ""},
        LayoutCase{"ExtendedHeaderFlagWithoutExtendedHeader", Tag(3, 0x40, FrameV3("TPE1", kArtist)), "Band",
                   ""},
        LayoutCase{"Version3WholeTagUnsynchronised",
                   Tag(3, 0x80, Unsynchronise(Concat({FrameV3("TPE1", kFfText), FrameV3("TALB", kAlbum)}))),
                   "\xC3\xBF\xC3\xBF\xC3\xBFX", "Album"},
        LayoutCase{"Version3UnsynchronisedExtendedHeader",
                   Tag(3, 0xC0,
                       Unsynchronise(Concat({U32BE(6), {0xFF, 0xFF, 0, 0, 0, 0}, FrameV3("TPE1", kArtist)}))),
                   "Band", ""},
        LayoutCase{"Version4FrameUnsynchronisedWithDataLength",
                   Tag(4, 0,
                       Concat({FrameV4("TPE1", Concat({Syncsafe(5), Unsynchronise(kFfText)}), 0x03),
                               FrameV4("TALB", kAlbum)})),
                   "\xC3\xBF\xC3\xBF\xC3\xBFX", "Album"},
        LayoutCase{"Version4TagFlagUnsynchronisesEveryFrame",
                   Tag(4, 0x80, Concat({FrameV4("TPE1", Unsynchronise(kFfText)), FrameV4("TALB", kAlbum)})),
                   "\xC3\xBF\xC3\xBF\xC3\xBFX", "Album"},
        LayoutCase{"Version3GroupedFrame",
                   Tag(3, 0, Concat({FrameV3("TPE1", Concat({{0x81}, kArtist}), 0x20)})), "Band", ""},
        LayoutCase{
            "Version3CompressedFrameIgnored",
            Tag(3, 0, Concat({FrameV3("TPE1", Concat({U32BE(4), kArtist}), 0x80), FrameV3("TALB", kAlbum)})),
            "", "Album"},
        LayoutCase{
            "Version3EncryptedFrameIgnored",
            Tag(3, 0, Concat({FrameV3("TPE1", Concat({{0x80}, kArtist}), 0x40), FrameV3("TALB", kAlbum)})),
            "", "Album"},
        LayoutCase{
            "Version4CompressedFrameIgnored",
            Tag(4, 0,
                Concat({FrameV4("TPE1", Concat({Syncsafe(5), kArtist}), 0x09), FrameV4("TALB", kAlbum)})),
            "", "Album"},
        LayoutCase{"PaddingEndsTheWalk",
                   Tag(3, 0, Concat({FrameV3("TPE1", kArtist), Zeros(10), FrameV3("TALB", kAlbum)})), "Band",
                   ""},
        LayoutCase{"GarbageEndsTheWalk",
                   Tag(3, 0, Concat({FrameV3("TPE1", kArtist), Text("xTALB"), Zeros(40)})), "Band", ""},
        LayoutCase{"IrregularIdsAreWalkedPast",
                   Tag(3, 0,
                       Concat({FrameV3("Date", Latin1Body("2004")), FrameV3("TPE1", kArtist),
                               FrameV3("TXX ", kPicture), FrameV3("TALB", kAlbum)})),
                   "Band", "Album"},
        LayoutCase{"Version2IdsPaddedWithAZeroByte",
                   Tag(3, 0, Concat({FrameV3("TP1\0"s, kArtist), FrameV3("TAL\0"s, kAlbum)})), "Band",
                   "Album"},
        LayoutCase{
            "Version2FramesUnderAVersion3Header",
            Tag(3, 0, Concat({FrameV2("TT2", kPicture), FrameV2("TP1", kArtist), FrameV2("TAL", kAlbum)})),
            "Band", "Album"},
        LayoutCase{"Version2FramesUnderAVersion4Header",
                   Tag(4, 0, Concat({FrameV2("TP1", kArtist), FrameV2("TAL", kAlbum), Zeros(10)})), "Band",
                   "Album"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ID3v2Reader, ResultsWithoutAReadableTag) {
    struct Case {
        const char* name;
        Bytes file;
        bool result;
        bool exists;
        int32_t tagSize;
    };
    const Bytes frames = FrameV3("TPE1", kArtist);
    // The result is false only for files too short to hold a tag header; a file without a tag
    // still returns true. A header whose size runs past the file sets Exists but leaves TagSize at
    // 0. Versions 1 and 5 report the full size, 15 for the frame plus 10 for the header, yet give
    // no fields. In the last row the size byte 80 counts as 128, so TagSize is 138; with its top
    // bit masked off it would be 10.
    const Case cases[] = {
        {"five bytes", Text("ID3\x03\x00"s), false, false, 0},
        {"empty file", {}, false, false, 0},
        {"no tag", NoiseBytes(200), true, false, 0},
        {"size past the file", Concat({Text("ID3"), {3, 0, 0}, Syncsafe(5000), frames}), true, true, 0},
        {"version 5", Tag(5, 0, frames), true, true, static_cast<int32_t>(frames.size() + 10)},
        {"version 1", Tag(1, 0, frames), true, true, static_cast<int32_t>(frames.size() + 10)},
        // Size bytes with their top bit set count with all their bits.
        {"top bits in size", Concat({Text("ID3"), {3, 0, 0}, {0, 0, 0, 0x80}, frames, Zeros(200)}), true,
         true, 138},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reader = Read(c.file);
        EXPECT_EQ(result_, c.result);
        EXPECT_EQ(reader.Exists, c.exists);
        EXPECT_EQ(reader.TagSize, c.tagSize);
        // The row with 138 is left out because it is the one with a supported version and a size
        // that fits the file.
        if (c.tagSize != 138) {
            EXPECT_EQ(reader.Artist, "");
        }
    }
}

TEST_F(ID3v2Reader, DamagedFrameListKeepsWhatCameBefore) {
    // A frame that claims far more than the file holds; its first bytes are still there.
    const Bytes huge = Concat({Text("TALB"), U32BE(0x7FFFFFF0), {0, 0}, Latin1Body("Part")});
    auto reader = Read(Tag(3, 0, Concat({FrameV3("TPE1", kArtist), huge})));
    EXPECT_TRUE(result_);
    EXPECT_EQ(reader.Artist, "Band");
    // The frame claims 0x7FFFFFF0 bytes but only five are there; these are used, and the claimed
    // size must not be taken as an amount to read or allocate.
    EXPECT_EQ(reader.Album, "Part");
    // A tag that ends in the middle of a frame header.
    reader = Read(Concat({Text("ID3"), {4, 0, 0}, Syncsafe(18), FrameV4("TPE1", kArtist), Text("TAL")}));
    // The tag's 18 bytes are the 15 of the artist frame and three of the next header, so the walk
    // has to stop before it reads a full header there.
    EXPECT_EQ(reader.Artist, "Band");
    // Extended header larger than the tag.
    reader = Read(Tag(3, 0x40, Concat({U32BE(0xFFFFFFF0), FrameV3("TPE1", kArtist)})));
    EXPECT_TRUE(reader.Exists);
    // The stated size leads far outside the tag, so no frame is looked for, though the header
    // itself still counts as a tag.
    EXPECT_EQ(reader.Artist, "");
}

TEST_F(ID3v2Reader, MissingFileIsFalseAndCleared) {
    TID3v2 reader;
    // The old values are set first to show that clearing happens even when the file cannot be
    // opened.
    reader.Artist = "stale";
    reader.Exists = true;
    EXPECT_FALSE(reader.ReadFromFile((dir_ / "missing.mp3").string()));
    EXPECT_FALSE(reader.Exists);
    EXPECT_EQ(reader.Artist, "");
}

TEST_F(ID3v2Reader, EachReadStartsFromAClearedReader) {
    auto path = (dir_ / "a.mp3").string();
    WriteFileBytes(path, Tag(3, 0, Concat({FrameV3("TPE1", kArtist), FrameV3("TALB", kAlbum)})));
    TID3v2 reader;
    ASSERT_TRUE(reader.ReadFromFile(path));
    // The second file has a title only, so an artist or album left over from the first read would
    // show.
    WriteFileBytes(path, Tag(3, 0, FrameV3("TIT2", Latin1Body("Title"))));
    ASSERT_TRUE(reader.ReadFromFile(path));
    EXPECT_EQ(reader.Artist, "");
    EXPECT_EQ(reader.Album, "");
    EXPECT_EQ(reader.Title, "Title");
    reader.Clear();
    EXPECT_EQ(reader.Title, "");
    EXPECT_FALSE(reader.Exists);
}

}  // namespace
}  // namespace sleevit
