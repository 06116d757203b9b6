// The frame walker both the tag library and the quick reader find frames with.
#include <gtest/gtest.h>

#include <algorithm>

#include "id3v2/FrameWalker.h"
#include "support/TestFiles.h"

namespace sleevit {
namespace {

using namespace std::string_literals;
using test::Bytes;
using test::Concat;
using test::Text;
using test::Zeros;

// The stated size and the real body length are separate arguments, so a case can build a frame
// whose size bytes do not match its body, such as {0, 0, 0, 90} over 4 bytes. The two zero bytes
// after the size are the flags, which makes the header ten bytes long.
Bytes Frame(const std::string& id, Bytes sizeBytes, size_t bodySize) {
    return Concat({Text(id), sizeBytes, {0, 0}, Bytes(bodySize, 'x')});
}

// Big-endian with all eight bits of each byte in use, unlike the syncsafe form, which uses seven:
// 500 becomes 0, 0, 1, 0xF4.
Bytes Plain(uint32_t size) {
    return {static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
            static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)};
}

// A v2.3 frame (plain size) of `bodySize` bytes.
Bytes V23(const std::string& id, size_t bodySize) {
    // Size and body always agree here, so the frame takes bodySize + 10 bytes; the offsets
    // expected below build on that, 13 for a body of 3.
    return Frame(id, Plain(static_cast<uint32_t>(bodySize)), bodySize);
}

// The v2.2 layout has a three-character id, a three-byte size and no flags, so its header is 6
// bytes long and the next frame starts at bodySize + 6. The id has to be given with three
// characters, as nothing here cuts it.
Bytes V22(const std::string& id, size_t bodySize) {
    const auto size = static_cast<uint32_t>(bodySize);
    return Concat(
        {Text(id),
         {static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)},
         Bytes(bodySize, 'y')});
}

// The walk through a peek that counts the bytes it hands out, as the quick reader peeks.
FrameWalk PeekedWalk(uint8_t major, const Bytes& area, size_t& peeked) {
    // The callback may hand out fewer bytes than the buffer holds near the end of the area, and
    // returns how many. It relies on offset staying within the area: the subtraction is unsigned
    // and would wrap around behind the end.
    return WalkFrames(major, area.size(), [&](uint64_t offset, std::span<uint8_t> buffer) {
        const size_t count = std::min<size_t>(buffer.size(), area.size() - offset);
        std::copy_n(area.begin() + static_cast<std::ptrdiff_t>(offset), count, buffer.begin());
        peeked += count;
        return count;
    });
}

// Ids in walk order, so one comparison checks the number of frames, their names and their
// sequence.
std::vector<std::string> IdsOf(const FrameWalk& walk) {
    std::vector<std::string> ids;
    for (const auto& frame : walk.Frames) ids.push_back(frame.Id);
    return ids;
}

// The name also becomes the suffix of the generated test's name, so it may hold letters and digits
// only and must be unique. The last field is the reading the walker is expected to settle on.
struct SizeCase {
    const char* name;
    Bytes frames;
    bool syncsafe;
};

// Adds nothing to the fixture; it only gives TEST_P a class to hang the SizeCase parameter on.
class V24FrameSizes : public testing::TestWithParam<SizeCase> {};

// The span form and the peeking form decide alike; the peeking form sees headers only: three
// readings at most (syncsafe, plain, the v2.2 layout), each of at most three headers here.
TEST_P(V24FrameSizes, DecidesTheSameWhetherGivenBytesOrPeeking) {
    // A v2.4 tag may hold sizes in either form, and nothing in its header tells which, so the
    // walker has to decide from how far each reading carries it. The outcome is read from
    // Layout.SyncsafeSizes.
    const Bytes& frames = GetParam().frames;
    EXPECT_EQ(WalkFrames(4, frames).Layout.SyncsafeSizes, GetParam().syncsafe);

    size_t peeked = 0;
    EXPECT_EQ(PeekedWalk(4, frames, peeked).Layout.SyncsafeSizes, GetParam().syncsafe);
    EXPECT_LE(peeked, 3 * 3 * 10u);
}

