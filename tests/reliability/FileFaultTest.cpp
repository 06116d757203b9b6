// Files the program cannot or must not change: a full disk, no write permission, a lock held
// by another program, a file gone before its turn. Each gives an error naming the file and
// leaves everything as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "reliability/CliProcess.h"
#include "reliability/FileStates.h"

namespace sleevit::test {
namespace {

namespace fs = std::filesystem;

// The message sleevit-cli prints for a file it could not process, up to the reason.
std::string FailurePrefix(const fs::path& file) { return "sleevit-cli: " + file.string() + ": "; }

// One failure line for the file, with a message after its name that ends with the cause.
void ExpectFailureNaming(const CliOutcome& outcome, const fs::path& file, const std::string& cause) {
    EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
    const std::string prefix = FailurePrefix(file);
    const auto at = outcome.err.find(prefix);
    ASSERT_NE(at, std::string::npos) << outcome.err;
    const auto end = outcome.err.find('\n', at);
    const std::string line = outcome.err.substr(at, end - at);
    EXPECT_GT(line.size(), prefix.size() + cause.size() + 3) << "no message before the cause: " << line;
    EXPECT_TRUE(line.ends_with(cause) || line.ends_with(cause + ".")) << line;
}

std::vector<fs::path> FolderContents(const fs::path& folder) {
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class FileFaultTest : public testing::Test {
protected:
    TempDir dir;
    const fs::path picture = dir / "cover.jpg";
    const fs::path err = dir / "err.txt";
    // A file without a tag: the picture makes a full rewrite through the temporary file.
    const Bytes original = AudioNoise(200'000, 5);

    void SetUp() override { WriteFileBytes(picture, JpegLikePicture(5'000, 3)); }

    std::vector<std::string> Embed(const fs::path& song) const {
        return {"embed", picture.string(), song.string()};
    }
};

// A tmpfs mounted for the test and taken down with it.
class SmallDisk {
public:
    SmallDisk(const fs::path& at, const std::string& size) : at_(at) {
        fs::create_directories(at);
        if (mount("tmpfs", at.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0)
            error_ = std::strerror(errno);
    }
    ~SmallDisk() {
        if (error_.empty()) umount2(at_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    const std::string& Error() const { return error_; }

private:
    fs::path at_;
    std::string error_;
};

TEST_F(FileFaultTest, AFullRewriteOnAFullDiskFailsAndLeavesTheOriginal) {
    const SmallDisk disk(dir / "disk", "1m");
    if (!disk.Error().empty()) GTEST_SKIP() << "cannot mount a small tmpfs here (" << disk.Error() << ")";
    const fs::path song = dir / "disk" / "song.mp3";
    // Over half the disk: the copy beside it cannot be written whole.
    const Bytes large = AudioNoise(700'000, 6);
    WriteFileBytes(song, large);

    const CliOutcome outcome = RunCli(Embed(song), err);
    ExpectFailureNaming(outcome, song, "No space left on device");
    EXPECT_EQ(ReadFileBytes(song), large);
    EXPECT_FALSE(fs::exists(TemporaryFileOf(song)));
}

TEST_F(FileFaultTest, AFileWithoutWritePermissionOrInAReadOnlyFolderIsLeftAlone) {
    fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    if (const auto why = WhyNoUnprivilegedRun({ReachableCopy(CliProgram()), dir.Path()}))
        GTEST_SKIP() << *why;
    struct Case {
        const char* name;
        fs::perms file;
        fs::perms folder;
    };
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const fs::perms readWrite = readOnly | fs::perms::owner_write;
    const fs::perms openFolder = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec;
    const fs::perms closedFolder = openFolder & ~fs::perms::owner_write;
    for (const Case& c :
         {Case{"read-only file", readOnly, openFolder}, Case{"read-only folder", readWrite, closedFolder}}) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir / c.name;
        const fs::path song = folder / "song.mp3";
        fs::create_directory(folder);
        WriteFileBytes(song, original);
        HandToUnprivilegedUser(folder);
        HandToUnprivilegedUser(song);
        fs::permissions(song, c.file);
        fs::permissions(folder, c.folder);
        const auto before = FolderContents(folder);

        ExpectFailureNaming(RunCli(Embed(song), err, UnprivilegedUser()), song, "Permission denied");
        EXPECT_EQ(ReadFileBytes(song), original);
        EXPECT_EQ(FolderContents(folder), before);
        EXPECT_EQ(fs::status(song).permissions(), c.file);
    }
}

TEST_F(FileFaultTest, AFileAnotherProgramHoldsLockedIsLeftAlone) {
    const fs::path song = dir / "song.mp3";
    WriteFileBytes(song, original);
    const int fd = open(song.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);

    ExpectFailureNaming(RunCli(Embed(song), err), song, "locked by another program");
    close(fd);
    EXPECT_EQ(ReadFileBytes(song), original);
    EXPECT_FALSE(fs::exists(TemporaryFileOf(song)));
}

TEST_F(FileFaultTest, AFileGoneBeforeItsTurnFailsAloneAndIsNotCreated) {
    const fs::path gone = dir / "gone.mp3";
    const fs::path kept = dir / "kept.mp3";
    WriteFileBytes(gone, original);
    WriteFileBytes(kept, original);
    // Listed with the others, then removed before the program gets to it.
    const std::vector<std::string> args{"embed", picture.string(), gone.string(), kept.string()};
    fs::remove(gone);

    const CliOutcome outcome = RunCli(args, err);
    ExpectFailureNaming(outcome, gone, "No such file or directory");
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_FALSE(fs::exists(TemporaryFileOf(gone)));
    EXPECT_NE(ReadFileBytes(kept), original) << "the other file was not processed";
}

}  // namespace
}  // namespace sleevit::test
