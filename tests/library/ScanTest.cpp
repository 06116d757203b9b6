// The scan of folder layouts as collections hold them: which files make an album, what it is
// called, what covers it has and its state.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "library/AlbumGrouping.h"
#include "library/CollectionWalk.h"
#include "library/LibraryFiles.h"
#include "library/Scan.h"

namespace sleevit::test {
namespace {

namespace fs = std::filesystem;

// An album as the test expects it.
struct Expected {
    // Empty stands for the collection's root itself.
    std::string folder;  // relative to the collection
    std::string artist;
    std::string title;
    // The text StateName() gives for the state.
    std::string state;
    size_t files;
};

// One case: make fills an empty root, and albums lists what the scan must return, in the order it
// must return it, since the two lists are compared index by index.
struct Layout {
    std::string name;
    std::function<void(const fs::path&)> make;
    std::vector<Expected> albums;
};

// Sets the artist and album alone. A case that needs an album artist, a disc or the compilation
// flag adds it itself.
Track Tagged(const std::string& artist, const std::string& album) {
    Track track;
    track.artist = artist;
    track.album = album;
    return track;
}

// Takes the track by value and returns it, so calls can be nested and the caller's track stays as
// it was. OnDisc works the same way.
Track WithCover(Track track, const Bytes& cover) {
    track.frontCover = cover;
    return track;
}

Track OnDisc(Track track, const std::string& disc) {
    track.disc = disc;
    return track;
}

// Built once and shared, so the files that carry it hold identical bytes, which the "ok" case
// needs. Its 600 pixels count as large enough, where the 300 of the small picture do not.
const Bytes& GoodCover() {
    static const Bytes cover = JpegPicture(600, 600, 1);
    return cover;
}

std::vector<Layout> Layouts() {
    // These two are captured by copy below because make runs after this function has returned,
    // when a reference would dangle. GoodCover() needs no capture, as its picture is static.
    const Bytes other = JpegPicture(600, 600, 2);
    const Bytes small = JpegPicture(300, 300, 3);
    return {
        {"a plain album",
         [](const fs::path& root) {
             WriteMp3(root / "Artist/Album/01.mp3", Tagged("Artist", "Album"));
             WriteMp3(root / "Artist/Album/02.mp3", Tagged("Artist", "Album"));
         },
         {{"Artist/Album", "Artist", "Album", "missing", 2}}},
        {"two discs in CD1 and CD2",
         [](const fs::path& root) {
             // Disc folders fold into their parent: the album's folder is Album, and 2 files from
             // CD1 and 1 from CD2 make 3.
             WriteMp3(root / "Album/CD1/01.mp3", Tagged("Artist", "Album"));
             WriteMp3(root / "Album/CD1/02.mp3", Tagged("Artist", "Album"));
             WriteMp3(root / "Album/CD2/01.mp3", Tagged("Artist", "Album"));
             // The picture lies beside the disc folders, not in them, and still belongs to the
             // album. No file carries a cover, hence "folder-only" and not "ok".
             WriteFileBytes(root / "Album/cover.jpg", GoodCover());
         },
         {{"Album", "Artist", "Album", "folder-only", 3}}},
        {"two untagged discs take the name of their parent",
         [](const fs::path& root) {
             // With no album tag the folder has to give the name. Taken from the file's own folder
             // it would be "Disc 1" and "Disc 2", two albums instead of one.
             WriteMp3(root / "Album/Disc 1/01.mp3", Untagged());
             WriteMp3(root / "Album/Disc 2/01.mp3", Untagged());
         },
         {{"Album", "", "Album", "missing", 2}}},
        {"discs joined by their number, album and album artist",
         [](const fs::path& root) {
             // "Album (first)" and "Album (second)" are no disc folder names, so the tags have to
             // join these two: the same album and album artist, with a disc number in each.
             Track track = Tagged("Artist", "Album");
             track.albumArtist = "Artist";
             // The joined files lie in two folders whose common parent is the root, so the
             // expected folder is empty.
             WriteMp3(root / "Album (first)/01.mp3", OnDisc(track, "1/2"));
             WriteMp3(root / "Album (second)/01.mp3", OnDisc(track, "2/2"));
         },
         {{"", "Artist", "Album", "missing", 2}}},
        {"albums of one name in sibling folders without disc numbers stay apart",
         [](const fs::path& root) {
             // The equal album tag is not enough to join folders. Without disc numbers these
             // remain two albums with one file each.
             WriteMp3(root / "One/01.mp3", Tagged("Artist", "Greatest Hits"));
             WriteMp3(root / "Two/01.mp3", Tagged("Other", "Greatest Hits"));
         },
         {{"One", "Artist", "Greatest Hits", "missing", 1}, {"Two", "Other", "Greatest Hits", "missing", 1}}},
        {"a compilation: one album, whatever the track artists",
         [](const fs::path& root) {
             // No album artist and no compilation flag is set: the three differing artists under
             // one album name in one folder are what yields "Various Artists".
             WriteMp3(root / "Hits/01.mp3", Tagged("Singer", "Hits"));
             WriteMp3(root / "Hits/02.mp3", Tagged("Band", "Hits"));
             WriteMp3(root / "Hits/03.mp3", Tagged("Duo", "Hits"));
         },
         {{"Hits", "Various Artists", "Hits", "missing", 3}}},
        {"a compilation by its album artist and TCMP",
         [](const fs::path& root) {
             // With a single file there are no differing artists to go by, so the album artist and
             // the flag have to tell that it is a compilation. The track artist "Singer" must not
             // become the album's.
             Track track = Tagged("Singer", "Hits");
             track.albumArtist = "Various Artists";
             track.compilation = true;
             WriteMp3(root / "Hits/01.mp3", track);
         },
         {{"Hits", "Various Artists", "Hits", "missing", 1}}},
        {"a folder with two albums",
         [](const fs::path& root) {
             // Titles are grouped without regard to case: "first" joins "First", which gives 2
             // files and 1. The title shown is spelled as in 01.mp3, not as in 03.mp3.
             WriteMp3(root / "Mixed/01.mp3", Tagged("Artist", "First"));
             WriteMp3(root / "Mixed/02.mp3", Tagged("Artist", "Second"));
             WriteMp3(root / "Mixed/03.mp3", Tagged("Artist", "first"));
         },
         {{"Mixed", "Artist", "First", "missing", 2}, {"Mixed", "Artist", "Second", "missing", 1}}},
        {"files without tags are one album named after their folder",
         [](const fs::path& root) {
             // The upper-case extension of b.MP3 counts as well, which makes 2 files. The artist
             // stays empty, since a folder name can stand in for the title but says nothing of the
             // artist.
             WriteMp3(root / "Some Folder/a.mp3", Untagged());
             WriteMp3(root / "Some Folder/b.MP3", Untagged());
         },
         {{"Some Folder", "", "Some Folder", "missing", 2}}},
        {"a folder image of each name",
         [](const fs::path& root) {
             // The names vary in case and extension, and two follow the AlbumArt pattern with text
             // after it.
             const std::vector<std::string> names{"cover.jpg",         "Folder.JPG",
                                                  "front.png",         "album.jpeg",
                                                  "AlbumArtSmall.jpg", "AlbumArt_{1}_Large.jpg"};
             // One folder for each name, so that an image that is not recognised shows up as its
             // own album in state "missing" and is not hidden by another image beside it.
             for (size_t i = 0; i < names.size(); ++i) {
                 const fs::path folder = root / ("A" + std::to_string(i));
                 WriteMp3(folder / "01.mp3", Tagged("Artist", "A" + std::to_string(i)));
                 WriteFileBytes(folder / names[i], GoodCover());
             }
             // Not a cover picture by its name.
             WriteMp3(root / "B/01.mp3", Tagged("Artist", "B"));
             // The picture is as good as the others, so its name alone keeps it out and leaves B
             // "missing".
             WriteFileBytes(root / "B/back.jpg", GoodCover());
         },
         {{"A0", "Artist", "A0", "folder-only", 1},
          {"A1", "Artist", "A1", "folder-only", 1},
          {"A2", "Artist", "A2", "folder-only", 1},
          {"A3", "Artist", "A3", "folder-only", 1},
          {"A4", "Artist", "A4", "folder-only", 1},
          {"A5", "Artist", "A5", "folder-only", 1},
          {"B", "Artist", "B", "missing", 1}}},
        {"the states of the covers the files carry",
         [other, small](const fs::path& root) {
             // One file with a cover and one without make "partial". These folders are not created
             // in the order expected below, which runs from Differs to Small, so the result does
             // not follow the order of creation.
             WriteMp3(root / "Partial/01.mp3", WithCover(Tagged("Artist", "Partial"), GoodCover()));
             WriteMp3(root / "Partial/02.mp3", Tagged("Artist", "Partial"));
             // Both files have a cover, but not the same one: "differs". In Ok below both carry
             // the same bytes.
             WriteMp3(root / "Differs/01.mp3", WithCover(Tagged("Artist", "Differs"), GoodCover()));
             WriteMp3(root / "Differs/02.mp3", WithCover(Tagged("Artist", "Differs"), other));
             WriteMp3(root / "Ok/01.mp3", WithCover(Tagged("Artist", "Ok"), GoodCover()));
             WriteMp3(root / "Ok/02.mp3", WithCover(Tagged("Artist", "Ok"), GoodCover()));
             WriteMp3(root / "Small/01.mp3", WithCover(Tagged("Artist", "Small"), small));
             // A large picture beside the files makes the best cover large enough.
             WriteMp3(root / "Saved/01.mp3", WithCover(Tagged("Artist", "Saved"), small));
             WriteFileBytes(root / "Saved/folder.jpg", GoodCover());
         },
         {{"Differs", "Artist", "Differs", "differs", 2},
          {"Ok", "Artist", "Ok", "ok", 2},
          {"Partial", "Artist", "Partial", "partial", 2},
          {"Saved", "Artist", "Saved", "ok", 1},
          {"Small", "Artist", "Small", "small", 1}}},
        {"links to folders are not followed and each file counts once",
         [](const fs::path& root) {
             WriteMp3(root / "Album/01.mp3", Tagged("Artist", "Album"));
             // Followed, this link would show the same album a second time under another folder.
             fs::create_directory_symlink(root / "Album", root / "Album link");
             // This link leads back to the root from inside it, so a walk that followed it would
             // come round to Album again and again.
             fs::create_directory_symlink(root, root / "Album/loop");
             fs::create_symlink(root / "Album/01.mp3", root / "Album/01 again.mp3");
             // A hard link is an ordinary file by its type. Only the identity of the file behind
             // both names shows that it is 01.mp3 again.
             fs::create_hard_link(root / "Album/01.mp3", root / "Album/01 hard.mp3");
         },
         {{"Album", "Artist", "Album", "missing", 1}}},
    };
}

TEST(ScanTest, FolderLayoutsGiveTheirAlbumsAndStates) {
    for (const Layout& layout : Layouts()) {
        SCOPED_TRACE(layout.name);
        // A new folder for each layout, removed at the end of the round, so no case sees the files
        // of another.
        TempDir dir;
        const fs::path root = dir / "music";
        fs::create_directories(root);
        layout.make(root);
        std::vector<std::string> found;
        ScanCallbacks callbacks;
        // The keys are collected during the scan and compared with the finished result below.
        callbacks.AlbumFound = [&](const Album& album) { found.push_back(album.Key); };
        const ScanResult result = ScanFolders({root}, callbacks);
        EXPECT_TRUE(result.Unread.empty());
        // Must stop the test when it fails, because the loop below uses one index for both lists.
        ASSERT_EQ(result.Albums.size(), layout.albums.size());
        for (size_t i = 0; i < layout.albums.size(); ++i) {
            const Expected& expected = layout.albums[i];
            const Album& album = result.Albums[i];
            // Joining the root with an empty path would add a trailing separator, and such a path
            // does not compare equal to the root. The empty folder is therefore handled apart.
            EXPECT_EQ(album.Folder, expected.folder.empty() ? root : root / expected.folder);
            EXPECT_EQ(album.Artist, expected.artist);
            EXPECT_EQ(album.Title, expected.title);
            EXPECT_EQ(StateName(album.State), expected.state) << album.Title;
            EXPECT_EQ(album.Files.size(), expected.files) << album.Title;
        }
        // Every album was told as it was found, in the result's order.
        ASSERT_EQ(found.size(), result.Albums.size());
        for (size_t i = 0; i < found.size(); ++i) EXPECT_EQ(found[i], result.Albums[i].Key);
    }
}

TEST(ScanTest, CoversAreDescribedOncePerPicture) {
    TempDir dir;
    // Width and height differ so that a mix-up of the two would show.
    const Bytes cover = JpegPicture(640, 600, 4);
    const Bytes progressive = ProgressiveJpeg(700, 700, 5);
    WriteMp3(dir / "A/01.mp3", WithCover(Tagged("Artist", "A"), cover));
    WriteMp3(dir / "A/02.mp3", WithCover(Tagged("Artist", "A"), cover));
    WriteMp3(dir / "A/03.mp3", WithCover(Tagged("Artist", "A"), progressive));
    WriteFileBytes(dir / "A/cover.jpg", cover);
    const ScanResult result = ScanFolders({dir.Path()});
    ASSERT_EQ(result.Albums.size(), 1u);
    const auto& covers = result.Albums[0].Covers;
    // Three files and one folder image give three entries: the cover that 01 and 02 share, the
    // progressive one of 03, and the folder image. The last has an entry of its own although its
    // bytes equal the first.
    ASSERT_EQ(covers.size(), 3u);
    EXPECT_EQ(covers[0].Origin, CoverOrigin::Embedded);
    // A picture carried by several files names the first of them as its path.
    EXPECT_EQ(covers[0].Path, dir / "A/01.mp3");
    EXPECT_EQ(covers[0].InFiles, 2u);
    EXPECT_EQ(covers[0].Bytes, static_cast<int64_t>(cover.size()));
    ASSERT_TRUE(covers[0].Info);
    EXPECT_EQ(covers[0].Info->Width, 640);
    EXPECT_EQ(covers[0].Info->Height, 600);
    EXPECT_FALSE(covers[0].Info->Progressive);
    EXPECT_EQ(covers[1].InFiles, 1u);
    ASSERT_TRUE(covers[1].Info);
    EXPECT_TRUE(covers[1].Info->Progressive);
    // The picture beside the files is the one two of them carry.
    EXPECT_EQ(covers[2].Origin, CoverOrigin::Folder);
    EXPECT_EQ(covers[2].InFiles, 2u);
    // The two different embedded pictures decide the state. The folder image, equal to one of
    // them, does not settle it.
    EXPECT_EQ(StateName(result.Albums[0].State), "differs");
}

TEST(ScanTest, FindingsOfThePlayerSafeCheckMakeAnAlbumNotPlayerSafe) {
    TempDir dir;
    WriteMp3(dir / "A/01.mp3", WithCover(Tagged("Artist", "A"), GoodCover()));
    WriteMp3(dir / "A/02.mp3", WithCover(Tagged("Artist", "A"), GoodCover()));
    // Both files of B carry the same picture of 600 pixels, so by sameness and size B would be as
    // "ok" as A. Only the finding sets it apart.
    const Bytes progressive = ProgressiveJpeg(600, 600, 2);
    WriteMp3(dir / "B/01.mp3", WithCover(Tagged("Artist", "B"), progressive));
    WriteMp3(dir / "B/02.mp3", WithCover(Tagged("Artist", "B"), progressive));
    ScanOptions options;
    options.Folders = {dir.Path()};
    options.PlayerSafeCheck = PlayerSafeFileCheck({});
    const ScanResult result = ScanCollection(options);
    ASSERT_EQ(result.Albums.size(), 2u);
    EXPECT_EQ(StateName(result.Albums[0].State), "ok");
    EXPECT_TRUE(result.Albums[0].Findings.empty());
    EXPECT_EQ(StateName(result.Albums[1].State), "not-player-safe");
    // Both files have the fault, yet the album lists it once.
    EXPECT_EQ(result.Albums[1].Findings, std::vector<std::string>{"progressive-jpeg"});
}

TEST(ScanTest, NamesThatLeadToNoFileAreLeftOut) {
    TempDir dir;
    WriteMp3(dir / "A/01.mp3", Tagged("Artist", "A"));
    fs::create_directories(dir / "A/02.mp3");  // a folder of that name is no file
    // The target is never created, so this link leads nowhere.
    fs::create_symlink(dir / "gone.mp3", dir / "A/03.mp3");
    const ScanResult result = ScanFolders({dir.Path()});
    ASSERT_EQ(result.Albums.size(), 1u);
    EXPECT_EQ(result.Albums[0].Files.size(), 1u);
    // The folder and the broken link are left out without being reported as unread, which would
    // tell the user of a trouble that is none.
    EXPECT_TRUE(result.Unread.empty());
}

TEST(ScanTest, AStopEndsTheScanBetweenFolders) {
    TempDir dir;
    WriteMp3(dir / "A/01.mp3", Tagged("Artist", "A"));
    // Lies deeper and after A, so there is still a folder to visit when the stop is requested.
    WriteMp3(dir / "B/C/01.mp3", Tagged("Artist", "C"));
    std::stop_source stop;
    // The callback asks for the stop while A is being reported. A is already found and stays in
    // the result, C is not reached, and Stopped tells that the result is not the whole collection.
    const ScanResult result = ScanFolders(
        {dir.Path()}, ScanCallbacks{[&](const Album&) { stop.request_stop(); }, {}}, stop.get_token());
    EXPECT_TRUE(result.Stopped);
    ASSERT_EQ(result.Albums.size(), 1u);
    EXPECT_EQ(result.Albums[0].Title, "A");
}

TEST(ScanTest, DiscFolderNames) {
    // A disc word in any case, then a number directly or after a space, underscore or hyphen. More
    // text may follow if it is set apart, as in "CD1 - Live".
    for (const char* name : {"CD1", "cd 2", "Disc 3", "DISK_4", "disc-10", "CD1 - Live", "Part 2"})
        EXPECT_TRUE(IsDiscFolderName(name)) << name;
    // These fail for want of a number in digits ("CD", "Disc One"), because the word merely begins
    // like a disc word ("Discovery", "Particles"), or because a letter follows the number directly
    // ("CD1x").
    for (const char* name : {"CD", "Discovery", "CDs", "Disc One", "Particles", "CD1x"})
        EXPECT_FALSE(IsDiscFolderName(name)) << name;
}

}  // namespace
}  // namespace sleevit::test