// Sizes below 128 read the same in both forms, so the cases with 4 and 90 cannot tell the forms
// apart. They expect true: syncsafe is the choice when neither reading does better than the other,
// whether both succeed or both fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, V24FrameSizes,
    testing::Values(
        // 0x0101 syncsafe is 129; read plainly (257) it runs past the end.
        SizeCase{"Syncsafe", Concat({Frame("TIT2", {0, 0, 1, 1}, 129), Frame("TPE1", {0, 0, 0, 5}, 5)}),
                 true},
        // 0xC8 has its top bit set, so only the plain reading can walk it.
        SizeCase{"Plain", Concat({Frame("APIC", {0, 0, 0, 0xC8}, 200), Frame("TALB", {0, 0, 0, 3}, 3)}),
                 false},
        // 0x0100 plain is 256; read syncsafe (128) it lands inside the body.
        SizeCase{"PlainNoTopBit", Concat({Frame("APIC", {0, 0, 1, 0}, 256), Frame("TALB", {0, 0, 0, 3}, 3)}),
                 false},
        SizeCase{"BothWalkThenPadding", Concat({Frame("TIT2", {0, 0, 0, 4}, 4), Zeros(30)}), true},
        SizeCase{"NeitherWalks", Concat({Frame("TIT2", {0, 0, 0, 90}, 4), Zeros(3)}), true},
        SizeCase{"PaddingShorterThanAHeader", Concat({Frame("APIC", {0, 0, 1, 0}, 256), Zeros(4)}), false},
        // Bytes behind the frames that are no frame: the reading that walks further wins.
        SizeCase{
            "PlainBeforeGarbage",
            Concat(
                {Frame("APIC", {0, 0, 1, 0}, 256), Frame("TALB", {0, 0, 0, 3}, 3), {0xFF, 0xFF}, Zeros(20)}),
            false}),
    [](const auto& info) { return std::string(info.param.name); });

