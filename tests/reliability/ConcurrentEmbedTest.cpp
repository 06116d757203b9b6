// Two sleevit-cli processes embedding different pictures into the same file at once, interleaved
// at chosen moments: the file ends up as one of the two complete results, and the refused one says why.
#include <gtest/gtest.h>

#include <array>

#include "reliability/CliProcess.h"
#include "reliability/FileStates.h"

namespace sleevit::test {
namespace {

namespace fs = std::filesystem;

// Large enough that a rewrite copies many blocks.
constexpr size_t kAudioSize = size_t{8} << 20;

// One process stops itself at `seam` while the other embeds from start to end; then the first
// goes on. Which of them is refused, and why, follows from where the first one stopped.
struct Interleaving {
    const char* seam;
    // The first process holds its file locked there, so the second is refused; else the second
    // succeeds and the first finds the file changed since it read it.
    bool firstHoldsTheLock;
    const char* reason;
};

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

    const Interleaving interleavings[] = {
        {"stop=write:0", false, "changed"},
        {"stop=copied:4194304", true, "locked by another program"},
        {"stop=replace:0", true, "locked by another program"},
    };
    for (const Interleaving& interleaving : interleavings) {
        SCOPED_TRACE(interleaving.seam);
        WriteFileBytes(song, audio);
        CliProcess first(embed(0), errs[0], std::nullopt, interleaving.seam);
        ASSERT_TRUE(first.WaitUntilStopped()) << first.Wait().err;
        const CliOutcome second = RunCli(embed(1), errs[1]);
        // While the first one waits, the file is the original or the second one's result.
        EXPECT_TRUE(FileHolds(song, interleaving.firstHoldsTheLock ? Bytes{} : results[1], audio));
        first.Continue();
        const CliOutcome firstOutcome = first.Wait();

        const CliOutcome& refused = interleaving.firstHoldsTheLock ? second : firstOutcome;
        const CliOutcome& succeeded = interleaving.firstHoldsTheLock ? firstOutcome : second;
        EXPECT_EQ(succeeded.exitCode, 0) << succeeded.err;
        EXPECT_EQ(refused.exitCode, 1);
        const std::string prefix = "sleevit-cli: " + song.string() + ": ";
        EXPECT_EQ(refused.err.rfind(prefix, 0), 0u) << refused.err;
        EXPECT_NE(refused.err.find(interleaving.reason), std::string::npos) << refused.err;
        // The refused process changed nothing: the other one's result stands.
        EXPECT_TRUE(FileHolds(song, results[interleaving.firstHoldsTheLock ? 0 : 1], audio));
        EXPECT_FALSE(fs::exists(TemporaryFileOf(song)));
    }
}

}  // namespace
}  // namespace sleevit::test
