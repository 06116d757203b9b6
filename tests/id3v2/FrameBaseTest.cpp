// The frame base: header bytes, the string helpers of the four text encodings, syncsafe
// integers, the catalogue and the raw frame class.
#include <gtest/gtest.h>

#include <set>

#include "id3v2/FrameBytes.h"
#include "id3v2/FrameCatalogue.h"
#include "id3v2/SyncSafe.h"
#include "id3v2/frames/UnknownTag.h"
#include "platform/Exceptions.h"

namespace sleevit {
namespace {

using namespace test;

TEST(FrameHeader, IsWrittenWithAPlainBigEndianSizeAndTheFlagsAsRead) {
    TUnknownTag tag;
    tag.SetFrameID("TIT2");
    TMemoryStream out;
    EXPECT_EQ(tag.WriteHeader(out, 11), 10);
    EXPECT_EQ(out.Bytes(), (Bytes{'T', 'I', 'T', '2', 0, 0, 0, 0x0B, 0, 0}));

    // 300 tells a plain size from a syncsafe one: plain it is 01 2C, while seven bits per byte
    // would give 02 2C. The same tag is reused, so reading must replace the id, size and flags
    // left from TIT2.
    TMemoryStream in(FrameBytes("TPE1", Bytes(300, 'x'), {0x00, 0x40}));
    EXPECT_EQ(tag.ReadHeader(in), 300);
    EXPECT_EQ(in.Position(), 10);
    EXPECT_EQ(tag.FrameIDString(), "TPE1");
    // ReadHeader looks up the names itself; nothing here calls LookupFrameNames.
    EXPECT_EQ(tag.ShortName, "Artist");
    TMemoryStream again;
    tag.WriteHeader(again, 300);
    EXPECT_EQ(again.Bytes(), (Bytes{'T', 'P', 'E', '1', 0, 0, 0x01, 0x2C, 0x00, 0x40}));
}

TEST(Syncsafe, UsesSevenBitsPerByte) {
    const uint8_t bytes[4] = {0x00, 0x00, 0x02, 0x01};
    // The third byte counts 128s: 2 * 128 + 1 = 257. In the other direction 1280 is 10 * 128,
    // hence 0A 00.
    EXPECT_EQ(ReadSyncsafe(bytes), 257u);
    uint8_t written[4];
    WriteSyncsafe(written, 1280);
    EXPECT_EQ(Bytes(written, written + 4), (Bytes{0, 0, 0x0A, 0}));
    WriteSyncsafe(written, (1u << 28) | 5);  // bits above the 28th are lost
    EXPECT_EQ(Bytes(written, written + 4), (Bytes{0, 0, 0, 5}));
    EXPECT_EQ(SwapBytes32(0x12345678), 0x78563412u);
}

struct ReadCase {
    const char* name;
    TextEncoding encoding;
    Bytes bytes;
    // The number of bytes the reader may take, which can be more than the stream holds.
    int64_t limit;
    std::u16string text;
    bool bigEndian;
    // The bytes taken from the stream, with the mark and the terminator counted though neither
    // shows in the text.
    int64_t consumed;
};

TEST(ReadEncodedString, ReadsOneStringWithinTheLimit) {
    // In 16-bit encodings only whole units are read, so a limit of 5 takes 4 bytes and a limit of
    // 1 takes none. A mark counts only at the very start and only in encUTF16: later on, FE FF is
    // read in the current little-endian order and gives U+FFFE.
    const ReadCase cases[] = {
        {"little-endian mark", encUTF16, {0xFF, 0xFE, 0x41, 0, 0, 0}, 6, u"A", false, 6},
        {"big-endian mark", encUTF16, {0xFE, 0xFF, 0, 0x41, 0, 0}, 6, u"A", true, 6},
        {"no mark: little-endian", encUTF16, {0x41, 0, 0x42, 0}, 4, u"AB", false, 4},
        {"odd limit rounds down", encUTF16, {0x41, 0, 0x42, 0, 0x43, 0}, 5, u"AB", false, 4},
        {"limit 1 reads nothing", encUTF16, {0x41, 0}, 1, u"", false, 0},
        {"mark after the first unit is text", encUTF16, {0x41, 0, 0xFE, 0xFF, 0, 0}, 6, u"A\uFFFE", false, 6},
        {"no mark in encoding 2", encUTF16BE, {0xFF, 0xFE, 0x41, 0}, 4, u"\uFEFFA", false, 4},
        {"stops after the terminator", encLatin1, {'A', 'B', 0, 'C'}, 4, u"AB", false, 3},
        {"stops at the limit", encLatin1, {'A', 'B', 'C'}, 2, u"AB", false, 2},
        {"stops at the stream's end", encLatin1, {'A', 'B'}, 10, u"AB", false, 2},
        {"one byte per character", encOther, {0xE9, 0xFF, 0}, 3, u"\u00E9\u00FF", false, 3},
        {"limit 0", encLatin1, {'A'}, 0, u"", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream stream(c.bytes);
        // Both outputs start with wrong values, so the reader must set them even when it takes no
        // byte, as with limit 0.
        std::u16string text = u"stale";
        bool bigEndian = true;
        EXPECT_EQ(TTag::ReadEncodedString(stream, c.limit, c.encoding, text, bigEndian), c.consumed);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(bigEndian, c.bigEndian);
        EXPECT_EQ(stream.Position(), c.consumed);
    }
}

// The encUTF16BE case shows that bigEndian has no effect there: U+4100 is written low byte first
// as 00 41. Under encUTF8 the writer still gives one byte per character, so the euro sign becomes
// a question mark. Empty text gets no mark, which keeps its length at 0.
TEST(WriteEncodedString, WritesTheTextWithoutTerminator) {
    const struct {
        const char* name;
        std::u16string text;
        TextEncoding encoding;
        bool bigEndian;
        Bytes expected;
    } cases[] = {
        {"little-endian with mark", u"AB", encUTF16, false, {0xFF, 0xFE, 0x41, 0, 0x42, 0}},
        {"big-endian with mark", u"A", encUTF16, true, {0xFE, 0xFF, 0, 0x41}},
        {"no mark, always little-endian", u"\u4100", encUTF16BE, true, {0, 0x41}},
        {"one byte per character", u"A\u00E9", encLatin1, false, {0x41, 0xE9}},
        {"outside the code page", u"\u20AC", encUTF8, false, {'?'}},
        {"empty text, no mark", u"", encUTF16, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream out;
        TTag::WriteEncodedString(out, c.text, c.encoding, c.bigEndian);
        EXPECT_EQ(out.Bytes(), c.expected);
        // EncodedLength works the size out without writing, so it must follow every rule of the
        // writer, marks included.
        EXPECT_EQ(TTag::EncodedLength(c.text, c.encoding), static_cast<int64_t>(c.expected.size()));
    }
}

TEST(EncodingHelpers, MapBytesSizesAndTerminators) {
    // Two bytes of mark and five units of two bytes.
    EXPECT_EQ(TTag::EncodedLength(u"abcde", encUTF16), 12);
    for (const TextEncoding encoding : {encLatin1, encUTF16, encUTF16BE, encUTF8, encOther})
        EXPECT_EQ(TTag::EncodedLength(u"", encoding), 0);
    EXPECT_EQ(TTag::EncodingFromByte(3), 3);
    // An unknown encoding byte is not remembered: 7 becomes encOther, and encOther is written as
    // FF.
    EXPECT_EQ(TTag::EncodingFromByte(7), encOther);
    EXPECT_EQ(TTag::EncodingToByte(encOther), 0xFF);
    TMemoryStream wide, narrow;
    // The terminator is as wide as one unit, two bytes in the 16-bit encodings and one elsewhere,
    // encOther included.
    TTag::WriteTerminator(wide, encUTF16BE);
    TTag::WriteTerminator(narrow, encOther);
    EXPECT_EQ(wide.Bytes(), (Bytes{0, 0}));
    EXPECT_EQ(narrow.Bytes(), (Bytes{0}));
}

// A string read in one encoding and written back in it keeps its bytes.
TEST(EncodedStrings, RoundTripByteForByte) {
    // These bytes survive because reader and writer treat them alike, not because the text is
    // decoded properly. In encUTF16BE both work low byte first, so 00 41 passes through as U+4100,
    // and C3 A9 in encUTF8 is handled as single-byte text instead of one accented letter. Changing
    // only one of the two sides would alter saved frames.
    const struct {
        TextEncoding encoding;
        Bytes bytes;
    } cases[] = {
        {encUTF16, {0xFE, 0xFF, 0, 0x41, 0x20, 0xAC}},
        {encUTF16, {0xFF, 0xFE, 0x41, 0, 0xAC, 0x20}},
        {encUTF16BE, {0, 0x41, 0, 0x42}},
        {encUTF8, {0xC3, 0xA9}},
    };
    for (const auto& c : cases) {
        TMemoryStream in(c.bytes);
        std::u16string text;
        // Carries the byte order from the read to the write; without it the FE FF case would come
        // back as FF FE.
        bool bigEndian = false;
        TTag::ReadEncodedString(in, static_cast<int64_t>(c.bytes.size()), c.encoding, text, bigEndian);
        TMemoryStream out;
        TTag::WriteEncodedString(out, text, c.encoding, bigEndian);
        EXPECT_EQ(out.Bytes(), c.bytes) << int{c.encoding};
    }
}

// The text a string's bytes hold as the standard means each encoding, which the version
// conversion, the quick reader and the frames' summaries all read through.
TEST(DecodeText, ReadsEachEncodingAsTheStandardMeansIt) {
    // Unlike ReadEncodedString, DecodeText takes encUTF16BE as truly big-endian and decodes UTF-8.
    // It also does not stop at a zero: the Latin-1 case keeps its third character, which is why
    // the expected string is built with an explicit length.
    const struct {
        const char* name;
        TextEncoding encoding;
        Bytes bytes;
        std::u16string text;
    } cases[] = {
        {"Latin-1", encLatin1, {'c', 0xE9, 0}, std::u16string(u"c\u00E9\0", 3)},
        {"an unknown encoding as Latin-1", encOther, {0xFF}, u"\u00FF"},
        {"UTF-16 little-endian by its mark", encUTF16, {0xFF, 0xFE, 0xAC, 0x20}, u"\u20AC"},
        {"UTF-16 big-endian by its mark", encUTF16, {0xFE, 0xFF, 0x20, 0xAC}, u"\u20AC"},
        {"UTF-16 without mark is little-endian", encUTF16, {0xAC, 0x20}, u"\u20AC"},
        {"a second mark is a character", encUTF16, {0xFF, 0xFE, 0xFF, 0xFE}, u"\uFEFF"},
        {"UTF-16BE", encUTF16BE, {0x20, 0xAC, 0, 'a'}, u"\u20ACa"},
        {"a mark in UTF-16BE is a character", encUTF16BE, {0xFE, 0xFF, 0, 'a'}, u"\uFEFFa"},
        {"an odd last byte is no unit", encUTF16BE, {0, 'a', 0}, u"a"},
        {"UTF-8", encUTF8, {0xE2, 0x82, 0xAC, 'a'}, u"\u20ACa"},
        {"malformed UTF-8", encUTF8, {'a', 0xFF}, u"a\uFFFD"},
        {"nothing", encUTF16, {}, u""},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeText(c.encoding, c.bytes), c.text) << c.name;
}

// The result is an offset in bytes, not in units. In 01 00 00 02 the two zeros touch but belong to
// different units, and in 'a' 0 0 the pair starting at offset 1 is not aligned, so neither counts
// as a terminator.
TEST(FindTerminator, FindsAZeroByteOrAZeroUnitAtAnEvenDistance) {
    EXPECT_EQ(FindTerminator(encLatin1, Bytes{'a', 0, 'b', 0}), 1u);
    EXPECT_EQ(FindTerminator(encUTF8, Bytes{'a', 'b'}), std::nullopt);
    EXPECT_EQ(FindTerminator(encUTF16, Bytes{0x00, 0x01, 0x00, 0x00}), 2u);
    EXPECT_EQ(FindTerminator(encUTF16BE, Bytes{0x01, 0x00, 0x00, 0x02}), std::nullopt);
    EXPECT_EQ(FindTerminator(encUTF16, Bytes{'a', 0, 0}), std::nullopt);
}

TEST(TUnknownTag, CarriesAnyFrameThroughByteForByte) {
    // The ids and flags vary on purpose: GEOB and APIC have a known layout, XYZ1 has an empty
    // body, and none of that may change what is written.
    const Bytes cases[] = {
        FrameBytes("GEOB", NoiseBytes(100), {0x80, 0xE0}),
        FrameBytes("XYZ1", {}),
        FrameBytes("APIC", {1, 2, 3}, {0x00, 0x80}),
    };
    for (const Bytes& frame : cases) EXPECT_EQ(RoundTrip<TUnknownTag>(frame), frame);

    // An empty body is read as such and the frame behind it is read normally.
    TMemoryStream stream(Concat({FrameBytes("XYZ1", {}), FrameBytes("TIT2", Text("abc"))}));
    TUnknownTag empty, next;
    empty.LoadFromStream(stream);
    next.LoadFromStream(stream);
    EXPECT_EQ(empty.GetSize(), 10);
    EXPECT_EQ(next.FrameIDString(), "TIT2");
    EXPECT_EQ(next.Data.Bytes(), Text("abc"));
}

TEST(TUnknownTag, ABodyRunningPastTheStreamIsAReadErrorNotAnAllocation) {
    // The header announces FFFFFFF0 bytes, but five follow. Held in a signed 32-bit number that
    // size would be -16, so it also checks that a huge size does not turn negative and slip
    // through.
    TMemoryStream stream(Concat({Text("GEOB"), {0xFF, 0xFF, 0xFF, 0xF0, 0, 0}, Text("short")}));
    TUnknownTag tag;
    EXPECT_THROW(tag.LoadFromStream(stream), EReadError);
}

TEST(FrameCatalogue, HoldsTheDeclaredIdsOnceWithTheirNames) {
    std::set<std::string> ids;
    // The set drops duplicates, so equal sizes prove that no id stands in the table twice.
    for (const auto& row : FrameCatalogue) ids.insert(std::string(row.FrameID.begin(), row.FrameID.end()));
    EXPECT_EQ(ids.size(), FrameCatalogue.size());
    EXPECT_EQ(std::string(FrameCatalogue.front().FrameID.data(), 4), "AENC");
    EXPECT_EQ(std::string(FrameCatalogue.back().FrameID.data(), 4), "WXXX");

    TUnknownTag tag;
    EXPECT_EQ(tag.FrameIDString(), "UKWN");
    EXPECT_EQ(tag.ShortName, "");
    tag.SetFrameID("APIC");
    tag.LookupFrameNames();
    EXPECT_EQ(tag.ShortName, "Picture");
    EXPECT_EQ(tag.LongName, "Attached picture");
    tag.SetFrameID("TDRC");  // v2.4 only: the names stay as they are
    tag.LookupFrameNames();
    EXPECT_EQ(tag.ShortName, "Picture");
    // A new tag is needed here, since a failed lookup would leave the names of the earlier one in
    // place and hide the failure. The blank at the end of the expected name belongs to the
    // catalogue's text.
    TUnknownTag fresh;
    fresh.SetFrameID("TRDA");
    fresh.LookupFrameNames();
    EXPECT_EQ(fresh.ShortName, "Recorded in ");
}

TEST(IsValidFrameID, AcceptsUpperCaseLettersAndDigitsOnly) {
    EXPECT_TRUE(IsValidFrameID(Text("TIT2")));
    EXPECT_TRUE(IsValidFrameID(Text("W000")));
    EXPECT_FALSE(IsValidFrameID(Text("TiT2")));
    EXPECT_FALSE(IsValidFrameID(Text("TT2")));
    // Zero padding behind the last frame looks like this, so it must not pass for an id.
    EXPECT_FALSE(IsValidFrameID(Bytes{0, 0, 0, 0}));
    EXPECT_FALSE(IsValidFrameID(Text("TIT ")));
}

TEST(RemoveUnsynchronisation, DropsTheZeroByteAfterEachFF) {
    EXPECT_EQ(RemoveUnsynchronisation(Bytes{0xFF, 0x00, 0xE0}), (Bytes{0xFF, 0xE0}));
    // Only one zero is dropped after an FF; the second one is data. In FF FF 00 the first FF has
    // no zero behind it and stays as it is, and an FF at the very end has no next byte to look at.
    EXPECT_EQ(RemoveUnsynchronisation(Bytes{0xFF, 0x00, 0x00}), (Bytes{0xFF, 0x00}));
    EXPECT_EQ(RemoveUnsynchronisation(Bytes{0xFF, 0xFF, 0x00}), (Bytes{0xFF, 0xFF}));
    EXPECT_EQ(RemoveUnsynchronisation(Bytes{0x12, 0xFF}), (Bytes{0x12, 0xFF}));
}

}  // namespace
}  // namespace sleevit
