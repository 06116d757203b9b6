/*
 * Checks how TAPICTag reads, builds and writes ID3v2 picture frames. Expected frames are put
 * together by hand and compared with what the class writes, either after LoadFromFile and the
 * setters or after a round trip through reading and writing. Picture files go to a TempDir, where
 * their format is recognised from the content. Bad input is covered as well: missing or short
 * files, unknown values and strings without an end.
 */
#include <gtest/gtest.h>

#include "id3v2/FrameBytes.h"
#include "id3v2/frames/APICTag.h"
#include "platform/Exceptions.h"

namespace sleevit {
namespace {

using namespace test;

// The first bytes of a JFIF file, padded with noise to `length`.
Bytes JfifBytes(size_t length) {
    // These 13 bytes are the least a caller may ask for, as the subtraction below is unsigned.
    const Bytes head = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01};
    return Concat({head, NoiseBytes(length - head.size())});
}

// Fills up with 0x55; a head longer than the wanted length would be cut.
Bytes WithLength(Bytes head, size_t length) {
    head.resize(length, 0x55);
    return head;
}

// The size field is little-endian from byte 2, so 60 becomes 3C 00 00 00. A sizeField other than
// length makes a header that contradicts its file.
Bytes Bmp(uint32_t sizeField, size_t length) {
    Bytes b = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0, 40, 0, 0, 0};
    for (int i = 0; i < 4; ++i) b[2 + i] = static_cast<uint8_t>(sizeField >> (8 * i));
    return WithLength(b, length);
}

TEST(APICTag, ANewFrameIsAnEmptyUtf16Picture) {
    const TAPICTag tag;
    EXPECT_EQ(tag.FrameIDString(), "APIC");
    EXPECT_EQ(tag.ShortName, "Picture");
    EXPECT_EQ(tag.LongName, "Attached picture");
    EXPECT_EQ(tag.Encoding, encUTF16);
    EXPECT_FALSE(tag.BigEndian);
    EXPECT_EQ(tag.MIMEType, "");
    EXPECT_EQ(tag.PictureType, 0);
    EXPECT_FALSE(tag.Modified);
}

TEST(APICTag, FrameBuiltFromAJpegFileIsWrittenByteExact) {
    TempDir dir;
    const Bytes jpeg = JfifBytes(1000);
    WriteFileBytes(dir / "cover.jpg", jpeg);

    TAPICTag tag;
    ASSERT_EQ(tag.LoadFromFile((dir / "cover.jpg").string()), kPictureLoaded);
    EXPECT_TRUE(tag.Modified);
    tag.SetDescription(u"");
    tag.Encoding = encUTF16;
    tag.SetPictureType(3);

    // The empty description keeps its byte-order mark (FF FE), which ffmpeg insists on.
    EXPECT_EQ(tag.GetSize(), 1027);
    // The body is 1 encoding byte, 11 for the MIME type and its zero, 1 for the picture type, 4
    // for the description and 1000 of picture: 1017 = 0x3F9, or 1027 with the ten-byte frame
    // header.
    const Bytes expected = Concat(
        {Text("APIC"), {0, 0, 0x03, 0xF9, 0, 0, 0x01}, Text("image/jpeg"), {0, 3, 0xFF, 0xFE, 0, 0}, jpeg});
    EXPECT_EQ(Written(tag), expected);
    EXPECT_EQ(RoundTrip<TAPICTag>(expected), expected);
}