// The irregular frame sits between two regular ones. Finding the third proves that the walk
// stepped over the odd id by its size instead of stopping there.
TEST(FrameWalker, WalksPastFramesWithIrregularIdsWhoseSizeFits) {
    const struct {
        const char* name;
        Bytes id;
    } cases[] = {
        {"lower-case letters", Text("Date")},
        {"mixed case", Text("TxXx")},
        {"a blank", Text("TXX ")},
        {"a v2.2 id padded with a zero byte", Text("TT2\0"s)},
        {"other printable bytes", Text("a~!.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built by hand instead of through V23, with a body of 5 bytes: the frame starts at 13 and
        // ends at 28, where TPE1 has to be found.
        const Bytes irregular = Concat({c.id, Plain(5), {0, 0}, Text("hello")});
        const Bytes area = Concat({V23("TIT2", 3), irregular, V23("TPE1", 4), Zeros(12)});
        const FrameWalk walk = WalkFrames(3, area);
        // Fatal on a mismatch, because the lines below index the second and third frame.
        ASSERT_EQ(walk.Frames.size(), 3u);
        EXPECT_EQ(walk.Frames[1].Id, std::string(c.id.begin(), c.id.end()));
        EXPECT_FALSE(walk.Frames[1].RegularId);
        EXPECT_EQ(walk.Frames[1].BodyOffset, 13u + 10u);
        EXPECT_EQ(walk.Frames[1].BodySize, 5u);
        EXPECT_TRUE(walk.Frames[2].RegularId);
        EXPECT_EQ(walk.Stop, WalkStop::Padding);
        // End is the offset of the first byte behind the last frame: 13 + 15 + 14 = 42 in an area
        // of 54 bytes.
        EXPECT_EQ(walk.End, area.size() - 12);
    }
    // A v2.2 id is recognised bare or padded to four characters with a zero byte. A full
    // four-character id and one in lower case both give an empty string.
    EXPECT_EQ(V22IdIn("TT2\0"s), "TT2");
    EXPECT_EQ(V22IdIn("TAL"), "TAL");
    EXPECT_EQ(V22IdIn("TALB"), "");
    EXPECT_EQ(V22IdIn("tt2\0"s), "");
}

// The first frame takes 13 bytes, so a walk that stops right behind it has End 13. Damage and
// Overrun are told apart by the id: a size that does not fit counts as Overrun behind a regular id
// and as Damage behind a merely printable one.
TEST(FrameWalker, TellsWhereAndWhyTheFramesStop) {
    const struct {
        const char* name;
        Bytes area;
        size_t frames;
        WalkStop stop;
        uint64_t end;
    } cases[] = {
        {"the last frame ends the area", Concat({V23("TIT2", 3), V23("TPE1", 0)}), 2, WalkStop::AreaEnd, 23},
        {"zero padding", Concat({V23("TIT2", 3), Zeros(40)}), 1, WalkStop::Padding, 13},
        {"padding shorter than a header", Concat({V23("TIT2", 3), Zeros(4)}), 1, WalkStop::Padding, 13},
        {"bytes that are no frame id", Concat({V23("TIT2", 3), {0xFF, 0xFE, 'a', 0}, Zeros(20)}), 1,
         WalkStop::Damage, 13},
        {"a printable id whose size does not fit", Concat({V23("TIT2", 3), Text("abcdefgh"), Zeros(20)}), 1,
         WalkStop::Damage, 13},
        {"half a header", Concat({V23("TIT2", 3), Text("TAL")}), 1, WalkStop::Damage, 13},
        {"a regular id whose size runs past the area",
         Concat({V23("TIT2", 3), Text("TPE1"), Plain(500), Zeros(30)}), 1, WalkStop::Overrun, 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FrameWalk walk = WalkFrames(3, c.area);
        EXPECT_EQ(walk.Frames.size(), c.frames);
        EXPECT_EQ(walk.Stop, c.stop);
        EXPECT_EQ(walk.End, c.end);
        // Overrun is filled in exactly when the walk stopped for that reason; read it only after
        // checking Stop.
        EXPECT_EQ(walk.Overrun.has_value(), c.stop == WalkStop::Overrun);
    }
    // The frame that runs over is not among Frames but is still described, with the size it claims
    // and not what is left: its header starts at 13, its body at 23, and 500 is reported although
    // the area holds 51 bytes.
    const FrameWalk overrun = WalkFrames(3, Concat({V23("TIT2", 3), Text("TPE1"), Plain(500), Zeros(30)}));
    EXPECT_EQ(overrun.Overrun->Id, "TPE1");
    EXPECT_EQ(overrun.Overrun->BodyOffset, 23u);
    EXPECT_EQ(overrun.Overrun->BodySize, 500u);
}

// The three v2.2 frames start at 0, 12 and 23, which puts the body of TAL at 29. The major version
// passed in must not matter, as the same bytes are walked as versions 2, 3 and 4.
TEST(FrameWalker, ReadsV22FramesUnderALaterHeaderWhenOnlyThatLayoutChainsUp) {
    const Bytes v22 = Concat({V22("TT2", 6), V22("TP1", 5), V22("TAL", 200), Zeros(10)});
    for (const uint8_t major : {2, 3, 4}) {
        // The braces turn the uint8_t into an int, which would otherwise be printed as a
        // character.
        SCOPED_TRACE(int{major});
        const FrameWalk walk = WalkFrames(major, v22);
        EXPECT_EQ(walk.Layout.IdLength, 3u);
        EXPECT_EQ(IdsOf(walk), (std::vector<std::string>{"TT2", "TP1", "TAL"}));
        EXPECT_EQ(walk.Frames[2].BodyOffset, 12u + 11u + 6u);
    }
    // A v2.3 tag whose walk ends at damaged bytes is still read as v2.3.
    const FrameWalk v23 = WalkFrames(3, Concat({V23("TIT2", 3), {0xFF, 0xFE}, Zeros(20)}));
    // The fallback to three-character ids must not be taken merely because the v2.3 walk ended
    // badly; the bytes do not chain up as v2.2 frames either.
    EXPECT_EQ(v23.Layout.IdLength, 4u);
    EXPECT_EQ(IdsOf(v23), (std::vector<std::string>{"TIT2"}));
}

// The result is optional: empty means that frames start right behind the tag header, a value tells
// how many bytes to skip before them. Flag 0x40 announces the extended header.
TEST(FrameWalker, FindsTheExtendedHeader) {
    const auto extended = [](uint8_t major, uint8_t flags, const Bytes& body) {
        return ReadExtendedHeader(TagHeader{major, 0, flags, static_cast<uint32_t>(body.size())}, body.size(),
                                  PeekInto(body));
    };
    const Bytes frames = V23("TIT2", 3);
    EXPECT_FALSE(extended(3, 0, Concat({Plain(6), Zeros(6), frames})));
    EXPECT_FALSE(extended(2, 0x40, Concat({Plain(6), Zeros(6), frames})))
        << "v2.2 gives the bit another meaning";
    // The stated 6 leaves out the four bytes of the size field itself, so 6 + 4 = 10 bytes are to
    // be skipped.
    EXPECT_EQ(extended(3, 0x40, Concat({Plain(6), Zeros(6), frames}))->Size, 10u)
        << "v2.3 leaves its size out";
    EXPECT_EQ(extended(4, 0x40, Concat({{0, 0, 0, 6}, {1, 0}, frames}))->Size, 6u) << "v2.4 counts it";
    // A value comes back even for a broken header. The claimed 4 bytes would cover the size field
    // and nothing else.
    EXPECT_TRUE(extended(4, 0x40, Concat({{0, 0, 0, 4}, frames}))->Damaged);
    EXPECT_FALSE(extended(3, 0x40, frames)) << "the flag set without an extended header";
    // Size can be larger than the area: two bytes still give 4, the width of the size field.
    EXPECT_EQ(extended(3, 0x40, Bytes{0, 0})->Size, 4u) << "too short to hold its size";
}

// To start a chain, a frame needs a regular id, not one of digits, and a body that is not empty.
// From there the frames must lead to the end of the area or to zeros. Later frames in the chain
// may have irregular ids.
TEST(FrameChainStartsIn, FindsSoundFramesBehindDamagedBytes) {
    // Letters with zeros between them, so no four bytes in a row could pass for an id.
    const Bytes damage = {'a', 0, 'b', 0, 0xFF, 0xFE, 'c', 0, 0x12, 0x34, 0x56};
    const struct {
        const char* name;
        Bytes rest;  // behind the walk's end
        bool chain;
    } cases[] = {
        {"zeros only", Zeros(40), false},
        {"garbage only", Concat({damage, Zeros(20)}), false},
        {"frames behind damage, then zeros", Concat({damage, V23("TENC", 5), V23("WCOM", 9), Zeros(20)}),
         true},
        {"frames behind damage up to the end", Concat({damage, V23("TENC", 5), V23("WCOM", 9)}), true},
        {"frames behind zeros", Concat({Zeros(15), V23("TALB", 5), Zeros(5)}), true},
        {"a frame behind damage running past the end", Concat({damage, Text("TENC"), Plain(90), Zeros(5)}),
         false},
        {"a frame behind damage followed by more damage", Concat({damage, V23("TENC", 5), damage}), false},
        {"an irregular id cannot start a chain", Concat({damage, V23("Tenc", 5), Zeros(5)}), false},
        {"nor can an id of digits", Concat({damage, V23("2004", 5), Zeros(5)}), false},
        {"nor an empty frame", Concat({damage, V23("TALB", 0), Zeros(5)}), false},
        {"but may follow in one", Concat({damage, V23("TENC", 5), V23("Tenc", 5), Zeros(5)}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The leading frame takes 13 bytes, which is the offset the search starts from. With
        // damage behind it TENC starts at 24, so the search has to try offsets byte by byte and
        // not only the first one.
        const Bytes area = Concat({V23("TIT2", 3), c.rest});
        EXPECT_EQ(FrameChainStartsIn(area, 13, kV23Layout), c.chain);
    }
}

}  // namespace
}  // namespace sleevit
