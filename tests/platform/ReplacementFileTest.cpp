// The replace-a-file facility as the settings file, the prepared picture and the downloads use
// it; the tag save's hazards are tried in the tag library's tests.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/Errors.h"
#include "platform/ReplacementFile.h"
#include "platform/Text.h"
#include "support/TestFiles.h"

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

}  // namespace
}  // namespace sleevit
