// Two sleevit-cli processes embedding different pictures into the same file at the same moment:
// the file ends up as one of the two complete results, and a refused process says why.
#include <gtest/gtest.h>

#include <array>

#include "reliability/CliProcess.h"
#include "reliability/FileStates.h"

namespace sleevit::test {
namespace {

namespace fs = std::filesystem;

// Large enough that both processes are at work at once, small enough to repeat quickly.
constexpr size_t kAudioSize = size_t{8} << 20;
constexpr int kRounds = 12;

TEST(ConcurrentEmbedTest, TwoEmbedsAtOnceGiveOneCompleteResult) {
    TempDir dir;
    const fs::path song = dir / "song.mp3";
    const std::array<fs::path, 2> pictures{dir / "one.jpg", dir / "two.jpg"};
    WriteFileBytes(pictures[0], JpegLikePicture(20'000, 21));
    WriteFileBytes(pictures[1], JpegLikePicture(40'000, 22));
    const Bytes audio = AudioNoise(kAudioSize, 2);
    const std::array<fs::path, 2> errs{dir / "err0.txt", dir / "err1.txt"};
    const auto embed = [&](int picture) {
        return std::vector<std::string>{"embed", pictures[picture].string(), song.string()};
    };

    // Each picture's result alone; the other's picture is of the same type, so it is replaced.
    std::array<Bytes, 2> results;
    for (int picture : {0, 1}) {
        WriteFileBytes(song, audio);
        ASSERT_EQ(RunCli(embed(picture), errs[0]).exitCode, 0);
        results[picture] = TagInFrontOf(song, audio);
    }

    int refusals = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        WriteFileBytes(song, audio);
        std::array<CliOutcome, 2> outcomes;
        {
            CliProcess first(embed(0), errs[0]);
            CliProcess second(embed(1), errs[1]);
            outcomes = {first.Wait(), second.Wait()};
        }
        const bool firstWon = FileHolds(song, results[0], audio);
        const bool secondWon = FileHolds(song, results[1], audio);
        ASSERT_TRUE(firstWon || secondWon) << "the file is no complete result of either process";
        for (int process : {0, 1}) {
            const CliOutcome& outcome = outcomes[process];
            if (outcome.exitCode == 0) continue;
            ++refusals;
            EXPECT_EQ(outcome.exitCode, 1);
            const std::string prefix = "sleevit-cli: " + song.string() + ": ";
            EXPECT_EQ(outcome.err.rfind(prefix, 0), 0u) << outcome.err;
            EXPECT_GT(outcome.err.size(), prefix.size() + 5) << "no reason given";
        }
        EXPECT_TRUE(outcomes[0].exitCode == 0 || outcomes[1].exitCode == 0) << "both processes were refused";
        // A refused process changed nothing: the winner's result stands.
        if (outcomes[0].exitCode != 0) {
            EXPECT_TRUE(secondWon);
        }
        if (outcomes[1].exitCode != 0) {
            EXPECT_TRUE(firstWon);
        }
        EXPECT_FALSE(fs::exists(TemporaryFileOf(song)));
    }
    std::cout << refusals << " of " << 2 * kRounds << " processes were refused\n";
}

}  // namespace
}  // namespace sleevit::test
