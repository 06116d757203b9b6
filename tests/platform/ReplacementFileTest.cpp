// The replace-a-file facility as the settings file, the prepared picture and the downloads use
// it; the tag save's hazards are tried in the tag library's tests.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/Errors.h"
#include "platform/ReplacementFile.h"
#include "platform/Text.h"
#include "support/TestFiles.h"
#include "support/Unprivileged.h"

namespace sleevit {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::ReadFileBytes;
using test::TempDir;
using test::Text;
using test::WriteFileBytes;

std::u16string Wide(const fs::path& path) { return WidePath(path.string()); }

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t Umask() {
    const mode_t mask = umask(022);
    umask(mask);
    return mask;
}

TEST(ReplaceFileContents, ANewFileAnExistingOneAndOneBehindALink) {
    TempDir dir;
    const Bytes contents = Text("new contents");
    // A new file: the caller's mode, less the umask.
    ReplaceFileContents(Wide(dir / "new.ini"), contents, {.TempSuffix = ".$$$", .NewFileMode = 0640});
    EXPECT_EQ(ReadFileBytes(dir / "new.ini"), contents);
    EXPECT_EQ(static_cast<mode_t>(fs::status(dir / "new.ini").permissions()), 0640 & ~Umask());

    // An existing file keeps its permissions, whatever the caller would give a new one.
    WriteFileBytes(dir / "old.ini", Text("old"));
    fs::permissions(dir / "old.ini", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    ReplaceFileContents(Wide(dir / "old.ini"), contents, {.TempSuffix = ".$$$", .NewFileMode = 0600});
    EXPECT_EQ(ReadFileBytes(dir / "old.ini"), contents);
    EXPECT_EQ(static_cast<mode_t>(fs::status(dir / "old.ini").permissions()), 0604u);

    // A link stays; the file it leads to, in another folder, is replaced.
    fs::create_directory(dir / "kept");
    WriteFileBytes(dir / "kept" / "real.ini", Text("old"));
    fs::create_symlink("kept/real.ini", dir / "link.ini");
    ReplaceFileContents(Wide(dir / "link.ini"), contents);
    EXPECT_EQ(fs::read_symlink(dir / "link.ini"), "kept/real.ini");
    EXPECT_EQ(ReadFileBytes(dir / "kept" / "real.ini"), contents);

    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"kept", "link.ini", "new.ini", "old.ini"}));
    EXPECT_EQ(Names(dir / "kept"), (std::vector<std::string>{"real.ini"}));
}

TEST(ReplaceFileContents, ATargetThatCannotBeReplacedIsNamedWithTheCause) {
    TempDir dir;
    fs::create_directory(dir / "folder.ini");
    fs::create_symlink("nowhere/real.ini", dir / "dangling.ini");
    const struct {
        fs::path target, named;
        std::error_code cause;
    } cases[] = {
        {dir / "missing" / "a.ini", dir / "missing" / "a.ini.$$$",
         std::make_error_code(std::errc::no_such_file_or_directory)},
        {dir / "folder.ini", dir / "folder.ini", std::make_error_code(std::errc::is_a_directory)},
        {dir / "dangling.ini", dir / "dangling.ini",
         std::make_error_code(std::errc::no_such_file_or_directory)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.string());
        try {
            ReplaceFileContents(Wide(c.target), Text("x"));
            ADD_FAILURE() << "replaced";
        } catch (const ETempFileError& error) {
            EXPECT_EQ(error.TempName(), Wide(c.named));
            EXPECT_EQ(error.Cause(), c.cause);
            EXPECT_EQ(error.Message(),
                      "File " + c.named.string() + " cannot be created: " + CauseText(c.cause));
        }
    }
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"dangling.ini", "folder.ini"}));
    EXPECT_TRUE(fs::is_empty(dir / "folder.ini"));
}

