/*
 * Pins down how text becomes a 32-bit integer and how strings pass between Latin-1, UTF-8, UTF-16
 * and the raw bytes of file names. Round trips and small tables carry the checks, so a lossy step
 * shows up as a changed string. File names have a conversion of their own, since plain decoding
 * turns bad bytes into U+FFFD and could merge two names.
 */
#include <gtest/gtest.h>

#include "platform/StrToInt.h"
#include "platform/Text.h"

namespace sleevit {
namespace {

struct IntCase {
    const char* text;
    std::optional<int32_t> expected;
};

TEST(StrToInt, FollowsTheConversionRule) {
    // Hexadecimal text may fill all 32 bits, so $FFFFFFFF gives -1, while decimal stops at the
    // signed range and 2147483648 gives nothing. Leading spaces are skipped; a leading tab or a
    // trailing space is refused.
    const IntCase cases[] = {
        {"500", 500},
        {"  42", 42},
        {"-1", -1},
        {"+7", 7},
        {"0x50", 80},
        {"0X50", 80},
        {"$ff", 255},
        {"x1A", 26},
        {"X1a", 26},
        {"-$10", -16},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"$FFFFFFFF", -1},
        {"$100000000", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"abc", std::nullopt},
        {"12 ", std::nullopt},
        {"1 2", std::nullopt},
        {"0x", std::nullopt},
        {"$", std::nullopt},
        {"-", std::nullopt},
        {"\t5", std::nullopt},
        {"12a", std::nullopt},
        {"0x1g", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(TryStrToInt(c.text), c.expected) << "text: '" << c.text << "'";
    EXPECT_EQ(StrToIntDef("abc", 500), 500);
}

TEST(Text, Latin1BytesSurviveTheRoundTrip) {
    std::string all;
    for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
    EXPECT_EQ(Utf16ToLatin1(Latin1ToUtf16(all)), all);
    EXPECT_EQ(Utf8ToLatin1(Latin1ToUtf8(all)), all);
    // The euro sign lies above U+00FF and has no Latin-1 byte, so a question mark takes its place.
    EXPECT_EQ(Utf16ToLatin1(u"a\u20ACb"), "a?b");
}

TEST(Text, Utf8AndUtf16ConvertIncludingSurrogatePairs) {
    const std::string utf8 =
        "Fran\xC3\xA7"
        "ais \xF0\x9F\x8E\xB5";
    const std::u16string utf16 = u"Fran\u00E7ais \U0001F3B5";
    EXPECT_EQ(Utf8ToUtf16(utf8), utf16);
    EXPECT_EQ(Utf16ToUtf8(utf16), utf8);
    EXPECT_EQ(Utf8ToUtf16("\xFF"), u"\uFFFD");
    // A surrogate without its partner has no UTF-8 form; the three bytes expected are U+FFFD.
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

// File names are bytes: each must come back exactly, and two names never become one.
TEST(Text, EveryFileNameSurvivesTheTripThroughUtf16) {
    const std::string names[] = {
        "song.mp3",
        "Motörhead – Ace of Spades.mp3",
        "x\xFF.mp3",                 // Latin-1 ÿ
        "x\xEF\xBF\xBD.mp3",         // U+FFFD written out, the twin of the one above
        "\xC3",                      // a sequence cut short
        "\xED\xA0\x80\xED\xB0\x80",  // surrogates spelled in UTF-8
        "\xC0\xAF",                  // an overlong "/"
        "\xF0\x9F\x8E\xB5\xDC",      // a four-byte character, then a stray byte
        "\x80\xBF\xFE\xFF",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(ReadablePath(name));
        EXPECT_EQ(Utf16ToPath(PathToUtf16(name)), name);
    }
    EXPECT_NE(PathToUtf16(names[2]), PathToUtf16(names[3]));
    // The bad byte travels as a lone low surrogate, 0xDC00 + 0xFF = 0xDCFF, which well-formed
    // UTF-8 cannot produce.
    EXPECT_EQ(PathToUtf16("x\xFF"), std::u16string(u"x\xDCFF"));
    EXPECT_EQ(PathToUtf16(names[1]), Utf8ToUtf16(names[1]));
}

TEST(Text, FileNamesAreShownReadably) {
    const struct {
        std::string name, shown;
    } cases[] = {
        {"Motörhead.mp3", "Motörhead.mp3"}, {"x\xFF.mp3", "x\\xff.mp3"},    {"two\nlines", "two\\x0alines"},
        {"\x1B[2Jclear", "\\x1b[2Jclear"},  {"c1\xC2\x9B", "c1\\xc2\\x9b"}, {"\xC3", "\\xc3"},
    };
    // U+009B is valid UTF-8 but a control character, so both of its bytes are escaped.
    for (const auto& c : cases) EXPECT_EQ(ReadablePath(c.name), c.shown);
    EXPECT_EQ(ReadableName(PathToUtf16("a\xFF")), "a\\xff");
}

}  // namespace
}  // namespace sleevit
