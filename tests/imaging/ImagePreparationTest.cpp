/*
 * Checks how a JPEG is shrunk to fit two maximum sides. DecideScaling turns the settings into the
 * maximum sides, ScaledPictureSize turns those into a target size, and ScalePicture decodes the
 * picture, samples it and writes temp.jpg into the directory it is given. The bitmap and decoding
 * tests cover the layer below, where DrawNearest on a fully decoded picture is the reference that
 * JpegReader::DecodeNearest has to match pixel for pixel. Tests that touch the disk make their own
 * TempDir, so they share no files and can run in any order.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "id3v2/frames/APICTag.h"
#include "imaging/ImagePreparation.h"
#include "imaging/JpegCodec.h"
#include "imaging/TestPictures.h"
#include "support/FileSizeLimit.h"
#include "support/TestFiles.h"

namespace sleevit {
namespace {
namespace fs = std::filesystem;
using test::Bytes;
using test::Pattern;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Writes the test pattern through SaveJpegFile, the same encoder that the round-trip test checks,
// at quality 90. The returned path lies inside dir, so it is of use only while that TempDir lives.
fs::path MakeJpeg(const TempDir& dir, const std::string& name, int width, int height) {
    const fs::path path = dir / name;
    SaveJpegFile(Pattern(width, height), 90, path);
    return path;
}

enum class Kind { Gray, AdobeCmyk, Progressive };

// Kinds of JPEG the program never writes itself.
fs::path MakeOtherJpeg(const TempDir& dir, const std::string& name, int width, int height, Kind kind) {
    const fs::path path = dir / name;
    // Kind covers just the styles wanted here. A value added to it without its own branch would
    // silently be encoded as progressive.
    const test::JpegStyle style = kind == Kind::Gray        ? test::JpegStyle::Gray
                                  : kind == Kind::AdobeCmyk ? test::JpegStyle::AdobeCmyk
                                                            : test::JpegStyle::Progressive;
    WriteFileBytes(path, test::EncodeStyledJpeg(Pattern(width, height), style, 95));
    return path;
}

// Offset of the first segment with this marker code, walking the segments from the start.
size_t FindSegment(const Bytes& jpeg, uint8_t marker) {
    // Starts at 2 to skip the start-of-image marker, which has no length field.
    size_t at = 2;
    // Four bytes must be left, two for the marker and two for its length, so the reads below stay
    // inside the file. The walk also ends where a segment does not begin with 0xFF.
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        if (jpeg[at + 1] == marker) return at;
        // The big-endian length counts its own two bytes but not the marker, hence the extra 2. A
        // segment at offset 2 with length bytes 0x00 0x10 is 16 long, so the next one starts at 2
        // + 2 + 16 = 20.
        at += 2 + static_cast<size_t>((jpeg[at + 2] << 8) | jpeg[at + 3]);
    }
    // A non-fatal failure: the caller carries on with offset 0, so the test is already marked
    // failed whatever it patches there.
    ADD_FAILURE() << "marker " << int(marker) << " not found";
    return 0;
}

// Only the last extension of the last path component counts, which is why "photo.jpg.txt" and
// "dir.jpg/photo" are refused.
TEST(JpegFileName, AcceptsJpgAndJpegInAnyCaseOnly) {
    const std::pair<const char*, bool> cases[] = {
        {"photo.JPEG", true}, {"Photo.Jpg", true},      {"photo.jpg", true},  {"a.b.jpeg", true},
        {"photo.png", false}, {"photo.jpe", false},     {"photo", false},     {"photo.jpg.txt", false},
        {"photo.", false},    {"dir.jpg/photo", false}, {"/tmp/x.JPG", true},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(IsJpegFileName(name), expected) << name;
}

// The placeholder -1 becomes 1000 only when scaling will really happen. In the rows that come out
// with Scale false, the two sides are returned just as they were set.
TEST(ScaleDecision, ScalesOnlyWhenEnabledChosenAndOneMaximumIsPositive) {
    struct Case {
        ScaleSettings settings;
        bool chosen;
        ScaleDecision expected;
    };
    const Case cases[] = {
        {{true, 500, 500}, true, {true, 500, 500}},
        {{true, -1, 300}, true, {true, 1000, 300}},  // -1 stands for 1000 and is kept as 1000
        {{true, 300, -1}, true, {true, 300, 1000}},
        {{true, -1, 0}, true, {false, -1, 0}},     // -1 is no maximum above 0
        {{true, -5, 500}, true, {true, -5, 500}},  // only -1 is the placeholder
        {{true, -1, -1}, true, {false, -1, -1}},   // both 0 or below: no scaling, settings unchanged
        {{true, 0, 0}, true, {false, 0, 0}},
        {{false, -1, 300}, true, {false, -1, 300}},
        {{true, -1, 300}, false, {false, -1, 300}},
    };
    for (const auto& c : cases) {
        const ScaleDecision d = DecideScaling(c.settings, c.chosen);
        EXPECT_EQ(d.Scale, c.expected.Scale) << c.settings.ResizeWidth << " x " << c.settings.ResizeHeight;
        EXPECT_EQ(d.ResizeWidth, c.expected.ResizeWidth);
        EXPECT_EQ(d.ResizeHeight, c.expected.ResizeHeight);
    }
}

// The factor is the smaller of maxWidth / width and maxHeight / height, applied to both sides. For
// 1600 x 1200 at 1000 x 300 that is min(0.625, 0.25) = 0.25, giving 400 x 300. An empty result
// means the picture already fits, while 0 x 0 means that a maximum leaves no room for any picture,
// so callers must keep the two apart.
TEST(ScaledPictureSize, KeepsAspectNeverEnlargesAndRoundsHalfToEven) {
    struct Case {
        PictureSize picture;
        int32_t maxWidth, maxHeight;
        std::optional<PictureSize> expected;
    };
    const Case cases[] = {
        {{400, 300}, 500, 500, std::nullopt},
        {{500, 500}, 500, 500, std::nullopt},  // factor exactly 1 fits
        {{1000, 1000}, 500, 500, PictureSize{500, 500}},
        {{2000, 500}, 500, 500, PictureSize{500, 125}},
        {{1200, 800}, 500, 500, PictureSize{500, 333}},
        {{1600, 1200}, 1000, 300, PictureSize{400, 300}},
        {{10, 5}, 5, 5, PictureSize{5, 2}},  // 2.5 rounds to 2
        {{10, 7}, 5, 5, PictureSize{5, 4}},  // 3.5 rounds to 4
        {{1000, 1000}, 0, 500, PictureSize{0, 0}},
        {{1000, 1000}, -5, 500, PictureSize{0, 0}},  // a negative side counts as 0
    };
    for (const auto& c : cases) {
        const auto size = ScaledPictureSize(c.picture, c.maxWidth, c.maxHeight);
        EXPECT_EQ(size, c.expected) << c.picture.Width << " x " << c.picture.Height << " at " << c.maxWidth
                                    << " x " << c.maxHeight;
    }
}

TEST(ScalePicture, WritesAJfifJpegOfTheScaledSize) {
    struct Case {
        int width, height;
        ScaleSettings settings;
        int expectedWidth, expectedHeight;
    };
    const Case cases[] = {
        {1000, 1000, {true, 500, 500}, 500, 500},
        {2000, 500, {true, 500, 500}, 500, 125},
        {1200, 800, {true, 500, 500}, 500, 333},
        {1600, 1200, {true, -1, 300}, 400, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        TempDir dir;
        // The output goes into an empty directory of its own, apart from the source picture, so
        // that the count at the end finds any leftover working file.
        const fs::path temp = dir / "temp";
        fs::create_directory(temp);
        const fs::path picture = MakeJpeg(dir, "picture.jpg", c.width, c.height);
        // Goes through DecideScaling first because the -1 row needs its placeholder replaced: 1600
        // x 1200 is then scaled within 1000 x 300.
        const ScaleDecision decision = DecideScaling(c.settings, true);
        ASSERT_TRUE(decision.Scale);

        const auto written = ScalePicture(picture, decision.ResizeWidth, decision.ResizeHeight, 70, temp);

        // Has to be fatal, since the lines below dereference the optional.
        ASSERT_EQ(written, temp / "temp.jpg");
        EXPECT_EQ(TAPICTag::DetectPictureFormat(written->string()), PictureFormat::JPEG);
        JpegReader reader(*written);
        EXPECT_EQ(reader.Width(), c.expectedWidth);
        EXPECT_EQ(reader.Height(), c.expectedHeight);
        EXPECT_EQ(std::distance(fs::directory_iterator(temp), fs::directory_iterator()), 1);
    }
}

TEST(ScalePicture, LeavesAPictureThatFitsAsItIs) {
    TempDir dir;
    const fs::path picture = MakeJpeg(dir, "small.jpg", 400, 300);
    const Bytes before = ReadFileBytes(picture);

    EXPECT_EQ(ScalePicture(picture, 500, 500, 70, dir.Path()), std::nullopt);

    EXPECT_FALSE(fs::exists(dir / "temp.jpg"));
    EXPECT_EQ(ReadFileBytes(picture), before);
}

// 256 + 70 = 326 is 0x146, whose low byte is 0x46 = 70, so both runs must give identical files.
// Clamping the quality to 100 instead would make them differ.
TEST(ScalePicture, UsesTheLowByteOfTheQuality) {
    TempDir dir;
    const fs::path picture = MakeJpeg(dir, "picture.jpg", 800, 600);
    fs::create_directory(dir / "a");
    fs::create_directory(dir / "b");
    ScalePicture(picture, 400, 400, 70, dir / "a");
    ScalePicture(picture, 400, 400, 256 + 70, dir / "b");
    EXPECT_EQ(ReadFileBytes(dir / "a" / "temp.jpg"), ReadFileBytes(dir / "b" / "temp.jpg"));
}

TEST(Bitmap32, DrawNearestTakesThePixelUnderEachTargetCentre) {
    // Each pixel carries its own column in red and its row in green, so a sample taken from the
    // wrong place cannot compare equal by chance.
    TBitmap32 source(6, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            source.SetPixel(x, y, Color32(static_cast<uint8_t>(x), static_cast<uint8_t>(y), 0));
    TBitmap32 target(2, 3);
    DrawNearest(source, target);
    // Column centres 1.5 and 4.5 fall on source columns 1 and 4; row centres 1, 3, 5 on rows 1, 3, 5.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(target.Pixel(x, y), source.Pixel(x == 0 ? 1 : 4, 2 * y + 1));
}

TEST(JpegDecoding, RoundTripKeepsTheColours) {
    TempDir dir;
    // The largest values are 47 * 5 = 235 and 39 * 6 = 234, so neither ramp wraps around in its
    // byte and makes a sharp edge.
    TBitmap32 gradient(48, 40);  // smooth, so that chroma subsampling loses next to nothing
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 48; ++x)
            gradient.SetPixel(x, y, Color32(static_cast<uint8_t>(x * 5), static_cast<uint8_t>(y * 6), 200));
    SaveJpegFile(gradient, 100, dir / "round.jpg");
    const TBitmap32 decoded = LoadJpegFile(dir / "round.jpg");
    ASSERT_EQ(decoded.Width(), 48);
    ASSERT_EQ(decoded.Height(), 40);
    // JPEG is lossy even at quality 100, so the channels are compared with a tolerance. The bytes
    // are promoted to int before the subtraction, so a negative difference does not wrap.
    const auto near = [](uint8_t a, uint8_t b) { return std::abs(a - b) <= 6; };
    for (int y = 0; y < 40; y += 3)
        for (int x = 0; x < 48; x += 5) {
            const Pixel32 want = gradient.Pixel(x, y), got = decoded.Pixel(x, y);
            EXPECT_TRUE(near(RedComponent(got), RedComponent(want)) &&
                        near(GreenComponent(got), GreenComponent(want)) &&
                        near(BlueComponent(got), BlueComponent(want)) && got >> 24 == 0xFF)
                << x << "," << y << ": " << std::hex << got << " vs " << want;
        }
}

// Sampling while the rows are being decoded must choose the very same pixels as decoding
// everything and then calling DrawNearest. The comparison is exact because both sides decode the
// same file, so JPEG loss cancels out.
TEST(JpegDecoding, StreamingSamplingEqualsDecodingTheWholePictureFirst) {
    TempDir dir;
    const std::pair<fs::path, const char*> pictures[] = {
        {MakeJpeg(dir, "baseline.jpg", 997, 611), "baseline 4:2:0"},
        {MakeOtherJpeg(dir, "gray.jpg", 640, 480, Kind::Gray), "grayscale"},
        {MakeOtherJpeg(dir, "cmyk.jpg", 333, 517, Kind::AdobeCmyk), "Adobe CMYK"},
        {MakeOtherJpeg(dir, "progressive.jpg", 700, 300, Kind::Progressive), "progressive"},
    };
    for (const auto& [path, kind] : pictures) {
        SCOPED_TRACE(kind);
        JpegReader reader(path);
        // The sides do not divide evenly, which puts sample centres at fractional positions: 997 x
        // 611 within 301 x 185 has the factor 301 / 997, and 611 * 301 / 997 = 184.46 gives 301 x
        // 184.
        const auto size = ScaledPictureSize({reader.Width(), reader.Height()}, 301, 185);
        ASSERT_TRUE(size);
        const TBitmap32 streamed = reader.DecodeNearest(size->Width, size->Height);

        TBitmap32 reference(size->Width, size->Height);
        DrawNearest(LoadJpegFile(path), reference);
        EXPECT_TRUE(streamed == reference);

        // Equal bitmaps must also lead to equal files, byte for byte, once they are encoded at the
        // same quality.
        SaveJpegFile(streamed, 70, dir / "streamed.jpg");
        SaveJpegFile(reference, 70, dir / "reference.jpg");
        EXPECT_EQ(ReadFileBytes(dir / "streamed.jpg"), ReadFileBytes(dir / "reference.jpg"));
    }
}

TEST(JpegDecoding, ConvertsGrayAndCmykToRgb) {
    TempDir dir;
    const TBitmap32 pattern = Pattern(64, 64);
    const TBitmap32 gray = LoadJpegFile(MakeOtherJpeg(dir, "gray.jpg", 64, 64, Kind::Gray));
    const TBitmap32 cmyk = LoadJpegFile(MakeOtherJpeg(dir, "cmyk.jpg", 64, 64, Kind::AdobeCmyk));
    // Wider than in the round-trip test, because this pattern has fine detail in its blue channel
    // and the files are encoded at quality 95.
    const auto near = [](int a, int b) { return std::abs(a - b) <= 12; };
    for (const auto& [x, y] : {std::pair{5, 5}, {40, 20}, {60, 60}}) {
        const Pixel32 expected = pattern.Pixel(x, y);
        const Pixel32 g = gray.Pixel(x, y);
        // Decoded grey must fill all three channels alike. Its level is compared with the
        // pattern's red, the channel the grey file was made from.
        EXPECT_TRUE(RedComponent(g) == GreenComponent(g) && GreenComponent(g) == BlueComponent(g));
        EXPECT_TRUE(near(RedComponent(g), RedComponent(expected))) << x << "," << y;
        const Pixel32 c = cmyk.Pixel(x, y);
        EXPECT_TRUE(near(RedComponent(c), RedComponent(expected)) &&
                    near(GreenComponent(c), GreenComponent(expected)) &&
                    near(BlueComponent(c), BlueComponent(expected)))
            << x << "," << y << ": " << std::hex << c << " vs " << expected;
        EXPECT_EQ(c >> 24, 0xFFu);
    }
}

// Each damaged input raises an exception naming the file and leaves temp.jpg as it was.
TEST(ScalePicture, DamagedInputRaisesAndLeavesTheOutputAlone) {
    TempDir dir;
    const Bytes good = ReadFileBytes(MakeJpeg(dir, "good.jpg", 1000, 800));
    const Bytes oldOutput = test::Text("the previous temp.jpg");

    Bytes truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    // Drops just the two bytes of the end-of-image marker. libjpeg by itself only warns about this
    // and makes up the marker, so the case holds only while such warnings are raised as
    // exceptions.
    const Bytes missingEnd(good.begin(), good.end() - 2);
    Bytes markerInScan = good;
    // Plants an end-of-image marker (0xFF 0xD9) halfway between the scan header and the end of the
    // file, so the decoder runs out of pixel data while rows are still due.
    const size_t scan = FindSegment(good, 0xDA);
    markerInScan[(scan + good.size()) / 2] = 0xFF;
    markerInScan[(scan + good.size()) / 2 + 1] = 0xD9;
    Bytes huge = good;
    // In a baseline frame header the marker and length take four bytes and the sample precision
    // one, so the height is at offset 5 and the width at 7. 0xEA60 is 60000, and 60000 * 60000 =
    // 3.6 billion pixels is far above the limit of 67108864.
    const size_t frame = FindSegment(good, 0xC0);
    for (size_t at : {frame + 5, frame + 7}) {  // height, then width: 60000 each
        huge[at] = 0xEA;
        huge[at + 1] = 0x60;
    }
    // A progressive file whose first scan, the DC scan, repeats past the limit: each repeat
    // decodes cleanly and only costs time.
    Bytes progressive = ReadFileBytes(MakeOtherJpeg(dir, "p.jpg", 64, 64, Kind::Progressive));
    const size_t firstScan = FindSegment(progressive, 0xDA);
    // Finds where the first scan ends, which is at the next real marker. Inside the pixel data
    // 0xFF 0x00 stands for a plain 0xFF byte, and 0xD0 to 0xD7 are restart markers that belong to
    // the scan, so both are stepped over.
    size_t scanEnd = firstScan + 2;
    while (!(progressive[scanEnd] == 0xFF && progressive[scanEnd + 1] != 0 &&
             (progressive[scanEnd + 1] < 0xD0 || progressive[scanEnd + 1] > 0xD7)))
        ++scanEnd;
    const Bytes dcScan(progressive.begin() + static_cast<long>(firstScan),
                       progressive.begin() + static_cast<long>(scanEnd));
    // The copies go directly behind the original scan, before any later segment could replace the
    // Huffman tables they need. Together with the original that makes at least kMaxJpegScans + 1
    // scans.
    for (int i = 0; i < kMaxJpegScans; ++i)
        progressive.insert(progressive.begin() + static_cast<long>(scanEnd), dcScan.begin(), dcScan.end());

    struct Case {
        const char* what;
        Bytes bytes;
        int32_t maxWidth;
        const char* inMessage;
    };
    // The endless-scans picture is only 64 x 64, so it needs a maximum of 32: at 500 it would
    // count as fitting and would not need decoding. The zero-pixel row uses an undamaged file, so
    // only its target size can be at fault.
    const Case cases[] = {
        {"truncated", truncated, 500, "Premature end"},
        {"missing its end marker", missingEnd, 500, "Premature end"},
        {"marker inside the pixel data", markerInScan, 500, "Corrupt JPEG data"},
        {"PNG named .jpg", test::Concat({{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, test::Zeros(40)}),
         500, "Not a JPEG file"},
        {"empty file", {}, 500, "Empty input file"},
        {"60000 x 60000 header", huge, 500, "more than the limit of 67108864 pixels"},
        {"zero-pixel target", good, 0, "0 x 0 pixels"},
        {"endless scans", progressive, 32, "more than 500 scans"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path picture = dir / "picture.jpg";
        // Both files are written afresh for each case, so one case cannot pass or fail because of
        // what the one before it left behind.
        WriteFileBytes(picture, c.bytes);
        WriteFileBytes(dir / "temp.jpg", oldOutput);
        try {
            ScalePicture(picture, c.maxWidth, 500, 70, dir.Path());
            ADD_FAILURE() << "no exception";
        } catch (const Exception& error) {
            // The message must name the picture as well as the reason, so that a user with many
            // files can tell which one failed.
            EXPECT_NE(error.Message().find(picture.string()), std::string::npos) << error.Message();
            EXPECT_NE(error.Message().find(c.inMessage), std::string::npos) << error.Message();
        }
        EXPECT_EQ(ReadFileBytes(dir / "temp.jpg"), oldOutput);
        EXPECT_FALSE(fs::exists(dir / "temp.jpg.jpg"));
    }
}

TEST(ScalePicture, AFailedWriteLeavesTheOutputAlone) {
    TempDir dir;
    const fs::path picture = MakeJpeg(dir, "picture.jpg", 1000, 1000);
    const Bytes oldOutput = test::Text("the previous temp.jpg");
    // Written before the size limit applies. The limit's block closes again before the checks that
    // follow.
    WriteFileBytes(dir / "temp.jpg", oldOutput);
    {
        // The file written before the swap cannot be written whole.
        const test::FileSizeLimit limit(1000);
        EXPECT_THROW(ScalePicture(picture, 500, 500, 70, dir.Path()), EWriteError);
    }
    EXPECT_EQ(ReadFileBytes(dir / "temp.jpg"), oldOutput);
    EXPECT_FALSE(fs::exists(dir / "temp.jpg.jpg"));
    // A target directory that does not exist must end in the same exception type as a write that
    // breaks off.
    EXPECT_THROW(ScalePicture(picture, 500, 500, 70, dir / "missing"), EWriteError);
}

}  // namespace
}  // namespace sleevit
