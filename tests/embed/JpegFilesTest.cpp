/*
 * Fills temporary folders with mixed names and checks which entries the deleting and listing calls
 * take. Deletion works through an open directory descriptor, first with a pattern and then for the
 * whole folder, while listing gets a path that ends in a pattern. Results are sorted before they
 * are compared, because directory order is unspecified.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "embed/JpegFiles.h"
#include "platform/FileDescriptor.h"
#include "support/TestFiles.h"

namespace sleevit {
namespace {
namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFileBytes;

TEST(JpegFiles, EmptyingTheTempFolderDeletesOnlyJpegFiles) {
    TempDir dir;
    for (const char* name : {"temp.jpg", "cover1.jpg", "COVER2.JPEG", "c.Jpg", ".hidden.jpg", "locked.jpg",
                             "notes.txt", "photo.jpe", "README"})
        WriteFileBytes(dir / name, test::Text(name));
    // Unlinking needs write permission on the folder, not on the file, so a read-only file has to
    // go too.
    fs::permissions(dir / "locked.jpg", fs::perms::owner_read);
    // Folders with matching names stay, even the empty inner one, and the deletion does not
    // descend to kept.jpg.
    fs::create_directories(dir / "folder.jpg" / "inner.jpg");
    WriteFileBytes(dir / "folder.jpg" / "kept.jpg", test::Text("x"));
    // A link is no file of the folder's: it stays, and so does what it leads to.
    fs::create_symlink("folder.jpg/kept.jpg", dir / "link.jpg");

    const FileDescriptor folder(open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // temp.jpg has the right ending but not the cover prefix; COVER2.JPEG shows that case is
    // ignored.
    DeleteJpegFiles(folder.Get(), "cover*.*");
    EXPECT_FALSE(fs::exists(dir / "cover1.jpg"));
    EXPECT_FALSE(fs::exists(dir / "COVER2.JPEG"));
    EXPECT_TRUE(fs::exists(dir / "temp.jpg"));

    EmptyTempFolder(folder.Get());
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(dir.Path()))
        left.push_back(entry.path().lexically_relative(dir.Path()).string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"README", "folder.jpg", "folder.jpg/inner.jpg",
                                              "folder.jpg/kept.jpg", "link.jpg", "notes.txt", "photo.jpe"}));

    EmptyTempFolder(-1);  // no folder: nothing to do, nothing raised
}

TEST(JpegFiles, ListingTakesJpegFilesHiddenOnesTooButNoFolders) {
    TempDir dir;
    for (const char* name : {"cover.jpg", "BACK.JPEG", "scan.png", ".h.jpg", "photo.jpe"})
        WriteFileBytes(dir / name, test::Text(name));
    fs::create_directory(dir / "pics.jpg");
    std::vector<std::string> listed = ListJpegFiles(dir / "*.*");
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{".h.jpg", "BACK.JPEG", "cover.jpg"}));
    // A folder that does not exist gives an empty list, not an exception.
    EXPECT_TRUE(ListJpegFiles(dir / "missing" / "*.*").empty());
}

}  // namespace
}  // namespace sleevit
