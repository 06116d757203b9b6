// sleevit-cli killed (SIGKILL) at moments spread over a full rewrite of a large file: the file
// is always either the old one or the complete new one, and the next embed succeeds.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>

#include "reliability/CliProcess.h"
#include "reliability/FileStates.h"

namespace sleevit::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Large enough that copying the audio into the temporary file takes most of a run.
constexpr size_t kAudioSize = size_t{100} << 20;
constexpr int kKills = 50;

TEST(KillTest, AFullRewriteKilledAtAnyMomentLeavesTheOldOrTheNewFile) {
    TempDir dir;
    const fs::path song = dir / "song.mp3";
    // Two pictures far enough apart in size that each replacing the other rewrites the file.
    const std::array<fs::path, 2> pictures{dir / "small.jpg", dir / "large.jpg"};
    WriteFileBytes(pictures[0], JpegLikePicture(10'000, 11));
    WriteFileBytes(pictures[1], JpegLikePicture(30'000, 12));
    const Bytes audio = AudioNoise(kAudioSize);
    WriteFileBytes(song, audio);
    const fs::path err = dir / "err.txt";
    const auto embed = [&](int picture) {
        return std::vector<std::string>{"embed", pictures[picture].string(), song.string()};
    };

    // Undisturbed runs: the tag each picture gives, and how long a full rewrite takes.
    std::array<Bytes, 2> tags;
    Clock::duration longest{};
    for (int picture : {0, 1}) {
        const auto start = Clock::now();
        const CliOutcome outcome = RunCli(embed(picture), err);
        longest = std::max(longest, Clock::now() - start);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
        tags[picture] = TagInFrontOf(song, audio);
    }
    ASSERT_NE(tags[0], tags[1]);

    int held = 1;
    int kills = 0, landedOld = 0, landedNew = 0;
    for (int attempt = 0; kills < kKills && attempt < 3 * kKills; ++attempt) {
        const int next = 1 - held;
        const auto delay = longest * (attempt % kKills) / kKills;
        SCOPED_TRACE("kill after " + std::to_string(std::chrono::duration<double>(delay).count()) + " s");
        CliProcess process(embed(next), err);
        std::this_thread::sleep_for(delay);
        process.Kill();
        const CliOutcome outcome = process.Wait();
        if (outcome.killed) {
            ++kills;
        } else {
            EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        }
        const bool old = FileHolds(song, tags[held], audio);
        const bool complete = FileHolds(song, tags[next], audio);
        ASSERT_TRUE(old || complete) << "the file is neither the old one nor the complete new one";
        (old ? landedOld : landedNew) += outcome.killed;

        const CliOutcome after = RunCli(embed(next), err);
        ASSERT_EQ(after.exitCode, 0) << after.err;
        ASSERT_TRUE(FileHolds(song, tags[next], audio));
        EXPECT_FALSE(fs::exists(TemporaryFileOf(song)));
        held = next;
    }
    EXPECT_GE(kills, kKills);
    std::cout << kills << " kills over " << std::chrono::duration<double>(longest).count()
              << " s: " << landedOld << " left the old file, " << landedNew << " the new one\n";
}

}  // namespace
}  // namespace sleevit::test
