// Every tag version turned into plain ID3v2.3 frames, byte by byte.
#include <gtest/gtest.h>

#include "id3v2/FrameBytes.h"
#include "id3v2/SyncSafe.h"
#include "id3v2/TagVersions.h"
#include "platform/Exceptions.h"

namespace sleevit {
namespace {

using namespace test;
using namespace std::string_literals;

// Packs seven bits into each byte: 200 is 1 * 128 + 72 and becomes 00 00 01 48, so no byte has its
// top bit set. The value must stay below 2^28.
Bytes Syncsafe(uint32_t value) {
    uint8_t bytes[4];
    WriteSyncsafe(bytes, value);
    return Bytes(bytes, bytes + 4);
}

// The size counts the body as stored. A case that sets a layout flag in the second flag byte
// therefore has to put the matching group byte, encryption method or data length at the front of
// the body itself.
Bytes V24Frame(std::string_view id, const Bytes& body, Bytes flags = {0, 0}) {
    return Concat({Bytes(id.begin(), id.end()), Syncsafe(static_cast<uint32_t>(body.size())), flags, body});
}

// The header is six bytes and has no flags; the size is plain big-endian in three bytes, so 300
// becomes 00 01 2C.
Bytes V22Frame(std::string_view id, const Bytes& body) {
    const auto size = static_cast<uint32_t>(body.size());
    return Concat(
        {Bytes(id.begin(), id.end()),
         {static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)},
         body});
}

// Converts a complete tag: `body` is everything behind the header, and the file ends there.
ConvertedTag Convert(uint8_t major, uint8_t flags, const Bytes& body) {
    // The tag claims exactly the bytes in body, and the file holds just as many behind the header.
    // A frame that runs past the tag thus runs past the file too and ends in EReadError, not in a
    // refusal.
    const TagHeader header{major, 0, flags, static_cast<uint32_t>(body.size())};
    return ConvertToV23(header, body, body.size());
}

// One expected frame: its complete bytes, header included, and whether it must be marked as
// carried raw.
struct Converted {
    Bytes bytes;
    bool opaque = false;
};

struct ConversionCase {
    const char* name;
    uint8_t major;
    // The flag byte of the tag header: 0x80 is unsynchronisation, 0x40 an extended header or, in
    // v2.2, compression. Frame flags are part of body.
    uint8_t flags;
    Bytes body;
    std::vector<Converted> frames;
};

// Encoding byte 0 and five letters, six bytes in all. Below 128 a plain and a syncsafe size look
// the same, which is why the cases about size forms use bodies of 200 or 300 bytes.
const Bytes kTitle = Concat({{0}, Text("Title")});

TEST(ConvertToV23, TurnsEveryVersionIntoPlainV23Frames) {
    // Unsynchronisation puts a zero behind FF, here between FF and E0. In the v2.3 and v2.2 rows
    // the frame size says 3 although 4 bytes are stored, so the whole tag has to be restored
    // before its frames are walked. In v2.4 the size counts the 4 stored bytes and each frame is
    // restored by itself.
    const Bytes unsynchronised = {0xFF, 0x00, 0xE0, 0x01};
    const Bytes resynchronised = {0xFF, 0xE0, 0x01};
    // An extended header of size 6 ends at offset 10 in v2.3, whose size leaves out its own four
    // bytes, but at offset 6 in v2.4. Status flags move up one bit, 0x70 to 0xE0. Layout flags
    // 0x4D are group 0x40, compression 0x08, encryption 0x04 and data length 0x01; they become
    // 0xE0, and the syncsafe 1000 becomes 00 00 03 E8 in front of method and group. A plain 200 is
    // stored as C8, whose top bit rules out a syncsafe size.
    const ConversionCase cases[] = {
        {"v2.3 frames pass unchanged, padding ends the walk",
         3,
         0,
         Concat({FrameBytes("TIT2", kTitle), FrameBytes("XRGA", Text("x"), {0x80, 0x1F}), Zeros(20)}),
         {{FrameBytes("TIT2", kTitle)}, {FrameBytes("XRGA", Text("x"), {0x80, 0x1F})}}},
        {"v2.3 compressed, encrypted and grouped frames are opaque",
         3,
         0,
         Concat({FrameBytes("APIC", Text("zzzzz"), {0, 0x80}), FrameBytes("TIT2", Text("me"), {0, 0x40}),
                 FrameBytes("TIT3", Text("gt"), {0, 0x20})}),
         {{FrameBytes("APIC", Text("zzzzz"), {0, 0x80}), true},
          {FrameBytes("TIT2", Text("me"), {0, 0x40}), true},
          {FrameBytes("TIT3", Text("gt"), {0, 0x20}), true}}},
        {"v2.3 whole-tag unsynchronisation",
         3,
         0x80,
         Concat({Text("APIC"), {0, 0, 0, 3, 0, 0}, unsynchronised}),
         {{FrameBytes("APIC", resynchronised)}}},
        {"v2.3 extended header: its size excludes itself",
         3,
         0x40,
         Concat({{0, 0, 0, 6}, Zeros(6), FrameBytes("TIT2", kTitle)}),
         {{FrameBytes("TIT2", kTitle)}}},
        {"extended-header flag without an extended header",
         4,
         0x40,
         V24Frame("TIT2", kTitle),
         {{FrameBytes("TIT2", kTitle)}}},
        {"v2.4 extended header: syncsafe, counts itself",
         4,
         0x40,
         Concat({Syncsafe(6), {1, 0}, V24Frame("TIT2", kTitle)}),
         {{FrameBytes("TIT2", kTitle)}}},
        {"v2.4 syncsafe sizes become plain",
         4,
         0,
         V24Frame("TXXX", Bytes(200, 'v')),
         {{FrameBytes("TXXX", Bytes(200, 'v'))}}},
        {"v2.4 plain sizes of buggy writers, decided per tag",
         4,
         0,
         Concat({FrameBytes("TXXX", Bytes(200, 'v')), FrameBytes("TIT2", kTitle)}),
         {{FrameBytes("TXXX", Bytes(200, 'v'))}, {FrameBytes("TIT2", kTitle)}}},
        {"v2.4 frame unsynchronisation and data-length indicator are undone",
         4,
         0,
         V24Frame("APIC", Concat({Syncsafe(3), unsynchronised}), {0, 0x03}),
         {{FrameBytes("APIC", resynchronised)}}},
        {"v2.4 header unsynchronisation means every frame",
         4,
         0x80,
         V24Frame("APIC", unsynchronised),
         {{FrameBytes("APIC", resynchronised)}}},
        {"v2.4 status flags take the v2.3 places",
         4,
         0,
         V24Frame("TLEN", Text("1"), {0x70, 0}),
         {{FrameBytes("TLEN", Text("1"), {0xE0, 0})}}},
        {"v2.4 compressed frame: data length becomes the decompressed size",
         4,
         0,
         V24Frame("APIC", Concat({Syncsafe(300), Text("zlib")}), {0, 0x09}),
         {{FrameBytes("APIC", Concat({{0, 0, 0x01, 0x2C}, Text("zlib")}), {0, 0x80}), true}}},
        {"v2.4 group byte and encryption method move to the v2.3 order",
         4,
         0,
         V24Frame("TIT2", Concat({{0x05, 0x81}, Text("data")}), {0, 0x44}),
         {{FrameBytes("TIT2", Concat({{0x81, 0x05}, Text("data")}), {0, 0x60}), true}}},
        {"v2.4 with every layout flag",
         4,
         0,
         V24Frame("GEOB", Concat({{0x05, 0x81}, Syncsafe(1000), Text("data")}), {0, 0x4D}),
         {{FrameBytes("GEOB", Concat({{0, 0, 0x03, 0xE8, 0x81, 0x05}, Text("data")}), {0, 0xE0}), true}}},
        {"v2.4 frames embedded in a chapter become v2.3 frames",
         4,
         0,
         V24Frame("CHAP", Concat({Text("ch1"), {0}, Zeros(16), V24Frame("TIT2", Bytes(200, 't')), Zeros(3)})),
         {{FrameBytes(
             "CHAP", Concat({Text("ch1"), {0}, Zeros(16), FrameBytes("TIT2", Bytes(200, 't')), Zeros(3)}))}}},
        {"and in a table of contents",
         4,
         0,
         V24Frame("CTOC", Concat({Text("toc"),
                                  {0, 3, 2},
                                  Text("ch1"),
                                  {0},
                                  Text("ch2"),
                                  {0},
                                  V24Frame("TIT2", Concat({Syncsafe(3), unsynchronised}), {0, 0x03})})),
         {{FrameBytes("CTOC", Concat({Text("toc"),
                                      {0, 3, 2},
                                      Text("ch1"),
                                      {0},
                                      Text("ch2"),
                                      {0},
                                      FrameBytes("TIT2", resynchronised)}))}}},
        {"v2.2 ids and sizes",
         2,
         0,
         Concat(
             {V22Frame("TT2", kTitle), V22Frame("TP1", kTitle), V22Frame("COM", Text("\0engx")), Zeros(6)}),
         {{FrameBytes("TIT2", kTitle)}, {FrameBytes("TPE1", kTitle)}, {FrameBytes("COMM", Text("\0engx"))}}},
        {"v2.2 whole-tag unsynchronisation",
         2,
         0x80,
         Concat({Text("TT2"), {0, 0, 3}, unsynchronised}),
         {{FrameBytes("TIT2", resynchronised)}}},
        {"irregular ids are carried raw, wherever they stand",
         3,
         0,
         Concat({FrameBytes("Date", Text("2004")), FrameBytes("TIT2", kTitle), FrameBytes("TXX ", Text("x")),
                 FrameBytes("TPE1", kTitle), FrameBytes("a~!.", Text("y"), {0x80, 0x1F})}),
         {{FrameBytes("Date", Text("2004")), true},
          {FrameBytes("TIT2", kTitle)},
          {FrameBytes("TXX ", Text("x")), true},
          {FrameBytes("TPE1", kTitle)},
          {FrameBytes("a~!.", Text("y"), {0x80, 0x1F}), true}}},
        {"a v2.2 id padded with a zero byte is the frame it names",
         3,
         0,
         Concat({FrameBytes("TT2\0"s, kTitle), FrameBytes("XYZ\0"s, Text("z"))}),
         {{FrameBytes("TIT2", kTitle)}, {FrameBytes("XYZ\0"s, Text("z")), true}}},
        {"v2.4 irregular ids: sizes and flags made v2.3, the body kept",
         4,
         0,
         Concat({V24Frame("TxXx", Bytes(200, 'v'), {0x40, 0}), V24Frame("TT2\0"s, kTitle)}),
         {{FrameBytes("TxXx", Bytes(200, 'v'), {0x80, 0}), true}, {FrameBytes("TIT2", kTitle)}}},
        {"v2.2 frames under a v2.3 header",
         3,
         0,
         Concat({V22Frame("TT2", kTitle), V22Frame("TP1", kTitle), Zeros(20)}),
         {{FrameBytes("TIT2", kTitle)}, {FrameBytes("TPE1", kTitle)}}},
        {"and under a v2.4 header",
         4,
         0,
         Concat({V22Frame("TT2", Bytes(300, 'v')), V22Frame("TP1", kTitle)}),
         {{FrameBytes("TIT2", Bytes(300, 'v'))}, {FrameBytes("TPE1", kTitle)}}},
        {"v2.4 plain sizes around an irregular frame",
         4,
         0,
         Concat({FrameBytes("TXXX", Bytes(200, 'v')), FrameBytes("Date", Bytes(300, 'd')),
                 FrameBytes("TIT2", kTitle), Zeros(7)}),
         {{FrameBytes("TXXX", Bytes(200, 'v'))},
          {FrameBytes("Date", Bytes(300, 'd')), true},
          {FrameBytes("TIT2", kTitle)}}},
        {"garbage behind the last frame is padding",
         3,
         0,
         Concat({FrameBytes("TIT2", kTitle), {0xFF, 0xFE, 'a', 0, 'b', 0}, Text("TALB"), Zeros(30)}),
         {{FrameBytes("TIT2", kTitle)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ConvertedTag tag = Convert(c.major, c.flags, c.body);
        EXPECT_EQ(tag.Refusal, "");
        // Has to be fatal: with fewer frames than expected, the loop below would index past the
        // end of tag.Frames.
        ASSERT_EQ(tag.Frames.size(), c.frames.size());
        for (size_t i = 0; i < c.frames.size(); ++i) {
            EXPECT_EQ(tag.Frames[i].Bytes, c.frames[i].bytes) << "frame " << i;
            EXPECT_EQ(tag.Frames[i].Opaque, c.frames[i].opaque) << "frame " << i;
        }
    }
}

// A v2.2 picture names its format in three characters where APIC has a MIME type. Known formats
// are translated, while the link marker and unknown formats are passed on literally.
TEST(ConvertToV23, TurnsTheV22PictureFormatIntoAMIMEType) {
    const struct {
        // Exactly three bytes, as the field has no terminator. A zero inside it ends the name
        // early, so J, P, 0 gives JP.
        Bytes format;
        std::string mime;
    } cases[] = {
        {Text("JPG"), "image/jpeg"}, {Text("jpg"), "image/jpeg"}, {Text("PNG"), "image/png"},
        {Text("GIF"), "image/gif"},  {Text("BMP"), "image/bmp"},  {Text("-->"), "-->"},
        {Text("XYZ"), "XYZ"},        {{'J', 'P', 0}, "JP"},
    };
    const Bytes picture = NoiseBytes(50);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mime);
        // In order: encoding byte 1, format, picture type 3, the UTF-16 description with mark and
        // terminator, data. All but the format has to arrive unchanged.
        const Bytes pic = Concat({{1}, c.format, {3}, {0xFF, 0xFE, 'd', 0, 0, 0}, picture});
        const ConvertedTag tag = Convert(2, 0, V22Frame("PIC", pic));
        ASSERT_EQ(tag.Frames.size(), 1u);
        // The zero in front of the picture type ends the MIME type. For JPG three bytes turn into
        // eleven, so the frame size has to grow by eight.
        EXPECT_EQ(
            tag.Frames[0].Bytes,
            FrameBytes("APIC", Concat({{1}, Text(c.mime), {0, 3}, {0xFF, 0xFE, 'd', 0, 0, 0}, picture})));
    }
}

// Where v2.3 has no place for something, the tag gets a reason instead of a lossy result.
// Encryption with a data length, flags 0x05, is one example: v2.3 stores a size only for
// compressed frames. Garbage or zeros are refused when readable frames follow them; with nothing
// readable behind, they count as padding.
TEST(ConvertToV23, RefusesWhatV23CannotHoldFaithfully) {
    const struct {
        const char* name;
        uint8_t major, flags;
        Bytes body;
        // A part of the expected reason, found anywhere in it. It must not be empty, because an
        // empty string is found even in an empty refusal.
        const char* refusal;
    } cases[] = {
        {"a version after 2.4", 5, 0, FrameBytes("TIT2", kTitle), "ID3v2.5"},
        {"unknown header flags", 3, 0x10, FrameBytes("TIT2", kTitle), "flags this program does not know"},
        {"a compressed v2.2 tag", 2, 0x40, V22Frame("TT2", kTitle), "compressed"},
        {"a v2.2 frame without v2.3 form", 2, 0, V22Frame("CRM", Text("x")), "\"CRM\" has no ID3v2.3 form"},
        {"a v2.2 link frame", 2, 0, V22Frame("LNK", Text("TT2url")), "\"LNK\" has no ID3v2.3 form"},
        {"an unknown v2.2 frame", 2, 0, V22Frame("XYZ", Text("x")), "\"XYZ\" has no ID3v2.3 form"},
        {"a v2.2 picture too short", 2, 0, V22Frame("PIC", {0, 'J', 'P'}), "too short"},
        {"v2.4 frame flags without v2.3 meaning", 4, 0, V24Frame("TXXX", Text("x"), {0x80, 0}),
         "\"TXXX\" has flags ID3v2.3 cannot express"},
        {"v2.4 compression without data length", 4, 0, V24Frame("APIC", Text("zlib"), {0, 0x08}),
         "without its decompressed size"},
        {"v2.4 encryption with data length", 4, 0,
         V24Frame("APIC", Concat({{0x81}, Syncsafe(4), Text("x")}), {0, 0x05}),
         "data length ID3v2.3 cannot hold"},
        {"v2.4 frame shorter than its flags", 4, 0, V24Frame("TENC", {0}, {0x20, 0x01}),
         "shorter than its flags"},
        {"an embedded frame v2.3 cannot hold", 4, 0,
         V24Frame("CHAP", Concat({Text("c"), {0}, Zeros(16), V24Frame("TIT2", Text("x"), {0, 0x08})})),
         "compressed without its decompressed size (inside \"CHAP\")"},
        {"a damaged v2.4 extended header", 4, 0x40, Concat({Syncsafe(2), V24Frame("TIT2", kTitle)}),
         "damaged"},
        {"frames behind a damaged stretch", 3, 0,
         Concat({FrameBytes("TIT2", kTitle),
                 {0xFF, 0xFE, 'a', 0, 'b', 0},
                 FrameBytes("TENC", kTitle),
                 FrameBytes("WCOM", Text("http://x")),
                 Zeros(30)}),
         "its tag has readable frames behind a damaged part"},
        {"frames behind padding", 3, 0,
         Concat({FrameBytes("TIT2", kTitle), Zeros(30), FrameBytes("TENC", kTitle)}),
         "its tag has readable frames behind a damaged part"},
        {"an irregular v2.2 id", 2, 0, V22Frame("T2x", Text("x")), "\"T2x\" has no ID3v2.3 form"},
        {"an irregular id is shown readably", 4, 0, V24Frame("XYZ\0"s, Text("x"), {0x80, 0}),
         "its frame \"XYZ\\x00\" has flags ID3v2.3 cannot express"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(Convert(c.major, c.flags, c.body).Refusal.find(c.refusal), std::string::npos)
            << Convert(c.major, c.flags, c.body).Refusal;
    }
}

// A frame header takes ten bytes. Seven stray bytes end the walk, while an empty frame filling
// exactly the last ten is still a frame. TiT2 counts too, because its size leads on to TPE1.
TEST(ConvertToV23, WalksWhileAWholeFrameHeaderIsLeft) {
    const struct {
        const char* name;
        Bytes body;
        size_t frames;
    } cases[] = {
        {"a lower-case id whose size fits is walked past",
         Concat({FrameBytes("TIT2", kTitle), FrameBytes("TiT2", kTitle), FrameBytes("TPE1", kTitle)}), 3},
        {"garbage shorter than a header", Concat({FrameBytes("TIT2", kTitle), Text("TPE1xxx")}), 1},
        {"an empty frame ending the tag is kept",
         Concat({FrameBytes("TIT2", kTitle), FrameBytes("XYZ1", {})}), 2},
        {"an empty tag", {}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Convert(3, 0, c.body).Frames.size(), c.frames) << c.name;
}

// Bytes the file does not have are a read error and throw. Bytes the file has but the tag does not
// own are a refusal, which leaves the caller the frames before it.
TEST(ConvertToV23, SizesPastTheFileAreReadErrorsAndPastTheTagRefusals) {
    // TIT2 takes the first 16 bytes and the TPE1 header the next 10. TPE1 claims 0x1000, or 4096,
    // bytes and would end at 4122, while there are 28.
    const Bytes overrunning =
        Concat({FrameBytes("TIT2", kTitle), Text("TPE1"), {0, 0, 0x10, 0}, {0, 0}, Text("ab")});
    // The tag claims more than the file holds: the file cannot hold the frame.
    const TagHeader truncated{3, 0, 0, 5000};
    // A tag of 5000 bytes would have room up to 4122, but the file ends at 28.
    EXPECT_THROW(ConvertToV23(truncated, overrunning, overrunning.size()), EReadError);
    // Complete tag, the frame ends behind the file's end.
    const TagHeader complete{3, 0, 0, static_cast<uint32_t>(overrunning.size())};
    EXPECT_THROW(ConvertToV23(complete, overrunning, overrunning.size() + 100), EReadError);
    // Complete tag, the frame would swallow audio: refused, the frames before it kept.
    const ConvertedTag tag = ConvertToV23(complete, overrunning, overrunning.size() + 10000);
    // The file now reaches to 10028, beyond 4122, so the limit that is broken is the tag's own end
    // at 28.
    EXPECT_EQ(tag.Refusal, "its frame \"TPE1\" runs past the end of the tag");
    EXPECT_EQ(tag.Frames.size(), 1u);
    // An extended header larger than the file.
    const Bytes extended = Concat({{0x7F, 0x7F, 0x7F, 0x7F}, FrameBytes("TIT2", kTitle)});
    // Four bytes of 7F are the largest syncsafe value, 268435455, against 20 bytes in the file. An
    // extended header of size 2, in contrast, is refused as damaged, without an exception.
    EXPECT_THROW(Convert(4, 0x40, extended), EReadError);
}

// The size leaves out the ten header bytes and the footer; Extent adds ten for a footer when
// version and flags call for one.
TEST(TagHeader, IsParsedFromTenBytesAndWrittenAsV23) {
    // Flags 0x50 combine the extended header, 0x40, and the footer, 0x10. The size is syncsafe: 2
    // * 128 + 1 = 257.
    const auto header = ParseTagHeader(Concat({Text("ID3"), {4, 0, 0x50, 0, 0, 2, 1}}));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->Major, 4);
    EXPECT_EQ(header->Flags, 0x50);
    EXPECT_EQ(header->Size, 257u);
    EXPECT_EQ(header->Extent(), 267u) << "a v2.4 footer belongs to the tag";
    EXPECT_EQ((TagHeader{3, 0, 0x10, 257}.Extent()), 257u) << "v2.3 has no footer";
    // This input has fewer than ten bytes; the next has ten, but its marker is in the wrong case.
    EXPECT_FALSE(ParseTagHeader(Text("ID3\x03\x00\x00")));
    EXPECT_FALSE(ParseTagHeader(Concat({Text("id3"), Zeros(7)})));
    // 1280 is 10 * 128, hence the size bytes 00 00 0A 00.
    const auto written = V23TagHeader(1280);
    EXPECT_EQ(Bytes(written.begin(), written.end()), Concat({Text("ID3"), {3, 0, 0, 0, 0, 0x0A, 0}}));
}

}  // namespace
}  // namespace sleevit
