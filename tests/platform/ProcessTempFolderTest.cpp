// The window's temp folder: its own folder for each running window, removed when it closes; at
// start only what ended windows left is removed; and a root that is not the user's alone, or is
// reached through a link, is not used at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Errors.h"
#include "platform/Exceptions.h"
#include "platform/ProcessTempFolder.h"
#include "platform/TempFolder.h"
#include "support/ScopedVariable.h"
#include "support/TestFiles.h"
#include "support/Unprivileged.h"

namespace sleevit {
namespace {

namespace fs = std::filesystem;
using test::ScopedVariable;
using test::TempDir;
using test::Text;
using test::WriteFileBytes;

std::string OwnName() { return "sleevit-" + std::to_string(getpid()); }

// The folder a window leaves behind when it ends without closing (a crash, a kill): made in a
// child process that ends at once, with `file` written into it.
fs::path CrashedWindowsFolder(const TempRoot& root, const std::string& file) {
    const pid_t child = fork();
    if (child == 0) {
        std::optional<ProcessTempFolder> folder;
        folder.emplace(root);
        WriteFileBytes(folder->Path() / file, Text("a crashed window's file"));
        _exit(folder->Notice().empty() ? 0 : 1);  // no destructor runs, as in a crash
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the crashing window had no folder in the root";
    return root.Path() / ("sleevit-" + std::to_string(child));
}

// The name of the mark a window leaves in its folder: what a crashed window's folder holds
// besides the file written into it.
std::string MarkName(const fs::path& crashedFolder, const std::string& file) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(crashedFolder))
        if (entry.path().filename() != file) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names.size(), 1u);
    return names.empty() ? std::string() : names.front();
}

