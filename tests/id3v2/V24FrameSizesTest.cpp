#include <gtest/gtest.h>

#include <algorithm>

#include "id3v2/ID3v2Types.h"
#include "support/TestFiles.h"

namespace sleevit {
namespace {

using test::Bytes;
using test::Concat;
using test::Text;
using test::Zeros;

Bytes Frame(const std::string& id, Bytes sizeBytes, size_t bodySize) {
    return Concat({Text(id), sizeBytes, {0, 0}, Bytes(bodySize, 'x')});
}

struct SizeCase {
    const char* name;
    Bytes frames;
    bool syncsafe;
};

class V24FrameSizes : public testing::TestWithParam<SizeCase> {};

// The span form and the peeking form decide alike; the peeking form sees headers only.
TEST_P(V24FrameSizes, DecidesTheSameWhetherGivenBytesOrPeeking) {
    const Bytes& frames = GetParam().frames;
    EXPECT_EQ(V24FrameSizesAreSyncsafe(frames), GetParam().syncsafe);

    size_t peeked = 0;
    const bool viaPeek =
        V24FrameSizesAreSyncsafe(frames.size(), [&](uint64_t offset, std::span<uint8_t> buffer) {
            const size_t count = std::min<size_t>(buffer.size(), frames.size() - offset);
            std::copy_n(frames.begin() + static_cast<std::ptrdiff_t>(offset), count, buffer.begin());
            peeked += count;
            return count;
        });
    EXPECT_EQ(viaPeek, GetParam().syncsafe);
    EXPECT_LE(peeked, 2 * 4 * 10u);
}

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
        SizeCase{"PaddingShorterThanAHeader", Concat({Frame("APIC", {0, 0, 1, 0}, 256), Zeros(4)}), false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sleevit
