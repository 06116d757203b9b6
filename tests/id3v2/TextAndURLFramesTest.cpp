/*
 * Checks how text, URL and user-URL frames survive being loaded from bytes and written again. Some
 * checks compare the whole rewritten frame with expected bytes, others load a frame and look at
 * its fields. Text and user-URL bodies may be brought into a settled form, so the expected bytes
 * can differ from the input, while plain URL bodies must come back byte for byte.
 */
#include <gtest/gtest.h>

#include "id3v2/FrameBytes.h"
#include "id3v2/frames/TxxxTag.h"
#include "id3v2/frames/WURLTag.h"
#include "id3v2/frames/WXXXTag.h"

namespace sleevit {
namespace {

using namespace test;

struct RewriteCase {
    const char* name;
    Bytes body;
    // Equal to body where the content is kept; a difference shows what rewriting changes.
    Bytes written;
};

TEST(TTxxxTag, TextFramesAreWrittenBackInTheLibrarysForm) {
    const Bytes be = {0xFE, 0xFF, 0, 'A', 0, 'B'};
    const Bytes le = {0xFF, 0xFE, 'A', 0, 'B', 0};
    // A lone value loses its terminator, but with several values all zeros stay. UTF-16 without a
    // mark under encoding 1 gains FF FE, and the unknown encoding byte 7 is replaced by FF. In the
    // odd body three bytes follow the mark, which is no whole number of units, and they pass
    // unchanged.
    const RewriteCase cases[] = {
        {"terminator dropped", {0, 'a', 'b', 'c', 0}, {0, 'a', 'b', 'c'}},
        {"FE FF kept", Concat({{1}, be, {0, 0}}), Concat({{1}, be})},
        {"FF FE kept", Concat({{1}, le}), Concat({{1}, le})},
        {"empty UTF-16 text keeps a byte-order mark", {1, 0, 0}, {1, 0xFF, 0xFE}},
        {"empty big-endian text", {1, 0xFE, 0xFF}, {1, 0xFE, 0xFF}},
        {"UTF-16 without byte-order mark gains one", {1, 'A', 0, 'B', 0}, Concat({{1}, le})},
        {"UTF-16 without mark, encoding 2", {2, 0, 'A', 0, 'B'}, {2, 0, 'A', 0, 'B'}},
        {"encoding byte 7", {7, 'x', 0xE9}, {0xFF, 'x', 0xE9}},
        {"encoding 3 bytes kept", {3, 0xC3, 0xA9}, {3, 0xC3, 0xA9}},
        {"multiple values kept", {0, 'a', 0, 'b', 0}, {0, 'a', 0, 'b', 0}},
        {"second UTF-16 value kept", Concat({{1}, le, {0, 0}, le}), Concat({{1}, le, {0, 0}, le})},
        {"odd UTF-16 body", {1, 0xFF, 0xFE, 'A', 0, 'B'}, {1, 0xFF, 0xFE, 'A', 0, 'B'}},
        {"only the encoding byte", {0}, {0}},
        {"empty body", {}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundTrip<TTxxxTag>(FrameBytes("TIT2", c.body)), FrameBytes("TIT2", c.written)) << c.name;
}

TEST(TTxxxTag, UserTextKeepsItsValue) {
    // Description and value have opposite byte orders, and the value ends in a terminator. Text
    // holds just the description, yet the value's bytes and the frame flag 0x40 must come back as
    // they were.
    const Bytes body = {1, 0xFF, 0xFE, 'd', 0, 0, 0, 0xFE, 0xFF, 0, 'v', 0, 0};
    const Bytes frame = FrameBytes("TXXX", body, {0x00, 0x40});
    const auto tag = LoadFrame<TTxxxTag>(frame);
    EXPECT_EQ(tag->Text, u"d");
    EXPECT_EQ(tag->ShortName, "Custom text");
    EXPECT_EQ(Written(*tag), frame);

    EXPECT_EQ(RoundTrip<TTxxxTag>(FrameBytes("TXXX", Concat({{0}, Text("desc"), {0}, Text("value")}))),
              FrameBytes("TXXX", Concat({{0}, Text("desc"), {0}, Text("value")})));
}

TEST(TTxxxTag, ReadsTextAndNamesAndHeaderBytes) {
    const auto tag = LoadFrame<TTxxxTag>(FrameBytes("TIT2", {0, 'a', 'b', 'c', 0}));
    EXPECT_EQ(tag->Text, u"abc");
    EXPECT_EQ(tag->Encoding, encLatin1);
    EXPECT_EQ(tag->ShortName, "Title");

    const auto unknown = LoadFrame<TTxxxTag>(FrameBytes("TDRC", {0, '2', '0', '0', '1'}));
    EXPECT_EQ(unknown->FrameIDString(), "TDRC");
    EXPECT_EQ(unknown->ShortName, "");
    EXPECT_EQ(unknown->LongName, "");

    const auto latin = LoadFrame<TTxxxTag>(FrameBytes("TPE1", {0, 0xE9}));
    EXPECT_EQ(latin->Text, u"\u00E9");

    const TTxxxTag fresh;
    EXPECT_EQ(fresh.FrameIDString(), "Txxx");
    EXPECT_EQ(fresh.Encoding, encUTF16);
    // Ten header bytes, the encoding byte and the two-byte mark that an empty UTF-16 text keeps.
    EXPECT_EQ(fresh.GetSize(), 13);
}

TEST(TWURLTag, KeepsTheBodyByteForByte) {
    // The terminator stays here, unlike the one behind a user URL, and so do an inner zero and
    // bytes outside ASCII.
    for (const Bytes& body : {Concat({Text("http://example.org/"), {0}}), Bytes{}, Bytes{0xE9, 0, 0xFF}}) {
        const Bytes frame = FrameBytes("WOAR", body);
        EXPECT_EQ(RoundTrip<TWURLTag>(frame), frame);
    }
    const auto tag = LoadFrame<TWURLTag>(FrameBytes("WCOM", Text("http://x")));
    EXPECT_EQ(tag->URL, "http://x");
    EXPECT_EQ(tag->FrameIDString(), "WCOM");
}

TEST(TWXXXTag, UserURLFramesAreWrittenBackInTheLibrarysForm) {
    const Bytes url = Text("http://x");
    const RewriteCase cases[] = {
        {"Latin-1", Concat({{0}, Text("desc"), {0}, url}), Concat({{0}, Text("desc"), {0}, url})},
        {"FE FF description becomes FF FE", Concat({{1, 0xFE, 0xFF, 0, 'd', 0, 0}, url}),
         Concat({{1, 0xFF, 0xFE, 'd', 0, 0, 0}, url})},
        {"URL terminator dropped", Concat({{0, 0}, url, {0}}), Concat({{0, 0}, url})},
        {"bytes after the URL kept", Concat({{0, 0}, url, {0}, Text("more")}),
         Concat({{0, 0}, url, {0}, Text("more")})},
        {"empty body", {}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundTrip<TWXXXTag>(FrameBytes("WXXX", c.body)), FrameBytes("WXXX", c.written)) << c.name;

    const auto tag = LoadFrame<TWXXXTag>(FrameBytes("WXXX", Concat({{1, 0xFE, 0xFF, 0, 'd', 0, 0}, url})));
    EXPECT_EQ(tag->Description, u"d");
    EXPECT_EQ(tag->URL, "http://x");
    // The frame came with FE FF, but the loaded object is little-endian, in line with the FF FE
    // written above.
    EXPECT_FALSE(tag->BigEndian);
    EXPECT_EQ(tag->ShortName, "User URL");
    EXPECT_EQ(tag->LongName, "User defined URL link frame");
}

}  // namespace
}  // namespace sleevit
