// The per-process temp folder: its own folder for each running program, removed when it ends,
// and at start only what ended programs left is removed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/FileDescriptor.h"
#include "platform/ProcessTempFolder.h"
#include "support/TestFiles.h"

namespace sleevit {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::Text;
using test::WriteFileBytes;

// The lock a running program holds on its folder, held here by the test.
FileDescriptor HoldLock(const fs::path& lockFile) {
    FileDescriptor file(open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    EXPECT_TRUE(file) << lockFile;
    EXPECT_EQ(flock(file.Get(), LOCK_EX | LOCK_NB), 0) << lockFile;
    return file;
}

TEST(ProcessTempFolder, TwoProgramsAtOnceEachHaveTheirOwnFolderUntilTheyEnd) {
    TempDir dir;
    const fs::path root = dir / "cache" / "sleevit" / "temp";
    fs::path first;
    {
        const ProcessTempFolder one(root);
        first = one.Path();
        EXPECT_EQ(first, root / std::to_string(getpid()));
        ASSERT_TRUE(fs::is_directory(first));
        EXPECT_EQ(fs::status(first).permissions() & fs::perms::all, fs::perms::owner_all);
        WriteFileBytes(first / "temp.jpg", Text("the first program's picture"));
        fs::path second;
        {
            // Started while the first one runs: it must leave the first one's files alone.
            const ProcessTempFolder two(root);
            second = two.Path();
            EXPECT_NE(second, first);
            ASSERT_TRUE(fs::is_directory(second));
            WriteFileBytes(second / "temp.jpg", Text("the second program's picture"));
            EXPECT_TRUE(fs::exists(first / "temp.jpg"));
        }
        EXPECT_FALSE(fs::exists(second));
        EXPECT_TRUE(fs::exists(first / "temp.jpg"));
    }
    EXPECT_FALSE(fs::exists(first));
    EXPECT_TRUE(fs::is_empty(root)) << "lock files are left behind";
}

TEST(ProcessTempFolder, AtStartOnlyTheFoldersOfEndedProgramsAreRemoved) {
    TempDir dir;
    const fs::path root = dir / "temp";
    const auto folderWith = [&](const std::string& name, const std::string& file) {
        fs::create_directories(root / name);
        WriteFileBytes(root / name / file, Text("x"));
    };
    folderWith("4242", "cover1.jpg");  // a crashed program's, without a lock file
    folderWith("4343", "temp.jpg");    // an ended program's, with its lock file nobody holds
    WriteFileBytes(root / "4343.lock", {});
    WriteFileBytes(root / "4444.lock", {});  // a lock file whose folder is gone
    // Named after processes that live now (the ids were reused), but nobody holds their locks.
    folderWith(std::to_string(getppid()), "cover2.jpg");
    folderWith(std::to_string(getpid()), "stale.jpg");
    // A running program's: its lock is held.
    folderWith("5151-1", "cover3.jpg");
    const FileDescriptor running = HoldLock(root / "5151-1.lock");
    // Names this program never gives, and a link leading out of the folder.
    folderWith("notes", "keep.jpg");
    WriteFileBytes(root / "photo.jpg", Text("kept"));
    fs::create_directories(dir / "outside");
    WriteFileBytes(dir / "outside" / "keep.jpg", Text("x"));
    fs::create_directory_symlink(dir / "outside", root / "6161");

    const ProcessTempFolder folder(root);

    for (const char* gone : {"4242", "4343", "4343.lock", "4444.lock"})
        EXPECT_FALSE(fs::exists(root / gone)) << gone;
    EXPECT_FALSE(fs::exists(root / std::to_string(getppid())));
    EXPECT_EQ(folder.Path(), root / std::to_string(getpid()));
    EXPECT_TRUE(fs::is_directory(folder.Path()));
    EXPECT_TRUE(fs::is_empty(folder.Path())) << "the same id's old files were not cleared";
    for (const char* kept : {"5151-1/cover3.jpg", "5151-1.lock", "notes/keep.jpg", "photo.jpg"})
        EXPECT_TRUE(fs::exists(root / kept)) << kept;
    EXPECT_TRUE(fs::exists(dir / "outside" / "keep.jpg"));
}

TEST(ProcessTempFolder, AFolderThatCannotBeMadeFailsOnlyWhenWrittenTo) {
    TempDir dir;
    WriteFileBytes(dir / "taken", Text("a file where the temp folder should be"));
    const ProcessTempFolder folder(dir / "taken" / "temp");
    EXPECT_EQ(folder.Path(), dir / "taken" / "temp" / std::to_string(getpid()));
    EXPECT_FALSE(fs::exists(folder.Path()));
    EXPECT_TRUE(ProcessTempFolder(fs::path{}).Path().empty());
}

}  // namespace
}  // namespace sleevit
