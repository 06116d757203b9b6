/*
 * Checks the deleting and listing of JPEG files in a folder against real files in a TempDir. The
 * names vary in case and include hidden files, near misses such as .jpe and folders named like
 * pictures.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "embed/TempFolder.h"
#include "support/TestFiles.h"

namespace sleevit {
namespace {
namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFileBytes;

TEST(TempFolder, EmptyingDeletesOnlyJpegFiles) {
    TempDir dir;
    for (const char* name : {"temp.jpg", "cover1.jpg", "COVER2.JPEG", "c.Jpg", ".hidden.jpg", "locked.jpg",
                             "notes.txt", "photo.jpe", "README"})
        WriteFileBytes(dir / name, test::Text(name));
    fs::permissions(dir / "locked.jpg", fs::perms::owner_read);
    fs::create_directories(dir / "folder.jpg" / "inner.jpg");
    WriteFileBytes(dir / "folder.jpg" / "kept.jpg", test::Text("x"));

    // The pattern ignores case, as COVER2.JPEG goes too, while temp.jpg does not match and stays.
    DeleteJpegFiles(dir / "cover*.*");
    EXPECT_FALSE(fs::exists(dir / "cover1.jpg"));
    EXPECT_FALSE(fs::exists(dir / "COVER2.JPEG"));
    EXPECT_TRUE(fs::exists(dir / "temp.jpg"));

    // The read-only locked.jpg must go as well. folder.jpg is neither deleted nor entered, so the
    // kept.jpg inside it survives.
    EmptyTempFolder(dir.Path());
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(dir.Path()))
        left.push_back(fs::relative(entry.path(), dir.Path()).string());
    // Directory iteration has no fixed order, so the names are sorted; capitals come before small
    // letters.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"README", "folder.jpg", "folder.jpg/inner.jpg",
                                              "folder.jpg/kept.jpg", "notes.txt", "photo.jpe"}));

    EmptyTempFolder(dir / "missing");  // nothing to do, nothing raised
}

TEST(TempFolder, ListingTakesJpegFilesHiddenOnesTooButNoFolders) {
    TempDir dir;
    for (const char* name : {"cover.jpg", "BACK.JPEG", "scan.png", ".h.jpg", "photo.jpe"})
        WriteFileBytes(dir / name, test::Text(name));
    fs::create_directory(dir / "pics.jpg");
    std::vector<std::string> listed = ListJpegFiles(dir / "*.*");
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{".h.jpg", "BACK.JPEG", "cover.jpg"}));
    EXPECT_TRUE(ListJpegFiles(dir / "missing" / "*.*").empty());
}

}  // namespace
}  // namespace sleevit
