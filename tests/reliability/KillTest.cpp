// sleevit-cli killed (SIGKILL) at moments spread over full rewrites: every file is always either
// the old one or the complete new one, every file reported done holds the new one, and the next
// run succeeds. The program stops itself at the moment the test chooses (SLEEVIT_TEST), so that
// each kill lands where it is meant to, however fast or loaded the machine is.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

#include "reliability/CliProcess.h"
#include "reliability/FileStates.h"

namespace sleevit::test {
namespace {

namespace fs = std::filesystem;

// Two pictures far enough apart in size that each replacing the other rewrites the file.
class Pictures {
public:
    explicit Pictures(const TempDir& dir) : paths_{dir / "small.jpg", dir / "large.jpg"} {
        WriteFileBytes(paths_[0], JpegLikePicture(10'000, 11));
        WriteFileBytes(paths_[1], JpegLikePicture(30'000, 12));
    }
    std::vector<std::string> Embed(int picture, const std::vector<fs::path>& files) const {
        std::vector<std::string> args{"embed", paths_[picture].string()};
        for (const fs::path& file : files) args.push_back(file.string());
        return args;
    }

private:
    std::array<fs::path, 2> paths_;
};

// Runs the program until it stops itself at `seam`, and kills it there.
void KillAt(const std::vector<std::string>& args, const fs::path& err, const std::string& seam) {
    CliProcess process(args, err, std::nullopt, seam);
    ASSERT_TRUE(process.WaitUntilStopped())
        << "the program ended without reaching " << seam << ": " << process.Wait().err;
    process.Kill();
    ASSERT_TRUE(process.Wait().killed);
}

// The kill points of one large file: bytes spread over the copy into the temporary file, then
// each later step; and whether the file holds the new version once killed there.
struct KillPoint {
    std::string seam;
    bool landsNew;
    // The old file is left at the temporary name, a crashed save's leftover.
    bool leavesOldBeside = false;
};

// A file killed right after the swap has its new version and, beside it, the old one as a
// leftover; the next full rewrite of the file (back to the old picture) takes that away.
void CheckLeftoverGoes(const Pictures& pictures, int old, const fs::path& song, const Bytes& oldTag,
                       const Bytes& audio, const fs::path& err) {
    EXPECT_TRUE(FileHolds(TemporaryFileOf(song), oldTag, audio)) << "the old file is not beside the new one";
    const CliOutcome back = RunCli(pictures.Embed(old, {song}), err);
    ASSERT_EQ(back.exitCode, 0) << back.err;
    EXPECT_FALSE(fs::exists(TemporaryFileOf(song)));
}

TEST(KillTest, AFullRewriteKilledAtAnyMomentLeavesTheOldOrTheNewFile) {
    // Large enough that the copy into the temporary file takes many blocks.
    constexpr size_t kAudioSize = size_t{40} << 20;
    constexpr int kCopyPoints = 24;
    TempDir dir;
    const fs::path song = dir / "song.mp3";
    const Pictures pictures(dir);
    const Bytes audio = AudioNoise(kAudioSize);
    WriteFileBytes(song, audio);
    const fs::path err = dir / "err.txt";

    std::array<Bytes, 2> tags;
    for (int picture : {0, 1}) {
        const CliOutcome outcome = RunCli(pictures.Embed(picture, {song}), err);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
        tags[picture] = TagInFrontOf(song, audio);
    }
    ASSERT_NE(tags[0], tags[1]);

    std::vector<KillPoint> points;
    for (int k = 1; k <= kCopyPoints; ++k)
        points.push_back({"stop=copied:" + std::to_string(kAudioSize * k / (kCopyPoints + 1)), false});
    points.push_back({"stop=write:0", false});
    points.push_back({"stop=flush:0", false});
    points.push_back({"stop=replace:0", false});
    // The new file has the name, the old one waits at the temporary name for its last check.
    points.push_back({"stop=swapped:0", true, true});
    points.push_back({"stop=flushfolder:0", true});
    points.push_back({"stop=report:0", true});

    int held = 1;
    for (const KillPoint& point : points) {
        SCOPED_TRACE(point.seam);
        const int next = 1 - held;
        KillAt(pictures.Embed(next, {song}), err, point.seam);
        EXPECT_TRUE(FileHolds(song, tags[point.landsNew ? next : held], audio))
            << "the file is not the " << (point.landsNew ? "new" : "old") << " one";
        if (point.leavesOldBeside) CheckLeftoverGoes(pictures, held, song, tags[held], audio, err);

        const CliOutcome after = RunCli(pictures.Embed(next, {song}), err);
        ASSERT_EQ(after.exitCode, 0) << after.err;
        ASSERT_TRUE(FileHolds(song, tags[next], audio));
        EXPECT_FALSE(fs::exists(TemporaryFileOf(song)));
        held = next;
    }
}

TEST(KillTest, ABatchKilledAtRandomStepsLeavesEveryFileOldOrNewAndEveryReportedFileNew) {
    constexpr int kFiles = 60;
    constexpr int kChunk = 16;
    constexpr int kKills = 24;
    constexpr size_t kAudioSize = 48 << 10;
    TempDir dir;
    const Pictures pictures(dir);
    const fs::path err = dir / "err.txt";
    std::vector<fs::path> songs;
    std::vector<Bytes> audio;
    for (int i = 0; i < kFiles; ++i) {
        songs.push_back(dir / ("song" + std::to_string(i) + ".mp3"));
        audio.push_back(AudioNoise(kAudioSize, 100 + i));
        WriteFileBytes(songs.back(), audio.back());
    }
    // Every file gets the same tag from the same picture.
    std::array<Bytes, 2> tags;
    for (int picture : {0, 1}) {
        const CliOutcome outcome = RunCli(pictures.Embed(picture, songs), err);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
        tags[picture] = TagInFrontOf(songs[0], audio[0]);
    }

    // The steps spread over the write, flush and rename phases; the file they stop at is random
    // (but the same every run). A folder is flushed once per chunk, before its first file.
    const std::array<std::string, 6> steps{"write", "flush", "replace", "swapped", "flushfolder", "report"};
    std::mt19937 random(16);
    int held = 1;
    for (int kill = 0; kill < kKills; ++kill) {
        const std::string step = steps[kill % steps.size()];
        int index = std::uniform_int_distribution<int>(0, kFiles - 1)(random);
        if (step == "flushfolder") index -= index % kChunk;
        const std::string seam =
            "chunk=" + std::to_string(kChunk) + " stop=" + step + ":" + std::to_string(index);
        SCOPED_TRACE(seam);
        const int next = 1 - held;
        KillAt(pictures.Embed(next, songs), err, seam);

        // Reported done: every file of the chunks before, and at "report" the files before it.
        const int chunkStart = index - index % kChunk;
        const int reported = step == "report" ? index : chunkStart;
        for (int i = 0; i < kFiles; ++i) {
            const bool isOld = FileHolds(songs[i], tags[held], audio[i]);
            const bool isNew = FileHolds(songs[i], tags[next], audio[i]);
            ASSERT_TRUE(isOld || isNew) << songs[i] << " is neither the old nor the complete new file";
            if (i < reported) {
                EXPECT_TRUE(isNew) << songs[i] << " was reported done but is old";
            }
            // Files of later chunks were never touched.
            if (i >= chunkStart + kChunk) {
                EXPECT_TRUE(isOld) << songs[i] << " changed before its chunk";
            }
        }
        if (step == "swapped") {
            EXPECT_TRUE(FileHolds(songs[index], tags[next], audio[index]))
                << "the swapped file is not the new one";
            CheckLeftoverGoes(pictures, held, songs[index], tags[held], audio[index], err);
        }

        const CliOutcome after = RunCli(pictures.Embed(next, songs), err);
        ASSERT_EQ(after.exitCode, 0) << after.err;
        for (int i = 0; i < kFiles; ++i) {
            ASSERT_TRUE(FileHolds(songs[i], tags[next], audio[i])) << songs[i];
            EXPECT_FALSE(fs::exists(TemporaryFileOf(songs[i]))) << songs[i];
        }
        held = next;
    }
}

}  // namespace
}  // namespace sleevit::test
