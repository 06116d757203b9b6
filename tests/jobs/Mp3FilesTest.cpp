#include <gtest/gtest.h>

#include "jobs/Mp3Files.h"
#include "support/TestFiles.h"

namespace sleevit {
namespace {

using namespace test;
namespace fs = std::filesystem;

TEST(Mp3Files, DroppedFoldersGiveTheirMp3FilesInPathOrderDroppedFilesStayInPlace) {
    TempDir dir;
    const fs::path album = dir / "album";
    fs::create_directories(album / "cd2");
    fs::create_directories(album / "art.mp3");  // a folder with an MP3 name is no file
    for (const fs::path& file :
         {album / "b.mp3", album / "A.MP3", album / "cd2" / "c.mp3", album / "cover.jpg",
          album / "notes.mp3.txt", dir / "single.mp3", dir / "x.wav"})
        WriteFileBytes(file, Text("x"));
    // A link back to the album must not make the walk loop.
    fs::create_directory_symlink(album, album / "cd2" / "loop");

    const auto files = CollectMp3Files({dir / "single.mp3", album, dir / "x.wav", dir / "gone.mp3"});
    EXPECT_EQ(files,
              (std::vector<std::string>{(dir / "single.mp3").string(), (album / "A.MP3").string(),
                                        (album / "b.mp3").string(), (album / "cd2" / "c.mp3").string()}));
}

}  // namespace
}  // namespace sleevit
