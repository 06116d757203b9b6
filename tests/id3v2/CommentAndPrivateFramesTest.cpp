/*
 * Feeds hand-built comment and private frames through their classes, then compares the fields they
 * hold and the bytes they write back. FrameBytes puts the header on a body, and LoadFrame and
 * Written add their own checks that exactly the frame is consumed and that GetSize matches the
 * output. Comments may change form on the way through, so their table keeps input and expected
 * output apart, while the private frames must come back unchanged.
 */
#include <gtest/gtest.h>

#include "id3v2/FrameBytes.h"
#include "id3v2/frames/COMMTag.h"
#include "id3v2/frames/PRIVTag.h"

namespace sleevit {
namespace {

using namespace test;

TEST(TCOMMTag, ANewCommentHasZeroLanguageBytes) {
    const TCOMMTag tag;
    EXPECT_EQ(tag.Language, (std::array<uint8_t, 3>{0, 0, 0}));
    EXPECT_FALSE(tag.Modified);
    EXPECT_EQ(tag.ShortName, "Comment");
    EXPECT_EQ(tag.Encoding, encUTF16);
}

TEST(TCOMMTag, CommentsAreWrittenBackInTheLibrarysForm) {
    struct Case {
        const char* name;
        Bytes body;
        Bytes written;
    };
    const Bytes eng = Text("eng");
    // Only terminators and marks may differ between the two columns. An empty UTF-16 description
    // grows from two bytes to four, mark and terminator. A body of encoding and language alone
    // gains the description's zero byte, four bytes becoming five, yet three bytes are too few for
    // the fixed fields and come back as they were.
    const Case cases[] = {
        {"Latin-1, empty description", Concat({{0}, eng, {0}, Text("hello")}),
         Concat({{0}, eng, {0}, Text("hello")})},
        {"text terminator dropped", Concat({{0}, eng, {0}, Text("hello"), {0}}),
         Concat({{0}, eng, {0}, Text("hello")})},
        {"UTF-16 text terminator dropped", Concat({{1}, eng, {0xFF, 0xFE, 0, 0, 0xFF, 0xFE, 'h', 0, 0, 0}}),
         Concat({{1}, eng, {0xFF, 0xFE, 0, 0, 0xFF, 0xFE, 'h', 0}})},
        {"empty UTF-16 description gains its byte-order mark", Concat({{1}, eng, {0, 0, 0xFF, 0xFE, 'h', 0}}),
         Concat({{1}, eng, {0xFF, 0xFE, 0, 0, 0xFF, 0xFE, 'h', 0}})},
        {"FE FF in description and text",
         Concat({{1}, eng, {0xFE, 0xFF, 0, 'd', 0, 0}, {0xFE, 0xFF, 0, 't', 0, 'x'}}),
         Concat({{1}, eng, {0xFE, 0xFF, 0, 'd', 0, 0}, {0xFE, 0xFF, 0, 't', 0, 'x'}})},
        {"second text value kept", Concat({{0}, eng, {0}, Text("a"), {0}, Text("b")}),
         Concat({{0}, eng, {0}, Text("a"), {0}, Text("b")})},
        {"odd language bytes kept", Concat({{0}, {'X', 0, 0xFF}, {'d', 0}, Text("t")}),
         Concat({{0}, {'X', 0, 0xFF}, {'d', 0}, Text("t")})},
        {"empty body", {}, {}},
        {"three bytes", {0, 'e', 'n'}, {0, 'e', 'n'}},
        {"only fixed fields", Concat({{0}, eng}), Concat({{0}, eng, {0}})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundTrip<TCOMMTag>(FrameBytes("COMM", c.body)), FrameBytes("COMM", c.written)) << c.name;
}

TEST(TCOMMTag, ReadsTheFields) {
    const Bytes body = Concat({{0}, Text("eng"), {0}, Text("hello")});
    const auto tag = LoadFrame<TCOMMTag>(FrameBytes("COMM", body));
    // 10 header bytes, 1 for the encoding, 3 for the language, 1 for the empty description's
    // terminator and 5 for the text.
    EXPECT_EQ(tag->GetSize(), 20);
    EXPECT_EQ(tag->Language, (std::array<uint8_t, 3>{'e', 'n', 'g'}));
    EXPECT_EQ(tag->Description, u"");
    EXPECT_EQ(tag->Text, u"hello");

    const auto be = LoadFrame<TCOMMTag>(
        FrameBytes("COMM", Concat({{1}, Text("deu"), {0xFE, 0xFF, 0, 'd', 0, 0}, {0xFE, 0xFF, 0, 't'}})));
    EXPECT_EQ(be->Description, u"d");
    EXPECT_EQ(be->Text, u"t");
    EXPECT_TRUE(be->BigEndian);
}

TEST(TPRIVTag, PrivateFramesRoundTrip) {
    // With no data behind it, the owner's zero byte must still be written.
    const Bytes ownerOnly = Concat({Text("owner"), {0}});
    const auto tag = LoadFrame<TPRIVTag>(FrameBytes("PRIV", ownerOnly));
    EXPECT_EQ(tag->Owner, "owner");
    EXPECT_TRUE(tag->Data.Bytes().empty());
    EXPECT_EQ(Written(*tag), FrameBytes("PRIV", ownerOnly));

    // The data holds zero bytes of its own, so only the first zero may end the owner. The flag
    // bytes are not zero and must survive as well.
    const Bytes withData = Concat({Text("WM/Provider"), {0}, {0, 1, 0, 0xFF}});
    EXPECT_EQ(RoundTrip<TPRIVTag>(FrameBytes("PRIV", withData, {0x80, 0})),
              FrameBytes("PRIV", withData, {0x80, 0}));

    const TPRIVTag fresh;
    EXPECT_EQ(fresh.ShortName, "Private");
    EXPECT_EQ(fresh.LongName, "Private frame");
}

}  // namespace
}  // namespace sleevit
