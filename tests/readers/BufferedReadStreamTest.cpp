/*
 * Runs a buffered stream and a plain memory stream over the same 3000 bytes in step: each round
 * seeks both to one random offset, reads the same count from both, and compares the count
 * returned, the bytes and the position.
 */
#include <gtest/gtest.h>

#include <random>

#include "readers/BufferedReadStream.h"
#include "support/TestFiles.h"

namespace sleevit {
namespace {

// Any mix of seeks and reads gives the bytes the source itself gives.
TEST(BufferedReadStream, ReadsWhatTheSourceHolds) {
    const test::Bytes bytes = test::NoiseBytes(3000);
    TMemoryStream source(bytes);
    TMemoryStream reference(bytes);
    BufferedReadStream buffered(source, 64);
    std::mt19937 random(5);
    for (int i = 0; i < 2000; ++i) {
        // Offsets run to 3100, past the 3000 bytes, so short and empty reads are compared too.
        const int64_t offset = std::uniform_int_distribution<int64_t>(0, 3100)(random);
        const int64_t count = std::uniform_int_distribution<int64_t>(0, i % 10 == 0 ? 200 : 40)(random);
        std::vector<uint8_t> got(static_cast<size_t>(count)), want(static_cast<size_t>(count));
        const auto origin = i % 3 == 0 ? SeekOrigin::Current : SeekOrigin::Begin;
        // A relative seek has to land on the same offset: at position 100 with offset 40 the
        // distance is -60.
        const int64_t target = origin == SeekOrigin::Current ? offset - buffered.Position() : offset;
        ASSERT_EQ(buffered.Seek(target, origin), offset);
        reference.Seek(offset, SeekOrigin::Begin);
        const int64_t done = buffered.Read(got.data(), count);
        ASSERT_EQ(done, reference.Read(want.data(), count)) << "at " << offset << " for " << count;
        ASSERT_EQ(got, want) << "at " << offset << " for " << count;
        ASSERT_EQ(buffered.Position(), offset + done);
    }
    EXPECT_EQ(buffered.Seek(-1, SeekOrigin::Begin), -1);
    EXPECT_EQ(buffered.Seek(-10, SeekOrigin::End), 2990);
}

}  // namespace
}  // namespace sleevit