// What a new file of this run (a downloaded cover) does with its name: never writes through
// anything standing there, replaces only a regular file of the same user, and else moves on.
TEST(CreateNewFile, TakesAFreeNameReplacesAnOwnFileAndPassesOverAllElse) {
    TempDir dir;
    TempDir elsewhere;
    const fs::path victim = elsewhere / "victim.txt";
    WriteFileBytes(victim, Text("victim"));
    fs::create_symlink(victim, dir / "linked.jpg");
    fs::create_symlink("nowhere/real.jpg", dir / "dangling.jpg");
    fs::create_directory(dir / "folder.jpg");
    WriteFileBytes(dir / "own.jpg", Text("old"));
    fs::create_hard_link(dir / "own.jpg", elsewhere / "own-too.jpg");
    fs::create_symlink(victim, dir / "taken.jpg");
    fs::create_symlink(victim, dir / "taken.1.jpg");
    WriteFileBytes(dir / "foreign.jpg", Text("foreign"));
    const bool root = geteuid() == 0;
    // Only root can give a file to another user; anyone else has none to plant.
    if (root) {
        ASSERT_EQ(chown((dir / "foreign.jpg").c_str(), test::kNobody, test::kNobody), 0);
    }
    const struct {
        const char* name;
        const char* taken;
    } cases[] = {
        {"free.jpg", "free.jpg"},
        {"linked.jpg", "linked.1.jpg"},
        {"dangling.jpg", "dangling.1.jpg"},
        {"folder.jpg", "folder.1.jpg"},
        {"own.jpg", "own.jpg"},
        {"taken.jpg", "taken.2.jpg"},
        {"noextension", "noextension"},
        {"foreign.jpg", root ? "foreign.1.jpg" : "foreign.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReplacementFile file =
            ReplacementFile::Create(Wide(dir / c.name), {.TempSuffix = ".part", .NewFile = true});
        // The temporary file lies beside the name, not beside a link's target.
        EXPECT_EQ(NativePath(file.TempName()), (dir / c.name).string() + ".part");
        file.OpenStream()->WriteBuffer(Text(std::string("new ") + c.name));
        EXPECT_EQ(file.CommitNew(), Wide(dir / c.taken));
        EXPECT_EQ(file.Target(), Wide(dir / c.taken));
        EXPECT_EQ(ReadFileBytes(dir / c.taken), Text(std::string("new ") + c.name));
    }
    EXPECT_EQ(ReadFileBytes(victim), Text("victim"));
    EXPECT_EQ(fs::read_symlink(dir / "linked.jpg"), victim);
    EXPECT_EQ(fs::read_symlink(dir / "dangling.jpg"), "nowhere/real.jpg");
    EXPECT_TRUE(fs::is_empty(dir / "folder.jpg"));
    // Replaced by rename: the file's other name keeps the old contents.
    EXPECT_EQ(ReadFileBytes(elsewhere / "own-too.jpg"), Text("old"));
    if (root) {
        EXPECT_EQ(ReadFileBytes(dir / "foreign.jpg"), Text("foreign"));
    }
    EXPECT_EQ(Names(elsewhere.Path()), (std::vector<std::string>{"own-too.jpg", "victim.txt"}));
    for (const std::string& name : Names(dir.Path())) EXPECT_FALSE(name.ends_with(".part")) << name;
}

TEST(CreateNewFile, ANameTakenAHundredTimesOverFailsAndLeavesNothingBehind) {
    TempDir dir;
    fs::create_directory(dir / "cover.jpg");
    for (int n = 1; n < 100; ++n) fs::create_directory(dir / ("cover." + std::to_string(n) + ".jpg"));
    {
        ReplacementFile file =
            ReplacementFile::Create(Wide(dir / "cover.jpg"), {.TempSuffix = ".part", .NewFile = true});
        try {
            file.CommitNew();
            ADD_FAILURE() << "a name was taken";
        } catch (const EFileReplaceError& error) {
            EXPECT_EQ(error.Cause(), make_error_code(FileErrc::TooManyTries));
        }
    }
    EXPECT_EQ(Names(dir.Path()).size(), 100u);
}

}  // namespace
}  // namespace sleevit
