/*
 * Checks that MakePlayerSafe turns a picture held in memory into a baseline YCbCr JPEG within a
 * longest edge and a byte count, or raises an exception naming the picture. Inputs come from the
 * encoders in TestPictures.h. Results are judged by InspectPicture, which reads the header, and by
 * a full decode with JpegReader, which also proves the pixel data. The last two tests check
 * InspectPicture on cut-off pictures and the averaging in ScaleByArea.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "imaging/PlayerSafePicture.h"
#include "imaging/PngCodec.h"
#include "imaging/TestPictures.h"

namespace sleevit {
namespace {

using test::Bytes;
using test::EncodeStyledJpeg;
using test::EncodeStyledPng;
using test::JpegStyle;
using test::PngStyle;

// One input picture with its original size, against which the result's proportions are measured.
struct ProfileCase {
    const char* what;
    Bytes picture;
    int width, height;
    // The picture is player-safe already and must come out byte for byte.
    bool keptAsItIs;
};

// The pictures people pick, from a camera's progressive original to a PNG with transparency.
std::vector<ProfileCase> ProfileCases() {
    using test::GrainyPattern;
    using test::Pattern;
    // Several rows break a single rule so that each rule is tested alone: the 1000 px JPEG is over
    // the limit only in bytes, and the CMYK and greyscale ones only in their colours. The baseline
    // 800 px picture meets every rule and is the one row that must pass through untouched.
    return {
        {"progressive 3000 px JPEG", EncodeStyledJpeg(Pattern(3000, 3000), JpegStyle::Progressive, 90), 3000,
         3000, false},
        {"baseline 800 px JPEG of about 120 KB",
         EncodeStyledJpeg(GrainyPattern(800, 600, 6), JpegStyle::Baseline, 85), 800, 600, true},
        {"2 MB baseline JPEG of 1000 px",
         EncodeStyledJpeg(GrainyPattern(1000, 1000, 90), JpegStyle::FullChroma, 100), 1000, 1000, false},
        {"CMYK JPEG", EncodeStyledJpeg(Pattern(640, 480), JpegStyle::AdobeCmyk, 90), 640, 480, false},
        {"greyscale JPEG", EncodeStyledJpeg(Pattern(500, 700), JpegStyle::Gray, 90), 500, 700, false},
        {"PNG with alpha", EncodeStyledPng(Pattern(1200, 900), PngStyle::HalfTransparent), 1200, 900, false},
        {"16-bit PNG", EncodeStyledPng(Pattern(400, 400), PngStyle::SixteenBits), 400, 400, false},
        {"20,000 px wide strip", EncodeStyledPng(Pattern(20000, 150), PngStyle::Rgb), 20000, 150, false},
    };
}

// Whether a side ratio survived scaling up to the rounding of each side to whole pixels.
bool KeepsAspect(int width, int height, int originalWidth, int originalHeight) {
    // Cross-multiplying avoids fractions, and widening to 64 bits first keeps the products from
    // overflowing.
    const int64_t crossDifference =
        std::llabs(int64_t{width} * originalHeight - int64_t{height} * originalWidth);
    // Rounding moves each side by at most half a pixel, so the cross difference can reach half the
    // sum of the original sides; the 1 makes up for the integer division. The 20000 x 150 strip
    // scales to 1000 x 7.5. With a height of 8 the difference is |1000 * 150 - 8 * 20000| = 10000,
    // within 20150 / 2 + 1 = 10076.
    return crossDifference <= (int64_t{originalWidth} + originalHeight) / 2 + 1;
}

TEST(PlayerSafePicture, EveryPictureComesOutABaselineJpegWithinTheLimits) {
    // In order: the longest edge in pixels, the size in bytes, and the JPEG quality to start from.
    const PlayerSafeLimits limits{1000, 500'000, 85};
    for (const ProfileCase& c : ProfileCases()) {
        SCOPED_TRACE(c.what);
        const PlayerSafePicture safe = MakePlayerSafe(c.picture, limits, c.what);

        const PictureFacts facts = InspectPicture(safe.Bytes);
        EXPECT_EQ(facts.Kind, PictureKind::Jpeg);
        EXPECT_TRUE(facts.Baseline);
        EXPECT_FALSE(facts.Progressive);
        EXPECT_EQ(facts.Colours, JpegColours::YCbCr);
        EXPECT_TRUE(IsPlayerSafe(facts, limits));
        EXPECT_LE(facts.LongestEdge(), limits.MaxEdge);
        EXPECT_LE(static_cast<int64_t>(safe.Bytes.size()), limits.MaxBytes);
        EXPECT_EQ(facts.Width, safe.Width);
        EXPECT_EQ(facts.Height, safe.Height);
        EXPECT_TRUE(KeepsAspect(safe.Width, safe.Height, c.width, c.height))
            << safe.Width << " x " << safe.Height << " from " << c.width << " x " << c.height;
        // Never scaled up, and scaled down only as far as the limits ask.
        EXPECT_LE(safe.Width, c.width);
        const bool tooLarge = std::max(c.width, c.height) > limits.MaxEdge;
        // The exact edge is required only when the quality was not lowered. Once the byte limit
        // has forced the quality down, the picture may have been made smaller than MaxEdge as
        // well.
        if (tooLarge && safe.Quality == limits.Quality) {
            EXPECT_EQ(facts.LongestEdge(), limits.MaxEdge);
        }

        // The facts above come from the header alone, so a full decode is needed to show that the
        // pixel data is complete and has the stated size.
        TMemoryStream stream(safe.Bytes);
        const TBitmap32 decoded = JpegReader(stream, c.what).Decode();
        EXPECT_EQ(decoded.Width(), safe.Width);
        EXPECT_EQ(decoded.Height(), safe.Height);

        // Reencoded has to agree with the bytes: it is false exactly when the input came back
        // unchanged.
        EXPECT_EQ(safe.Bytes == c.picture, c.keptAsItIs);
        EXPECT_EQ(safe.Reencoded, !c.keptAsItIs);
    }
}

// The limits are measured rather than written as numbers, so the test does not depend on how small
// a given JPEG library makes this picture. They are taken from the decoded input, since those are
// the pixels MakePlayerSafe has to encode again.
TEST(PlayerSafePicture, TooManyBytesLowersTheQualityFirstThenTheSize) {
    const Bytes grainy = EncodeStyledJpeg(test::GrainyPattern(1000, 1000, 90), JpegStyle::FullChroma, 100);
    TMemoryStream stream(grainy);
    const TBitmap32 decoded = JpegReader(stream, "grainy").Decode();
    const auto bytesAt = [&](int quality) {
        return static_cast<int64_t>(EncodeJpeg(decoded, quality, "").size());
    };
    struct Case {
        int64_t maxBytes;
        int32_t expectedQuality;
        bool smaller;
    };
    // The quality falls in steps of 5 and stops at 40: from 85 to 60 it passes 80, 75, 70 and 65.
    // A limit one byte below the size at quality 40 leaves scaling down as the only way out. The
    // edge limit of 1000 plays no part, as the picture is exactly that wide.
    const Case cases[] = {
        {bytesAt(85), 85, false},     // fits at the quality asked for
        {bytesAt(60), 60, false},     // five steps down
        {bytesAt(40) - 1, 40, true},  // the lowest quality is not enough: smaller it is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxBytes);
        const PlayerSafePicture safe = MakePlayerSafe(grainy, {1000, c.maxBytes, 85}, "grainy");
        EXPECT_LE(static_cast<int64_t>(safe.Bytes.size()), c.maxBytes);
        EXPECT_EQ(safe.Quality, c.expectedQuality);
        EXPECT_EQ(safe.Width < 1000, c.smaller) << safe.Width;
        EXPECT_EQ(safe.Width, safe.Height);
    }
}

TEST(PlayerSafePicture, WhatCannotBeMadeSafeRaisesNamingThePicture) {
    // Progressive on purpose: it cannot be handed back unchanged, so it has to be decoded, and
    // that is when the missing half of the cut file is noticed.
    const Bytes jpeg = EncodeStyledJpeg(test::Pattern(64, 64), JpegStyle::Progressive, 90);
    const struct {
        const char* what;
        Bytes bytes;
        int64_t maxBytes;
        const char* inMessage;
    } cases[] = {
        {"GIF", test::Concat({test::Text("GIF89a"), test::Zeros(40)}), 500'000, "neither a JPEG nor a PNG"},
        {"JPEG cut short", Bytes(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 2)), 500'000,
         "Premature end"},
        {"limit below any JPEG", jpeg, 100, "down to 100 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            // The path is only a label for the message, as the picture itself is passed as bytes.
            // The limit of 100 bytes is out of reach at any size, because two quantisation tables
            // of 64 bytes already exceed it.
            MakePlayerSafe(c.bytes, {1000, c.maxBytes, 85}, "/music/cover.pic");
            ADD_FAILURE() << "no exception";
        } catch (const Exception& error) {
            EXPECT_NE(error.Message().find("/music/cover.pic"), std::string::npos) << error.Message();
            EXPECT_NE(error.Message().find(c.inMessage), std::string::npos) << error.Message();
        }
    }
}

TEST(PlayerSafePicture, InspectingReadsTheHeaderOnly) {
    const struct {
        const char* what;
        Bytes bytes;
        PictureKind kind;
        bool baseline;
        JpegColours colours;
    } cases[] = {
        {"baseline", EncodeStyledJpeg(test::Pattern(30, 20), JpegStyle::Baseline, 90), PictureKind::Jpeg,
         true, JpegColours::YCbCr},
        {"progressive", EncodeStyledJpeg(test::Pattern(30, 20), JpegStyle::Progressive, 90),
         PictureKind::Jpeg, false, JpegColours::YCbCr},
        {"CMYK", EncodeStyledJpeg(test::Pattern(30, 20), JpegStyle::AdobeCmyk, 90), PictureKind::Jpeg, true,
         JpegColours::Cmyk},
        {"grey", EncodeStyledJpeg(test::Pattern(30, 20), JpegStyle::Gray, 90), PictureKind::Jpeg, true,
         JpegColours::Greyscale},
        {"PNG", EncodeStyledPng(test::Pattern(30, 20), PngStyle::Rgb), PictureKind::Png, false,
         JpegColours::Other},
    };
    // A picture this small may take fewer than 700 bytes in all, so the cut is capped at its real
    // length.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the header is there: the pixel data is cut off.
        const Bytes head(c.bytes.begin(),
                         c.bytes.begin() + std::min<long>(700, static_cast<long>(c.bytes.size())));
        const PictureFacts facts = InspectPicture(head);
        EXPECT_EQ(facts.Kind, c.kind) << facts.Problem;
        EXPECT_EQ(facts.Width, 30);
        EXPECT_EQ(facts.Height, 20);
        EXPECT_EQ(facts.Baseline, c.baseline);
        EXPECT_EQ(facts.Colours, c.colours);
    }
    EXPECT_EQ(InspectPicture(test::Text("GIF89a")).Kind, PictureKind::Unreadable);
    // A start-of-image marker and an APP0 segment of length 2, which is an empty one. It begins
    // like a JPEG but ends before any frame header, so there is no size to report.
    EXPECT_EQ(InspectPicture(Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 2}).Kind, PictureKind::Unreadable);
}

TEST(Bitmap32, ScaleByAreaAveragesTheSourceUnderEachPixel) {
    TBitmap32 source(4, 2);
    // Columns of black and white: each target pixel of a half-width picture is grey.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) source.SetPixel(x, y, x % 2 ? Color32(255, 255, 255) : Color32(0, 0, 0));
    // Each target pixel covers one black and one white column: (0 + 255) / 2 = 127.5, which must
    // round up to 128.
    const TBitmap32 half = ScaleByArea(source, 2, 1);
    ASSERT_EQ(half.Width(), 2);
    for (int x = 0; x < 2; ++x) EXPECT_EQ(half.Pixel(x, 0), Color32(128, 128, 128));
    // Three source columns into two: the middle one is shared half and half.
    TBitmap32 three(3, 1);
    three.SetPixel(0, 0, Color32(0, 0, 0));
    three.SetPixel(1, 0, Color32(90, 90, 90));
    three.SetPixel(2, 0, Color32(180, 180, 180));
    // Each target pixel covers 1.5 source columns, so the middle one counts half on both sides: (0
    // + 45) / 1.5 = 30 and (45 + 180) / 1.5 = 150.
    const TBitmap32 two = ScaleByArea(three, 2, 1);
    EXPECT_EQ(two.Pixel(0, 0), Color32(30, 30, 30));
    EXPECT_EQ(two.Pixel(1, 0), Color32(150, 150, 150));
}

}  // namespace
}  // namespace sleevit