std::vector<std::string> FilesUnder(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

// A folder of the user's with sub-folders named like years, pictures and what looks like a
// crashed window's folder: none of it may ever go.
fs::path PhotoFolder(const fs::path& folder) {
    for (const char* year : {"2019", "2020"}) {
        fs::create_directories(folder / year);
        WriteFileBytes(folder / year / "holiday.jpg", Text(year));
    }
    WriteFileBytes(folder / "cover1.jpg", Text("a photo named like a cover"));
    CrashedWindowsFolder({folder.parent_path(), folder.filename()}, "temp.jpg");
    return folder;
}

TEST(ProcessTempFolder, TwoWindowsAtOnceEachHaveTheirOwnFolderUntilTheyClose) {
    TempDir dir;
    const TempRoot root{dir / "cache", fs::path("sleevit") / "temp"};
    fs::path first;
    {
        const ProcessTempFolder one(root);
        first = one.Path();
        EXPECT_EQ(first, dir / "cache" / "sleevit" / "temp" / OwnName());
        EXPECT_TRUE(one.Notice().empty()) << one.Notice();
        ASSERT_TRUE(fs::is_directory(first));
        EXPECT_EQ(fs::status(first).permissions() & fs::perms::all, fs::perms::owner_all);
        EXPECT_EQ(fs::status(root.Path()).permissions() & fs::perms::all, fs::perms::owner_all);
        WriteFileBytes(first / "temp.jpg", Text("the first window's picture"));
        fs::path second;
        {
            // Started while the first one runs: it must leave the first one's files alone.
            const ProcessTempFolder two(root);
            second = two.Path();
            EXPECT_NE(second, first);
            ASSERT_TRUE(fs::is_directory(second));
            WriteFileBytes(second / "temp.jpg", Text("the second window's picture"));
            EXPECT_TRUE(fs::exists(first / "temp.jpg"));
        }
        EXPECT_FALSE(fs::exists(second));
        EXPECT_TRUE(fs::exists(first / "temp.jpg"));
    }
    EXPECT_FALSE(fs::exists(first));
    EXPECT_TRUE(fs::is_empty(root.Path())) << "something is left behind";
}

// What goes with a temp folder is what the program put there: a link goes but what it leads to
// stays, and a folder someone made inside keeps itself, its files and the temp folder.
TEST(TempFolder, AtItsEndLinksGoButNotWhatTheyLeadToNorFoldersPutInside) {
    TempDir dir;
    const ScopedVariable tmp("TMPDIR", dir.Path().string());
    const fs::path photos = PhotoFolder(dir / "photos");
    const std::vector<std::string> photosBefore = FilesUnder(photos);
    fs::path path;
    {
        const TempFolder folder = TempFolder::MakePrivate();
        path = folder.Path();
        EXPECT_EQ(path.parent_path(), dir.Path());
        WriteFileBytes(path / "cover1.jpg", Text("a downloaded cover"));
        fs::create_symlink(photos / "2019" / "holiday.jpg", path / "cover2.jpg");
        fs::create_directory_symlink(photos, path / "cover3.jpg");
        fs::create_directory(path / "kept");
        WriteFileBytes(path / "kept" / "notes.txt", Text("someone's notes"));
    }
    EXPECT_EQ(FilesUnder(photos), photosBefore);
    EXPECT_EQ(test::ReadFileBytes(photos / "2019" / "holiday.jpg"), Text("2019"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(path / "cover1.jpg")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(path / "cover2.jpg")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(path / "cover3.jpg")));
    EXPECT_EQ(test::ReadFileBytes(path / "kept" / "notes.txt"), Text("someone's notes"));
}

TEST(ProcessTempFolder, AtStartOnlyTheFoldersOfEndedWindowsAreRemoved) {
    TempDir dir;
    const TempRoot root{dir.Path(), "temp"};
    const fs::path temp = root.Path();
    const fs::path crashed = CrashedWindowsFolder(root, "cover1.jpg");
    const std::string mark = MarkName(crashed, "cover1.jpg");
    // A crashed window's folder into which someone put a folder: the files go, that folder stays.
    const fs::path crashedWithFolder = CrashedWindowsFolder(root, "temp.jpg");
    fs::create_directories(crashedWithFolder / "mine");
    WriteFileBytes(crashedWithFolder / "mine" / "keep.txt", Text("x"));
    // A running window's: it holds its lock.
    std::optional<ProcessTempFolder> running;
    running.emplace(root);
    WriteFileBytes(running->Path() / "cover2.jpg", Text("x"));
    // The user's own folders, also ones named like process ids or like a window's folder, an
    // earlier version's leftover, and marks that are no window's.
    for (const char* folder : {"2021", "4242", "sleevit-6161", "sleevit-7171", "sleevit-9191"})
        fs::create_directories(temp / folder);
    WriteFileBytes(temp / "2021" / "tax.pdf", Text("x"));
    WriteFileBytes(temp / "4242" / "cover1.jpg", Text("x"));
    WriteFileBytes(temp / "4242.lock", {});
    WriteFileBytes(temp / "sleevit-6161" / "cover1.jpg", Text("unmarked"));
    fs::create_symlink("../2021/tax.pdf", temp / "sleevit-7171" / mark);
    WriteFileBytes(temp / "sleevit-7171" / "cover1.jpg", Text("marked by a link"));
    fs::create_directory(temp / "sleevit-9191" / mark);
    WriteFileBytes(temp / "sleevit-9191" / "cover1.jpg", Text("marked by a folder"));
    WriteFileBytes(temp / "photo.jpg", Text("x"));
    // A link named like a window's folder, leading to a marked folder outside.
    fs::create_directories(dir / "outside");
    WriteFileBytes(dir / "outside" / mark, {});
    WriteFileBytes(dir / "outside" / "keep.jpg", Text("x"));
    fs::create_directory_symlink(dir / "outside", temp / "sleevit-8181");
    // Another user's leftover, where a test may give one away.
    std::optional<fs::path> foreign;
    if (geteuid() == 0) {
        foreign = CrashedWindowsFolder(root, "cover1.jpg");
        fs::path inside = *foreign / "cover1.jpg";
        for (const fs::path& path : {*foreign, *foreign / mark, inside})
            ASSERT_EQ(lchown(path.c_str(), test::kNobody, test::kNobody), 0);
    }

    const ProcessTempFolder folder(root);

    EXPECT_TRUE(folder.Notice().empty()) << folder.Notice();
    EXPECT_EQ(folder.Path().parent_path(), temp);
    EXPECT_NE(folder.Path(), running->Path());
    EXPECT_FALSE(fs::exists(crashed));
    EXPECT_EQ(FilesUnder(crashedWithFolder), (std::vector<std::string>{"mine", "mine/keep.txt"}));
    for (const char* kept :
         {"2021/tax.pdf", "4242/cover1.jpg", "4242.lock", "sleevit-6161/cover1.jpg",
          "sleevit-7171/cover1.jpg", "sleevit-9191/cover1.jpg", "photo.jpg", "sleevit-8181"})
        EXPECT_TRUE(fs::exists(fs::symlink_status(temp / kept))) << kept;
    EXPECT_TRUE(fs::exists(running->Path() / "cover2.jpg"));
    EXPECT_EQ(FilesUnder(dir / "outside"), (std::vector<std::string>{mark, "keep.jpg"}));
    if (foreign) {
        EXPECT_TRUE(fs::exists(*foreign / "cover1.jpg"));
    }
}

// A root that is not the user's alone: every way of it, in a portable and an installed layout.
struct HostileRoot {
    const char* what;
    // The folders the program makes inside the scratch folder.
    fs::path inside;
    // Sets the layout up in the scratch folder; the photo folder is outside the root.
    std::function<void(const fs::path& dir)> plant;
    // The folder at fault, relative to the scratch folder, and the cause told.
    fs::path atFault;
    std::error_code cause;
};

TEST(ProcessTempFolder, ARootThatIsALinkOrNotTheUsersAloneIsNotUsed) {
    const fs::path cacheTemp = fs::path("sleevit") / "temp";
    const std::vector<HostileRoot> cases{
        {"portable, temp a link to a photo folder", "temp",
         [](const fs::path& dir) { fs::create_directory_symlink(dir / "photos", dir / "temp"); }, "temp",
         FileErrc::IsLink},
        {"installed, the program's cache folder a link", cacheTemp,
         [](const fs::path& dir) { fs::create_directory_symlink(dir / "photos", dir / "sleevit"); },
         "sleevit", FileErrc::IsLink},
        {"installed, the temp root a link in the program's cache folder", cacheTemp,
         [](const fs::path& dir) {
             fs::create_directory(dir / "sleevit");
             fs::create_directory_symlink(dir / "photos", dir / "sleevit" / "temp");
         },
         cacheTemp, FileErrc::IsLink},
        {"portable, a temp root everybody may write to", "temp",
         [](const fs::path& dir) {
             fs::create_directory(dir / "temp");
             fs::permissions(dir / "temp", fs::perms::all);
         },
         "temp", FileErrc::OthersMayWrite},
        {"portable, a file where the temp root belongs", "temp",
         [](const fs::path& dir) { WriteFileBytes(dir / "temp", Text("x")); }, "temp",
         std::make_error_code(std::errc::not_a_directory)},
    };
    for (const HostileRoot& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::create_directory(dir / "tmp");
        const ScopedVariable tmp("TMPDIR", (dir / "tmp").string());
        const fs::path photos = PhotoFolder(dir / "photos");
        const std::vector<std::string> photosBefore = FilesUnder(photos);
        c.plant(dir.Path());
        fs::path privateFolder;
        {
            const ProcessTempFolder folder({dir.Path(), c.inside});
            privateFolder = folder.Path();
            EXPECT_EQ(privateFolder.parent_path(), dir / "tmp");
            EXPECT_TRUE(fs::is_directory(privateFolder));
            EXPECT_EQ(folder.Notice(), "Sleevit keeps no temporary files in " + (dir / c.atFault).string() +
                                           ": " + CauseText(c.cause) +
                                           ". Downloaded covers and scaled pictures go to " +
                                           privateFolder.string() + " while the window is open.");
            WriteFileBytes(privateFolder / "cover1.jpg", Text("a downloaded cover"));
        }
        EXPECT_FALSE(fs::exists(privateFolder));
        EXPECT_EQ(FilesUnder(photos), photosBefore);
    }
}

TEST(ProcessTempFolder, WithEveryNameTakenByLinksTheWindowUsesAPrivateFolder) {
    TempDir dir;
    fs::create_directory(dir / "tmp");
    const ScopedVariable tmp("TMPDIR", (dir / "tmp").string());
    const fs::path photos = PhotoFolder(dir / "photos");
    const std::vector<std::string> photosBefore = FilesUnder(photos);
    fs::create_directory(dir / "temp");
    fs::create_directory_symlink(photos, dir / "temp" / OwnName());
    for (int n = 1; n < 100; ++n)
        fs::create_directory_symlink(photos, dir / "temp" / (OwnName() + "-" + std::to_string(n)));
    {
        const ProcessTempFolder folder({dir.Path(), "temp"});
        EXPECT_EQ(folder.Path().parent_path(), dir / "tmp");
        EXPECT_NE(folder.Notice().find(": every name for a folder of this window is taken."),
                  std::string::npos)
            << folder.Notice();
    }
    EXPECT_EQ(FilesUnder(photos), photosBefore);
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

TEST(ProcessTempFolder, WithoutAnyFolderThePathIsEmptyAndNothingIsWrittenElsewhere) {
    TempDir dir;
    WriteFileBytes(dir / "tmp", Text("a file, not a folder"));
    const ScopedVariable tmp("TMPDIR", (dir / "tmp").string());
    fs::create_directory_symlink(dir.Path(), dir / "temp");
    const ProcessTempFolder folder({dir.Path(), "temp"});
    EXPECT_TRUE(folder.Path().empty());
    EXPECT_EQ(folder.Descriptor(), -1);
    EXPECT_NE(folder.Notice().find("Covers cannot be downloaded and pictures cannot be scaled"),
              std::string::npos)
        << folder.Notice();
    // What is written into no folder fails, naming the file, instead of landing in the current folder.
    try {
        FileInTempFolder(folder.Path(), "temp.jpg");
        ADD_FAILURE() << "a file without a folder";
    } catch (const EFCreateError& error) {
        EXPECT_EQ(error.Message(), "File temp.jpg cannot be created: there is no temp folder");
    }
    // Without a home folder the installed root is unknown: a private folder then.
    fs::remove(dir / "tmp");
    fs::create_directory(dir / "tmp");
    const ProcessTempFolder homeless({{}, fs::path("sleevit") / "temp"});
    EXPECT_EQ(homeless.Path().parent_path(), dir / "tmp");
}

// Another user plants links and folders in a cache folder that everyone may write to, and the
// administrator starts the window with that cache folder: nothing of the link's target goes.
TEST(ProcessTempFolder, LinksAndFoldersAnotherUserPlantsInASharedCacheAreNeverUsed) {
    if (geteuid() != 0) GTEST_SKIP() << "only an administrator can plant files as another user";
    TempDir dir;
    fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const fs::path shared = dir / "shared";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    if (const auto why = test::WhyNoUnprivilegedRun({shared})) GTEST_SKIP() << *why;
    fs::create_directory(dir / "tmp");
    const ScopedVariable tmp("TMPDIR", (dir / "tmp").string());
    const fs::path victim = PhotoFolder(dir / "victim");
    const std::vector<std::string> victimBefore = FilesUnder(victim);

    const struct {
        const char* what;
        std::function<bool()> plant;
        fs::path atFault;
        std::error_code cause;
    } cases[] = {
        {"the program's cache folder a link",
         [&] {
             fs::create_directory_symlink(victim, shared / "sleevit");
             return true;
         },
         shared / "sleevit", FileErrc::IsLink},
        {"the temp root a link in a cache folder of the other user's",
         [&] {
             fs::create_directory(shared / "sleevit");
             fs::permissions(shared / "sleevit", fs::perms::all);
             fs::create_directory_symlink(victim, shared / "sleevit" / "temp");
             return true;
         },
         shared / "sleevit", FileErrc::ForeignOwner},
        {"a temp root of the other user's",
         [&] {
             fs::create_directories(shared / "sleevit" / "temp");
             fs::permissions(shared / "sleevit", fs::perms::owner_all | fs::perms::others_exec);
             return true;
         },
         shared / "sleevit", FileErrc::ForeignOwner},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        fs::remove_all(shared / "sleevit", ignored);
        ASSERT_EQ(test::AnswerAsNobody(c.plant), std::optional<bool>(true));
        const ProcessTempFolder folder({shared, fs::path("sleevit") / "temp"});
        EXPECT_EQ(folder.Path().parent_path(), dir / "tmp");
        EXPECT_NE(folder.Notice().find(c.atFault.string() + ": " + CauseText(c.cause)), std::string::npos)
            << folder.Notice();
    }
    EXPECT_EQ(FilesUnder(victim), victimBefore);
}

}  // namespace
}  // namespace sleevit