TEST(APICTag, RecognisesTheFivePictureFormatsByTheirFirstBytes) {
    struct Case {
        const char* name;
        Bytes content;
        PictureFormat format;
    };
    // Near misses stand beside the valid forms. A JPEG needs marker, name and the zero after the
    // name to agree, so FF E1 with JFIF fails. For BMP the size field must equal the real length,
    // so 61 in a 60-byte file is refused.
    const Case cases[] = {
        {"jfif", JfifBytes(40), PictureFormat::JPEG},
        {"exif", WithLength({0xFF, 0xD8, 0xFF, 0xE1, 0x12, 0x34, 'E', 'x', 'i', 'f', 0}, 40),
         PictureFormat::JPEG},
        {"jfif without zero", WithLength({0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F', 1}, 40),
         PictureFormat::None},
        {"jpeg starting with a table", WithLength({0xFF, 0xD8, 0xFF, 0xDB, 0, 0x43, 0}, 40),
         PictureFormat::None},
        {"exif marker with JFIF", WithLength({0xFF, 0xD8, 0xFF, 0xE1, 0, 0x10, 'J', 'F', 'I', 'F', 0}, 40),
         PictureFormat::None},
        {"GIF89a", WithLength(Text("GIF89a"), 40), PictureFormat::GIF},
        {"GIF87a", WithLength(Text("GIF87a"), 40), PictureFormat::GIF},
        {"GIF89A", WithLength(Text("GIF89A"), 40), PictureFormat::None},
        {"GIFx9a", WithLength(Text("GIFx9a"), 40), PictureFormat::None},
        {"tiff II", WithLength({'I', 'I', 0x2A, 0}, 40), PictureFormat::TIFF},
        {"tiff MM", WithLength({'M', 'M', 0, 0x2A}, 40), PictureFormat::TIFF},
        {"tiff mixed", WithLength({'M', 'M', 0x2A, 0}, 40), PictureFormat::None},
        {"png", WithLength({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, 40), PictureFormat::PNG},
        {"png lower case", WithLength({0x89, 'p', 'n', 'g', 0x0D, 0x0A, 0x1A, 0x0A}, 40),
         PictureFormat::None},
        {"bmp", Bmp(60, 60), PictureFormat::BMP},
        {"bmp with a wrong size field", Bmp(61, 60), PictureFormat::None},
        {"text", WithLength(Text("just some text, nothing else"), 40), PictureFormat::None},
    };
    TempDir dir;
    for (const auto& c : cases) {
        // The file is named after the case, without a picture extension, so only the content can
        // decide.
        const std::string path = (dir / c.name).string();
        WriteFileBytes(path, c.content);
        EXPECT_EQ(TAPICTag::DetectPictureFormat(path), c.format) << c.name;

        // Loading must agree with the detection; an unknown format leaves the picture empty
        // instead of taking the bytes.
        TAPICTag tag;
        const int result = tag.LoadFromFile(path);
        EXPECT_EQ(result, c.format == PictureFormat::None ? kPictureFormatUnknown : kPictureLoaded) << c.name;
        EXPECT_EQ(tag.MIMEType, PictureMIMEType(c.format)) << c.name;
        EXPECT_EQ(tag.Picture.Bytes(), c.format == PictureFormat::None ? Bytes{} : c.content) << c.name;
    }
    EXPECT_EQ(PictureMIMEType(PictureFormat::BMP), "image/ms-bmp");
    EXPECT_EQ(PictureMIMEType(PictureFormat::TIFF), "image/tiff");
}

TEST(APICTag, MissingAndTooShortPictureFiles) {
    TempDir dir;
    TAPICTag tag;
    // Set beforehand to show that neither failure below touches it. A missing file is reported by
    // return code, a short one by exception.
    tag.MIMEType = "image/png";
    EXPECT_EQ(tag.LoadFromFile((dir / "missing.jpg").string()), kPictureFileMissing);
    EXPECT_EQ(tag.MIMEType, "image/png");
    EXPECT_FALSE(tag.Modified);

    // Ten bytes cannot hold the 18 bytes the recognition reads.
    const Bytes head = JfifBytes(18);
    WriteFileBytes(dir / "short.jpg", Bytes(head.begin(), head.begin() + 10));
    try {
        tag.LoadFromFile((dir / "short.jpg").string());
        FAIL() << "a 10-byte file must raise the read error";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(),
                  "Stream read error: " + (dir / "short.jpg").string() + ": the file ends early");
    }
    EXPECT_EQ(tag.MIMEType, "image/png");
}

TEST(APICTag, FramesAreWrittenBackInTheLibrarysForm) {
    struct Case {
        const char* name;
        Bytes body;
        Bytes written;
    };
    const Bytes pic = {0xDE, 0xAD};
    const Bytes mime = Concat({Text("image/png"), {0}});
    // Both spell Hello as a byte-order mark, two bytes per letter and two closing zeros; only the
    // byte order differs.
    const Bytes beDescription = {0xFE, 0xFF, 0, 'H', 0, 'e', 0, 'l', 0, 'l', 0, 'o', 0, 0};
    const Bytes leDescription = {0xFF, 0xFE, 'H', 0, 'e', 0, 'l', 0, 'l', 0, 'o', 0, 0, 0};
    // Frames in regular form come back unchanged. An empty UTF-16 description without a mark grows
    // from two bytes to four, so the frame size changes with it. Bodies too short for all fields
    // are not filled up: 1, 0, 3 has no description and stays three bytes long.
    const Case cases[] = {
        {"big-endian description keeps FE FF", Concat({{1}, mime, {3}, beDescription, pic}),
         Concat({{1}, mime, {3}, beDescription, pic})},
        {"little-endian description", Concat({{1}, mime, {4}, leDescription, pic}),
         Concat({{1}, mime, {4}, leDescription, pic})},
        {"picture type 25 becomes 0", Concat({{0}, mime, {25}, {'d', 0}, pic}),
         Concat({{0}, mime, {0}, {'d', 0}, pic})},
        {"encoding byte 7 becomes FF", Concat({{7}, mime, {3}, {'d', 0}, pic}),
         Concat({{0xFF}, mime, {3}, {'d', 0}, pic})},
        {"no picture bytes", Concat({{1}, mime, {3}, {0xFF, 0xFE, 0, 0}}),
         Concat({{1}, mime, {3}, {0xFF, 0xFE, 0, 0}})},
        {"empty UTF-16 description gains its byte-order mark", Concat({{1}, mime, {3}, {0, 0}, pic}),
         Concat({{1}, mime, {3}, {0xFF, 0xFE, 0, 0}, pic})},
        {"empty big-endian description", Concat({{1}, mime, {3}, {0xFE, 0xFF, 0, 0}, pic}),
         Concat({{1}, mime, {3}, {0xFE, 0xFF, 0, 0}, pic})},
        {"one picture byte", Concat({{0}, mime, {3}, {0}, {7}}), Concat({{0}, mime, {3}, {0}, {7}})},
        {"empty body", {}, {}},
        {"body of three bytes", {1, 0, 3}, {1, 0, 3}},
        {"four bytes", {0, 0, 3, 0}, {0, 0, 3, 0}},
    };
    for (const auto& c : cases) {
        // The pair 0x00, 0x40 stands on both sides, so it must survive the round trip too.
        EXPECT_EQ(RoundTrip<TAPICTag>(FrameBytes("APIC", c.body, {0x00, 0x40})),
                  FrameBytes("APIC", c.written, {0x00, 0x40}))
            << c.name;
    }
}

TEST(APICTag, ReadsTheFields) {
    // FE FF selects big-endian order and is not part of the text, so 00 41 is read as A and the
    // picture starts after the two closing zeros.
    const Bytes body = Concat({{1}, Text("image/jpeg"), {0, 0x03}, {0xFE, 0xFF, 0, 'A', 0, 0}, {1, 2, 3}});
    const auto tag = LoadFrame<TAPICTag>(FrameBytes("APIC", body));
    EXPECT_EQ(tag->Encoding, encUTF16);
    EXPECT_TRUE(tag->BigEndian);
    EXPECT_EQ(tag->MIMEType, "image/jpeg");
    EXPECT_EQ(tag->PictureType, 3);
    EXPECT_EQ(tag->Description, u"A");
    EXPECT_EQ(tag->Picture.Bytes(), (Bytes{1, 2, 3}));
}

TEST(APICTag, DamagedStringsStayInsideTheBody) {
    // Neither the MIME type nor the description is terminated; the reading must not
    // take the following frame's bytes.
    const Bytes frame = FrameBytes("APIC", Concat({{0}, Text("image/jpegimage/jpeg")}));
    const auto tag = LoadFrame<TAPICTag>(frame);
    // The MIME type stops two bytes before the end of the body, so the other fields still get one
    // each: e becomes the picture type (101, hence 0) and g the description.
    EXPECT_EQ(tag->MIMEType, "image/jpegimage/jp");
    EXPECT_EQ(tag->PictureType, 0);  // 'e' is no picture type
    EXPECT_EQ(tag->Description, u"g");

    // A body that runs past the end of the stream is a read error, not a huge allocation.
    TMemoryStream stream(Concat({Text("APIC"), {0x7F, 0xFF, 0xFF, 0xFF, 0, 0}, {1, 2, 3}}));
    // The size field claims 2,147,483,647 bytes where three follow.
    TAPICTag big;
    EXPECT_THROW(big.LoadFromStream(stream), EReadError);
}

TEST(APICTag, SettersMarkOnlyChanges) {
    TAPICTag tag;
    // Both values equal those of a new frame, so nothing counts as changed.
    tag.SetPictureType(0);
    tag.SetDescription(u"");
    EXPECT_FALSE(tag.Modified);
    tag.SetPictureType(4);
    EXPECT_TRUE(tag.Modified);
    // 20 is the last type in range; 0xFFFFFFFF is -1 as an unsigned 32-bit number and must become
    // 0 as well.
    EXPECT_EQ(MapPictureTypeValue(20), 20);
    EXPECT_EQ(MapPictureTypeValue(21), 0);
    EXPECT_EQ(MapPictureTypeValue(0xFFFFFFFF), 0);
}

}  // namespace
}  // namespace sleevit
