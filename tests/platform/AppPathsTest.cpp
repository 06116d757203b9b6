// Where the program's files live: the rule that picks portable or installed, and the places of each.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/AppPaths.h"
#include "support/ScopedVariable.h"
#include "support/TestFiles.h"
#include "support/Unprivileged.h"

namespace sleevit {
namespace {

namespace fs = std::filesystem;
using test::ScopedVariable;
using test::TempDir;

TEST(FileLayout, PortableWhereTheFolderIsWritableAndHoldsNoInstallation) {
    TempDir dir;
    fs::create_directories(dir / "usb" / "sleevit");
    EXPECT_EQ(ChooseFileLayout(dir / "usb" / "sleevit"), FileLayout::Portable);
    // A folder named bin is no sign by itself: the build's own programs live in one.
    fs::create_directories(dir / "build" / "bin");
    // A share folder beside bin is not enough either: it would have to hold the program's own
    // sleevit folder.
    fs::create_directories(dir / "build" / "share");
    EXPECT_EQ(ChooseFileLayout(dir / "build" / "bin"), FileLayout::Portable);
}

TEST(FileLayout, InstalledWhereTheInstallationsSharedFilesLieBesideTheProgramFolder) {
    TempDir dir;
    const fs::path bin = dir / "prefix" / "bin";
    fs::create_directories(bin);
    // The path follows from the program folder alone, bin/../share/sleevit, and is given before
    // that folder exists.
    EXPECT_EQ(InstalledDataFolder(bin), dir / "prefix" / "share" / "sleevit");
    // Creating this folder is what makes the next answer Installed. The program folder itself is
    // writable throughout.
    fs::create_directories(InstalledDataFolder(bin));
    // Writable (as for root under /usr/bin, or an installation into the home folder), and still installed.
    EXPECT_EQ(ChooseFileLayout(bin), FileLayout::Installed);
}

TEST(FileLayout, InstalledWhereTheProgramFolderIsNotWritable) {
    TempDir dir;
    // The other user must be able to pass through the scratch folder to reach the two folders in
    // it, but needs no right to write here.
    fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    fs::create_directories(dir / "open");
    fs::permissions(dir / "open", fs::perms::all);
    fs::create_directories(dir / "closed");
    // Nobody may write here, not even the owner. Root is not held back by these bits, which is why
    // the question is asked as another user below.
    fs::permissions(dir / "closed", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
    if (const auto why = test::WhyNoUnprivilegedRun({dir.Path()})) GTEST_SKIP() << *why;
    const std::string open = (dir / "open").string();
    const std::string closed = (dir / "closed").string();
    // The answer is optional: empty means that the run as the other user did not work, false that
    // a layout was wrong. The two checks below keep these apart.
    const auto answer = test::AnswerAsNobody([&] {
        return ChooseFileLayout(open) == FileLayout::Portable &&
               ChooseFileLayout(closed) == FileLayout::Installed;
    });
    ASSERT_TRUE(answer.has_value()) << "could not run as user " << test::kNobody;
    EXPECT_TRUE(*answer) << "the open folder should be portable, the closed one installed";
}

TEST(ProgramPlaces, APortableCopyKeepsEverythingBesideItsExecutable) {
    // Filled in although a portable copy must not use them: a place that came from here would show
    // in the comparisons.
    const UserFolders user{"/home/u/.config", "/home/u/.cache", "/home/u/.local/share",
                           "/home/u/.local/state"};
    const ProgramPlaces window = PlacesFor("/media/usb/sleevit/sleevit", FileLayout::Portable, user);
    EXPECT_EQ(window.Layout, FileLayout::Portable);
    EXPECT_EQ(window.SettingsFile, fs::path("/media/usb/sleevit/sleevit.ini"));
    EXPECT_EQ(window.LanguageFolders, std::vector<fs::path>{"/media/usb/sleevit/lang"});
    EXPECT_EQ(window.TempFolder.Path(), fs::path("/media/usb/sleevit/temp"));
    // The program's own folder is the user's choice; the temp root in it is the program's.
    EXPECT_EQ(window.TempFolder.Base, fs::path("/media/usb/sleevit"));
    EXPECT_EQ(window.JournalFolder, fs::path("/media/usb/sleevit/journal"));
    // The settings file takes the name of the executable, so the window and the command-line
    // program in one folder have separate settings.
    EXPECT_EQ(PlacesFor("/media/usb/sleevit/sleevit-cli", FileLayout::Portable, user).SettingsFile,
              fs::path("/media/usb/sleevit/sleevit-cli.ini"));
}

TEST(ProgramPlaces, AnInstalledProgramKeepsTheUsersFilesInTheUsersFolders) {
    const UserFolders user{"/home/u/.config", "/home/u/.cache", "/home/u/.local/share",
                           "/home/u/.local/state"};
    const ProgramPlaces window = PlacesFor("/usr/bin/sleevit", FileLayout::Installed, user);
    EXPECT_EQ(window.Layout, FileLayout::Installed);
    EXPECT_EQ(window.SettingsFile, fs::path("/home/u/.config/sleevit/sleevit.ini"));
    // The order matters to the comparison: the user's own folder comes first, then the shared one,
    // which is found from the program's path (/usr/bin gives /usr/share).
    EXPECT_EQ(window.LanguageFolders,
              (std::vector<fs::path>{"/home/u/.local/share/sleevit/lang", "/usr/share/sleevit/lang"}));
    EXPECT_EQ(window.TempFolder.Path(), fs::path("/home/u/.cache/sleevit/temp"));
    // Path() is Base with the program's part, sleevit/temp, added. Base ends where the user's own
    // folder ends.
    EXPECT_EQ(window.TempFolder.Base, fs::path("/home/u/.cache"));
    EXPECT_EQ(window.JournalFolder, fs::path("/home/u/.local/state/sleevit/journal"));
    EXPECT_EQ(PlacesFor("/usr/bin/sleevit-cli", FileLayout::Installed, user).SettingsFile,
              fs::path("/home/u/.config/sleevit/sleevit-cli.ini"));

    // Without a home folder nothing is kept in the current folder instead.
    const ProgramPlaces homeless = PlacesFor("/usr/bin/sleevit", FileLayout::Installed, {});
    // Empty, and not the relative "sleevit/sleevit.ini", which would lead into whatever folder is
    // current.
    EXPECT_TRUE(homeless.SettingsFile.empty());
    EXPECT_TRUE(homeless.TempFolder.Path().empty());
    // The user's entry stays in the list as an empty path. The shared folder depends on the
    // program's path and not on a home folder, so it is still there.
    EXPECT_EQ(homeless.LanguageFolders, (std::vector<fs::path>{{}, "/usr/share/sleevit/lang"}));
}

TEST(ProgramPlaces, TheRunningProgramIsAPortableCopyInTheBuild) {
    // The tests run from the build's program folder, which is no installation.
    const ProgramPlaces places = ThisProgramsPlaces();
    EXPECT_EQ(places.Layout, FileLayout::Portable);
    // Compares the folder only, since the file is named after the test program that runs.
    EXPECT_EQ(places.SettingsFile.parent_path(), AppDir());
    EXPECT_EQ(places.TempFolder.Path(), AppDir() / "temp");
}

TEST(UserFolders, FromTheBaseDirectoryVariablesElseTheHomeFolder) {
    // Set for the whole test, as the fallback for both halves.
    const ScopedVariable home("HOME", "/home/u");
    {
        // nullopt removes the variable, whatever the environment of the test run holds. The block
        // ends the three settings before the same variables get values below.
        const ScopedVariable config("XDG_CONFIG_HOME", std::nullopt);
        const ScopedVariable cache("XDG_CACHE_HOME", std::nullopt);
        const ScopedVariable data("XDG_DATA_HOME", std::nullopt);
        const UserFolders folders = UserFoldersFromEnvironment();
        EXPECT_EQ(folders.Config, fs::path("/home/u/.config"));
        EXPECT_EQ(folders.Cache, fs::path("/home/u/.cache"));
        EXPECT_EQ(folders.Data, fs::path("/home/u/.local/share"));
    }
    const ScopedVariable config("XDG_CONFIG_HOME", "/srv/config");
    const ScopedVariable cache("XDG_CACHE_HOME", "/srv/cache");
    // A relative value is invalid and ignored, as the base-directory rules say.
    const ScopedVariable data("XDG_DATA_HOME", "relative/data");
    const UserFolders folders = UserFoldersFromEnvironment();
    EXPECT_EQ(folders.Config, fs::path("/srv/config"));
    EXPECT_EQ(folders.Cache, fs::path("/srv/cache"));
    // The fallback is decided for each variable by itself: Data comes from the home folder while
    // Config and Cache follow their variables.
    EXPECT_EQ(folders.Data, fs::path("/home/u/.local/share"));
}

}  // namespace
}  // namespace sleevit
