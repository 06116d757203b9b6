// The tag container: what it reads, and the exact bytes a save leaves in the file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "id3v2/ContainerTestFiles.h"
#include "id3v2/ID3v1Tag.h"
#include "id3v2/ID3v2Class.h"
#include "id3v2/frames/APICTag.h"
#include "id3v2/frames/TxxxTag.h"
#include "platform/Exceptions.h"

namespace sleevit {
namespace {

namespace fs = std::filesystem;
using namespace test;

// Each test gets its own directory, so the song and the temporary files beside it cannot meet
// those of another test.
class ID3v2ClassTest : public testing::Test {
protected:
    // Declared before the song's path, which is built from it: members are initialised in the
    // order of their declaration.
    TempDir dir;
    const fs::path song = dir / "song.mp3";

    // Writes `bytes` as the song, lets `change` work on a fresh container and saves it.
    template <class Change>
    void SaveAfter(const Bytes& bytes, Change change) {
        // The container reads the file in its constructor, so the bytes must be in place before it
        // is made. What `change` does stays in memory until Save.
        WriteFileBytes(song, bytes);
        TID3v2Class tag(Wide(song));
        change(tag);
        ASSERT_TRUE(tag.Save());
        // Checked after each save made this way, in place or not: no temporary file may stay
        // behind.
        EXPECT_FALSE(fs::exists(TempFileOf(song)));
    }
};

// A file without a tag has no room in front of its audio, so the save has to write a new file.
// AddTag returns the index of the added frame, 0 in an empty list.
TEST_F(ID3v2ClassTest, AFrameAddedToAFileWithoutTagIsWrittenThroughTheTemporaryFile) {
    const Bytes audio = Audio();
    const Bytes frame = RawFrame("GEOB", 1025);
    WriteFileBytes(song, audio);
    TID3v2Class tag(Wide(song));
    EXPECT_FALSE(tag.HasTag);
    EXPECT_EQ(tag.AddTag(NewFrame(frame)), 0);
    ASSERT_TRUE(tag.Save());

    // The tag's size is syncsafe, so 0x0A, 0 means 10 * 128 = 1280. The frame's 1025 bytes, header
    // included, and 255 zeros add up to that; the ten bytes of the tag header are not counted.
    EXPECT_EQ(ReadFileBytes(song), Concat({Text("ID3"), {3, 0, 0, 0, 0, 0x0A, 0}, frame, Zeros(255), audio}));
    EXPECT_TRUE(tag.HasTag);
    EXPECT_EQ(tag.TagSize, 1280u);
    EXPECT_FALSE(fs::exists(TempFileOf(song)));
}

// The size is always rounded up to a larger multiple, so a rewritten tag has between 1 and 256
// bytes of padding. Frames of 512 bytes get 768, not 512.
TEST_F(ID3v2ClassTest, AFullRewritePadsToTheNextMultipleOf256) {
    const struct {
        size_t sum;
        uint32_t tagSize;
    } cases[] = {{511, 512}, {512, 768}, {10, 256}, {256, 512}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sum);
        const Bytes frame = RawFrame("GEOB", c.sum);
        SaveAfter(Audio(), [&](TID3v2Class& tag) { tag.AddTag(NewFrame(frame)); });
        EXPECT_EQ(ReadFileBytes(song), Concat({V23Tag(c.tagSize, {frame}), Audio()}));
    }
}

// In place: the frames fit and leave at most 4,096 bytes; otherwise the file is rewritten.
TEST_F(ID3v2ClassTest, TheTagIsRewrittenInPlaceExactlyWhenTheFramesFitWithLittleSlack) {
    // The slack is the old tag size less the sum of both frames: 10000 - 5904 = 4096 stays in
    // place, 10000 - 5903 = 4097 does not. A rewrite rounds up as for a new tag: 2049 gives 2304
    // and 5903 gives 6144. In place there may be no padding left at all, as with 1000 + 1048 in
    // 2048.
    const struct {
        const char* name;
        uint32_t tagSize;
        size_t oldFrame, newFrame;
        uint32_t writtenSize;  // 0: in place, the old size kept
    } cases[] = {
        {"fits with padding", 2048, 500, 1021, 0},     {"fits exactly", 2048, 1000, 1048, 0},
        {"one byte too many", 2048, 1000, 1049, 2304}, {"slack of exactly 4,096", 10000, 2904, 3000, 0},
        {"slack of 4,097", 10000, 2903, 3000, 6144},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes oldFrame = RawFrame("XYZ1", c.oldFrame), newFrame = RawFrame("XYZ2", c.newFrame);
        const Bytes audio = Audio();
        WriteFileBytes(song, Concat({V23Tag(c.tagSize, {oldFrame}), audio}));
        // Notes the inode before the save. A rewrite puts a new file at the song's path, while
        // writing in place keeps the old one, and the bytes alone would not show which happened.
        struct stat before {};
        stat(song.c_str(), &before);

        TID3v2Class tag(Wide(song));
        ASSERT_EQ(tag.Count(), 1);
        tag.AddTag(NewFrame(newFrame));
        ASSERT_TRUE(tag.Save());

        const uint32_t expectedSize = c.writtenSize ? c.writtenSize : c.tagSize;
        EXPECT_EQ(ReadFileBytes(song), Concat({V23Tag(expectedSize, {oldFrame, newFrame}), audio}));
        EXPECT_EQ(tag.TagSize, expectedSize);
        struct stat after {};
        stat(song.c_str(), &after);
        // Both sides are bools: the inode has to be the same exactly in the cases that expect no
        // new size.
        EXPECT_EQ(after.st_ino == before.st_ino, c.writtenSize == 0) << "in place keeps the file itself";
    }
}

TEST_F(ID3v2ClassTest, DeletingEveryFrameRemovesTheTag) {
    const Bytes audio = Audio();
    SaveAfter(Concat({V23Tag(4000, {RawFrame("XYZ1", 300), RawFrame("XYZ2", 200)}), audio}),
              [](TID3v2Class& tag) {
                  // Deleted only marks a frame; it stays in the list until the save, so Count and
                  // the indexes hold still during the loop.
                  for (int i = 0; i < tag.Count(); ++i) tag.GetTag(i)->Deleted = true;
              });
    // With no frame left the tag header and its padding go too, and the file begins with its
    // audio.
    EXPECT_EQ(ReadFileBytes(song), audio);
    // A fresh container shows that the file itself reads as one without a tag.
    TID3v2Class reread(Wide(song));
    EXPECT_FALSE(reread.HasTag);
    EXPECT_EQ(reread.TagSize, 0u);
}

TEST_F(ID3v2ClassTest, AfterASaveTheStateDescribesTheNewTagAndDeletedFramesAreGone) {
    WriteFileBytes(song, Concat({V23Tag(6000, {RawFrame("XYZ1", 300), RawFrame("XYZ2", 200)}), Audio()}));
    TID3v2Class tag(Wide(song));
    tag.GetTag(0)->Deleted = true;
    ASSERT_TRUE(tag.Save());  // 200 bytes in a 6,000-byte tag: rewritten
    EXPECT_EQ(tag.Count(), 1);
    // XYZ2 has moved from index 1 to 0, so indexes taken before a save must not be used after it.
    EXPECT_EQ(tag.GetTag(0)->FrameIDString(), "XYZ2");
    EXPECT_TRUE(tag.HasTag);
    EXPECT_EQ(tag.TagSize, 256u);

    tag.GetTag(0)->Deleted = true;
    // The first save changed the file, so the container has to take the new state as its own;
    // otherwise this save would be refused as one over another program's change.
    ASSERT_TRUE(tag.Save());  // the same container saves again
    EXPECT_EQ(tag.Count(), 0);
    EXPECT_FALSE(tag.HasTag);
    EXPECT_EQ(tag.TagSize, 0u);
    EXPECT_EQ(ReadFileBytes(song), Audio());
}

TEST_F(ID3v2ClassTest, AFileWithoutTagAndNothingToWriteKeepsItsBytes) {
    const Bytes audio = Audio();
    SaveAfter(audio, [](TID3v2Class&) {});
    EXPECT_EQ(ReadFileBytes(song), audio);

    // 3 + 5 + 120 bytes make a full 128-byte ID3v1 record. It appears in the list like a frame,
    // but alone it must not cause an ID3v2 tag to be written.
    const Bytes withRecord = Concat({audio, Text("TAG"), Text("Title"), Zeros(120)});
    SaveAfter(withRecord,
              [](TID3v2Class& tag) { EXPECT_NE(dynamic_cast<TID3v1Tag*>(tag.GetTag(0)), nullptr); });
    EXPECT_EQ(ReadFileBytes(song), withRecord);
}

// The frame leaves 4,900 bytes of slack, more than the 4,096 allowed in place, so the file is
// rewritten although nothing was changed. The copy that follows the tag then has zero bytes to
// move.
TEST_F(ID3v2ClassTest, ATagEndingAtTheEndOfTheFileLeavesNothingToCopy) {
    const Bytes frame = RawFrame("XYZ1", 100);
    SaveAfter(V23Tag(5000, {frame}), [](TID3v2Class&) {});
    EXPECT_EQ(ReadFileBytes(song), V23Tag(256, {frame}));
}

TEST_F(ID3v2ClassTest, AnID3v1RecordStaysFirstInTheListAndAtTheEndOfTheFile) {
    // The zeros bring the artist to offset 33 and the record to 128 bytes: 3 + 5 + 25 = 33, then 6
    // + 89 more.
    const Bytes record = Concat({Text("TAG"), Text("Title"), Zeros(25), Text("Artist"), Zeros(89)});
    const Bytes frame = RawFrame("XYZ1", 100);
    WriteFileBytes(song, Concat({Audio(), record}));
    TID3v2Class tag(Wide(song));
    // The record counts as an entry and takes index 0, so in such a file the ID3v2 frames begin at
    // index 1.
    ASSERT_EQ(tag.Count(), 1);
    const auto* id3v1 = dynamic_cast<TID3v1Tag*>(tag.GetTag(0));
    ASSERT_NE(id3v1, nullptr);
    EXPECT_EQ(id3v1->Artist, "Artist");
    tag.AddTag(NewFrame(frame));
    ASSERT_TRUE(tag.Save());
    // The record is an entry of the list but not part of the tag: the tag's 256 bytes come from
    // the frame's 100 alone.
    EXPECT_EQ(ReadFileBytes(song), Concat({V23Tag(256, {frame}), Audio(), record}));
}

// A header may claim more bytes than the file holds, the ID3v1 record among them: the save writes
// the tag whole and the record behind it, never a tag of the claimed size over the record.
TEST_F(ID3v2ClassTest, ATagClaimingTheID3v1RecordsBytesIsRewrittenWithTheRecordBehindIt) {
    const Bytes record = Concat({Text("TAG"), Text("Title"), Zeros(25), Text("Artist"), Zeros(89)});
    const Bytes frame = RawFrame("XYZ1", 100);
    const Bytes added = RawFrame("XYZ2", 50);
    for (const bool addFrame : {false, true}) {
        // Both runs matter. By the claimed 300 bytes even the unchanged tag would seem to fit in
        // place, yet only 120 + 128 = 248 bytes follow the header, the last 128 of them the
        // record.
        SCOPED_TRACE(addFrame ? "a frame added" : "saved unchanged");
        // The header says 300 bytes; the file holds the frame, 20 bytes of padding and the record.
        const Bytes tag = V23Tag(120, {frame});
        // V23Tag brings its own ten-byte header; it is skipped here and replaced by the one with
        // the false size.
        SaveAfter(Concat({V23Header(300), Bytes(tag.begin() + 10, tag.end()), record}), [&](TID3v2Class& t) {
            if (addFrame) t.AddTag(NewFrame(added));
        });
        EXPECT_EQ(ReadFileBytes(song),
                  Concat({addFrame ? V23Tag(256, {frame, added}) : V23Tag(256, {frame}), record}));
    }
}

TEST_F(ID3v2ClassTest, AnID3v1RecordMarkedDeletedIsCutOffTheEnd) {
    const Bytes record = Concat({Text("TAG"), Text("Title"), Zeros(120)});
    const Bytes frame = RawFrame("XYZ1", 100);
    // In place, and in a full rewrite (the new frame makes the tag grow).
    SaveAfter(Concat({V23Tag(256, {frame}), Audio(), record}),
              [](TID3v2Class& tag) { tag.GetTag(0)->Deleted = true; });
    // The tag's 256 bytes have room for the frame, so this save works in place, and the file only
    // gets shorter by the record's 128 bytes.
    EXPECT_EQ(ReadFileBytes(song), Concat({V23Tag(256, {frame}), Audio()}));
    // Deleting the record does not shift the list before the save, so adding a frame afterwards is
    // independent of it.
    SaveAfter(Concat({Audio(), record}), [&](TID3v2Class& tag) {
        tag.GetTag(0)->Deleted = true;
        tag.AddTag(NewFrame(frame));
    });
    EXPECT_EQ(ReadFileBytes(song), Concat({V23Tag(256, {frame}), Audio()}));
}

TEST_F(ID3v2ClassTest, VersionFourWithAnExtendedHeaderIsWrittenBackAsPlainV23) {
    const Bytes v24Frame =
        Concat({Text("XYZ1"), {0, 0, 0x01, 0x00}, {0, 0}, NoiseBytes(128)});  // syncsafe 128
    // The same body under a plain size: 128 is 0x01, 0x00 in syncsafe form and 0x00, 0x80 in plain
    // form. Copying the old size bytes would make a v2.3 reader see 256.
    const Bytes v23Frame = Concat({Text("XYZ1"), {0, 0, 0x00, 0x80}, {0, 0}, NoiseBytes(128)});
    const Bytes audio = Audio();
    // 6 bytes of extended header, 138 of frame and 400 of padding make 544. Without the extended
    // header the frame moves to the front, and the freed 6 bytes join the padding, so the tag
    // keeps its size and stays in place.
    const Bytes tagBody = Concat({{0, 0, 0, 6, 1, 0}, v24Frame, Zeros(400)});
    SaveAfter(Concat({V23Header(static_cast<uint32_t>(tagBody.size()), 4, 0x40), tagBody, audio}),
              [](TID3v2Class& tag) { EXPECT_EQ(tag.Count(), 1); });
    EXPECT_EQ(ReadFileBytes(song),
              Concat({V23Tag(static_cast<uint32_t>(tagBody.size()), {v23Frame}), audio}));
}

TEST_F(ID3v2ClassTest, AVersionFourFooterBelongsToTheTag) {
    // A size of 20 reads the same as syncsafe and as plain, so this frame's bytes need no change
    // when the tag becomes v2.3.
    const Bytes frame = Concat({Text("XYZ1"), {0, 0, 0, 20}, {0, 0}, NoiseBytes(20)});
    // The header's 100 bytes cover the frame's 30 and the 70 zeros but not the footer. TagSize
    // counts its 10 bytes as well, hence 110.
    const Bytes footer = Concat({Text("3DI"), {4, 0, 0x10, 0, 0, 0, 100}});
    const Bytes audio = Audio();
    const Bytes file = Concat({V23Header(100, 4, 0x10), frame, Zeros(70), footer, audio});
    // Unchanged: rewritten in place, the footer's bytes become padding of the v2.3 tag.
    SaveAfter(file, [](TID3v2Class& tag) { EXPECT_EQ(tag.TagSize, 110u); });
    EXPECT_EQ(ReadFileBytes(song), Concat({V23Tag(110, {frame}), audio}));
    // Every frame deleted: the audio follows nothing, not even the footer.
    SaveAfter(file, [](TID3v2Class& tag) { tag.GetTag(0)->Deleted = true; });
    // If the footer were not counted as part of the tag, its ten bytes would be left in front of
    // the audio.
    EXPECT_EQ(ReadFileBytes(song), audio);
}

TEST_F(ID3v2ClassTest, AVersionTwoTagIsConvertedAndKept) {
    const Bytes jpeg = Concat({{0xFF, 0xD8, 0xFF, 0xE0}, NoiseBytes(60)});
    const Bytes title = Concat({{0}, Text("Title")});
    // Text encoding 0, the three-letter format, picture type 3 and the zero that ends an empty
    // description. The format has a fixed length and no terminator, unlike the MIME type that
    // replaces it.
    const Bytes picture = Concat({{0}, Text("JPG"), {3, 0}, jpeg});
    const Bytes v22 = Concat({Text("TT2"),
                              {0, 0, 6},
                              title,
                              Text("PIC"),
                              {0, 0, static_cast<uint8_t>(picture.size())},
                              picture,
                              Zeros(300)});
    const Bytes audio = Audio();
    SaveAfter(Concat({V23Header(static_cast<uint32_t>(v22.size()), 2), v22, audio}), [](TID3v2Class& tag) {
        // Stops the lambda before the lines below ask for entries that do not exist.
        ASSERT_EQ(tag.Count(), 2);
        // The cast to a reference throws when the frame has another class, which fails the test
        // without a separate null check.
        EXPECT_EQ(dynamic_cast<TTxxxTag&>(*tag.GetTag(0)).Text, u"Title");
        EXPECT_EQ(dynamic_cast<TAPICTag&>(*tag.GetTag(1)).MIMEType, "image/jpeg");
    });
    // Both frames grow in the conversion, by 4 bytes of header each and 8 more for "image/jpeg"
    // with its zero in place of "JPG". At 16 + 88 = 104 bytes they still fit the old 388, so the
    // tag keeps its size.
    EXPECT_EQ(ReadFileBytes(song),
              Concat({V23Tag(static_cast<uint32_t>(v22.size()),
                             {FrameBytes("TIT2", title),
                              FrameBytes("APIC", Concat({{0}, Text("image/jpeg"), {0, 3, 0}, jpeg}))}),
                      audio}));
}

// Dropping the frame that has no v2.3 form would lose data silently, so the entire save is
// refused, the added frame included. The 10 bytes of CRM and 90 zeros fill the claimed 100.
TEST_F(ID3v2ClassTest, ATagThatCannotBeWrittenBackFaithfullyIsRefusedUntouched) {
    const Bytes file = Concat({V23Header(100, 2), Text("CRM"), {0, 0, 4}, Text("data"), Zeros(90), Audio()});
    WriteFileBytes(song, file);
    TID3v2Class tag(Wide(song));
    tag.AddTag(NewFrame(RawFrame("XYZ1", 20)));
    try {
        tag.Save();
        // Reached only if Save returns. An exception of another type is not caught below and fails
        // the test as well.
        FAIL() << "saved a tag it cannot write back";
    } catch (const EID3LibSaveException& error) {
        EXPECT_EQ(error.Message(),
                  "Can not save " + song.string() + ": its ID3v2.2 frame \"CRM\" has no ID3v2.3 form.");
    }
    EXPECT_EQ(ReadFileBytes(song), file);
}

// Taggers in the wild write ids such as "TiT2"; the frame is walked past by its size and
// carried as the raw bytes it is, whatever its first letter would make of it.
TEST_F(ID3v2ClassTest, AFrameWithAnIrregularIdIsCarriedRawAndTheWalkGoesOn) {
    const Bytes tiT2 = FrameBytes("TiT2", Text("\0x"));
    const Bytes file = Concat({V23Tag(1000, {RawFrame("XYZ1", 50), tiT2, RawFrame("XYZ2", 50)}), Audio()});
    SaveAfter(file, [](TID3v2Class& tag) {
        ASSERT_EQ(tag.Count(), 3);
        EXPECT_EQ(tag.GetTag(1)->FrameIDString(), "TiT2");
        EXPECT_NE(dynamic_cast<TUnknownTag*>(tag.GetTag(1)), nullptr);
        EXPECT_EQ(tag.GetTag(2)->FrameIDString(), "XYZ2");
        // Valid indexes run from 0 to Count - 1; both sides of that range throw instead of giving
        // a null pointer.
        EXPECT_THROW(tag.GetTag(3), std::out_of_range);
        EXPECT_THROW(tag.GetTag(-1), std::out_of_range);
    });
    // The frames keep their bytes and order and leave less than 4,096 bytes of slack, so the save
    // in place gives back the same file.
    EXPECT_EQ(ReadFileBytes(song), file);
}

TEST_F(ID3v2ClassTest, AddTagNamesTheFrameFromTheCatalogue) {
    WriteFileBytes(song, Audio());
    TID3v2Class tag(Wide(song));
    // The raw class is used although TALB is a text frame: the names depend on the id, not on the
    // class, and are filled in when the frame is added. The id has to be set before that.
    auto frame = std::make_unique<TUnknownTag>();
    frame->SetFrameID("TALB");
    EXPECT_EQ(tag.AddTag(std::move(frame)), 0);
    EXPECT_EQ(tag.GetTag(0)->ShortName, "Album");
    EXPECT_EQ(tag.GetTag(0)->LongName, "Album/Movie/Show title");
}

TEST_F(ID3v2ClassTest, ReadingAMissingOrLockedFileRaisesTheOpenError) {
    EXPECT_THROW(TID3v2Class(Wide(dir / "missing.mp3")), EFOpenError);
    WriteFileBytes(song, Audio());
    // Held open until the end of the test, so the constructor below meets a file locked against
    // every other access.
    TUnicodeFileStream saver(Wide(song), fmOpenReadWrite | fmShareExclusive);
    EXPECT_THROW(TID3v2Class(Wide(song)), EFOpenError);
}

TEST_F(ID3v2ClassTest, ASizeLargerThanTheFileIsAReadError) {
    // The tag header claims the largest size 28 bits can hold, and the frame claims nearly 4 GiB
    // while five bytes follow it. The sizes must be checked against the file before memory is set
    // aside for them.
    const Bytes huge = Concat({Text("XYZ1"), {0xFF, 0xFF, 0xFF, 0xF0}, {0, 0}, Text("short")});
    WriteFileBytes(song, Concat({V23Header(0x0FFFFFFF), huge}));
    try {
        // The constructor does the reading, so it has to throw; no member is ever called.
        TID3v2Class tag(Wide(song));
        ADD_FAILURE() << "read";
    } catch (const EReadError& error) {
        EXPECT_EQ(error.Message(), "Stream read error: the file ends inside its tag");
    }
}

// A plain file at the temporary name is taken for a leftover and does not block the save. That it
// is gone afterwards is checked in SaveAfter.
TEST_F(ID3v2ClassTest, AStaleTemporaryFileIsReplaced) {
    WriteFileBytes(TempFileOf(song), Text("left over from a crash"));
    const Bytes frame = RawFrame("XYZ1", 30);
    SaveAfter(Audio(), [&](TID3v2Class& tag) { tag.AddTag(NewFrame(frame)); });
    EXPECT_EQ(ReadFileBytes(song), Concat({V23Tag(256, {frame}), Audio()}));
}

// Whatever stands at a temporary name and is no leftover of ours is left alone, and the save
// takes the next name; with every name taken it refuses with the fixed text and the cause.
TEST_F(ID3v2ClassTest, ATemporaryNameThatIsTakenIsPassedOverOrRefusesTheSave) {
    // A directory cannot be a leftover of a save, so it takes up the first name and pushes the
    // save on to the next one.
    fs::create_directory(TempFileOf(song));
    WriteFileBytes(song, Audio());
    const Bytes frame = RawFrame("XYZ1", 30);
    TID3v2Class first(Wide(song));
    first.AddTag(NewFrame(frame));
    ASSERT_TRUE(first.Save());
    EXPECT_EQ(ReadFileBytes(song), Concat({V23Tag(256, {frame}), Audio()}));
    EXPECT_TRUE(fs::is_empty(TempFileOf(song)));
    // The second name was used for the save and is free again, since the finished file was moved
    // from there to the song's path.
    EXPECT_FALSE(fs::exists(dir / "song.mp3.1.$$$"));

    // Links at every name a save may use.
    const fs::path last = dir / "song.mp3.99.$$$";
    // The links point to a file that does not exist. Opening one for writing in the ordinary way
    // would follow it and create that file. With the directory still at the first name, no name is
    // left.
    for (int i = 1; i <= 99; ++i)
        fs::create_symlink("elsewhere", dir / ("song.mp3." + std::to_string(i) + ".$$$"));
    // Puts the song back to bare audio, as the first save gave it a tag.
    WriteFileBytes(song, Audio());
    TID3v2Class tag(Wide(song));
    tag.AddTag(NewFrame(frame));
    try {
        tag.Save();
        FAIL() << "saved without a temporary file";
    } catch (const EID3LibSaveException& error) {
        // The message names the last path tried, number 99, which shows that the search has an
        // end.
        EXPECT_EQ(error.Message(), "Could not create temporary file " + last.string() +
                                       "! Every free name for a temporary file is taken.");
    }
    EXPECT_EQ(ReadFileBytes(song), Audio());
    // No link was followed; a write through one would have made this file.
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
}

TEST_F(ID3v2ClassTest, AFullRewriteKeepsThePermissionBitsAndTheOwner) {
    WriteFileBytes(song, Audio());
    fs::permissions(song, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // An administrator rewriting someone else's file must leave it theirs.
    const bool canGiveAway = geteuid() == 0;
    // Giving a file to another user takes administrator rights, so other accounts only check that
    // the file stays their own.
    if (canGiveAway) {
        ASSERT_EQ(chown(song.c_str(), 65534, 65534), 0);
    }
    // The song has no tag yet, so adding a frame forces a full rewrite. The song is then a new
    // file, which would carry the default mode and the saver's ids unless both are copied from the
    // old one.
    SaveAfter(ReadFileBytes(song), [](TID3v2Class& tag) { tag.AddTag(NewFrame(RawFrame("XYZ1", 30))); });
    EXPECT_EQ(fs::status(song).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    struct stat info {};
    ASSERT_EQ(stat(song.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, canGiveAway ? 65534u : geteuid());
    EXPECT_EQ(info.st_gid, canGiveAway ? 65534u : getegid());
}

TEST_F(ID3v2ClassTest, ASaveWhileAnotherProgramReadsTheFileRaisesTheOpenError) {
    WriteFileBytes(song, Audio());
    TID3v2Class tag(Wide(song));
    tag.AddTag(NewFrame(RawFrame("XYZ1", 30)));
    // Opened after the container has read the file, so only the save meets the lock. It has to
    // stay open until the save has been tried.
    TUnicodeFileStream reader(Wide(song), fmOpenRead | fmShareDenyWrite);
    EXPECT_THROW(tag.Save(), EFOpenError);
    EXPECT_EQ(ReadFileBytes(song), Audio());
}

// Two containers read the same file; the first saves. The second would build on bytes that
// are gone (and copy audio from where the old tag ended), so it refuses.
TEST_F(ID3v2ClassTest, ASaveOverAFileChangedSinceItWasReadIsRefused) {
    const struct {
        const char* name;
        // The tag has 1,000 bytes and holds a frame of 100. Another 100 fit in place, so the file
        // keeps both its length and its inode; 3,000 do not fit, and the path then leads to a new
        // file. The check has to notice either kind of change.
        size_t newFrame;
    } cases[] = {{"the first saves in place", 100}, {"the first rewrites the file", 3000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(song, Concat({V23Tag(1000, {RawFrame("XYZ1", 100)}), Audio()}));
        // Both read the same state before either saves, so the second one's view is out of date as
        // soon as the first has saved.
        TID3v2Class first(Wide(song)), second(Wide(song));
        first.AddTag(NewFrame(RawFrame("XYZ2", c.newFrame)));
        second.AddTag(NewFrame(RawFrame("XYZ3", 50)));
        ASSERT_TRUE(first.Save());
        // What the first container saved, including its XYZ2, is what has to survive the second
        // one's attempt.
        const Bytes saved = ReadFileBytes(song);
        try {
            second.Save();
            FAIL() << "saved over another program's save";
        } catch (const EID3LibSaveException& error) {
            EXPECT_EQ(error.Message(), "Can not save " + song.string() +
                                           ": another program changed the file since it was read.");
        }
        EXPECT_EQ(ReadFileBytes(song), saved);
    }
}

// Frames whose sizes the container trusts but that break their word, or tags too large.
class SizedFrame : public TTag {
public:
    SizedFrame(int64_t announced, size_t written) : announced_(announced), written_(written) {
        SetFrameID("XYZ9");
    }
    int64_t GetSize() const override { return announced_; }
    bool LoadFromStream(TStream&) override { return false; }
    bool SaveToStream(TStream& stream) override {
        // Writes bare filler without a frame header and still reports success, so the container
        // cannot rely on the return value and has to count the bytes itself.
        stream.WriteBuffer(Bytes(written_, 'x'));
        return true;
    }
    FrameSummary Summary() const override { return {"SizedFrame", {}}; }

protected:
    // Stays empty because SaveToStream is replaced as a whole and does not come through here.
    void WriteBody(FrameBodyWriter&) const override {}

private:
    int64_t announced_;
    size_t written_;
};

TEST_F(ID3v2ClassTest, ATagOf256MiBOrMoreIsRefusedBeforeAnythingIsWritten) {
    WriteFileBytes(song, Audio());
    TID3v2Class tag(Wide(song));
    // The announced size is itself a multiple of 256, so padding lifts it by another 256 to
    // exactly 2^28, one more than the largest value the header's 28 size bits can hold. Nothing is
    // ever written, so a test needs no such amount of memory.
    tag.AddTag(std::make_unique<SizedFrame>((int64_t{1} << 28) - 256, 0));
    EXPECT_THROW(tag.Save(), EID3LibSaveException);
    EXPECT_EQ(ReadFileBytes(song), Audio());
    EXPECT_FALSE(fs::exists(TempFileOf(song)));
}

TEST_F(ID3v2ClassTest, AFrameWritingMoreThanItAnnouncedNeverReachesTheAudio) {
    const Bytes file = Concat({V23Tag(2048, {RawFrame("XYZ1", 100)}), Audio()});
    WriteFileBytes(song, file);
    TID3v2Class tag(Wide(song));
    // By the announced 100 bytes the frames need 200 of 2,048, so the save would go in place. The
    // 5,000 bytes really written would run past the tag into the audio.
    tag.AddTag(std::make_unique<SizedFrame>(100, 5000));
    EXPECT_THROW(tag.Save(), EID3LibSaveException);
    EXPECT_EQ(ReadFileBytes(song), file);
}

// Padded silently, the frame's header would claim the bytes of the frame behind it.
TEST_F(ID3v2ClassTest, AFrameWritingLessThanItAnnouncedIsRefused) {
    const Bytes file = Concat({V23Tag(2048, {RawFrame("XYZ1", 100)}), Audio()});
    for (const bool inPlace : {true, false}) {
        SCOPED_TRACE(inPlace ? "in place" : "full rewrite");
        WriteFileBytes(song, file);
        TID3v2Class tag(Wide(song));
        // With the old frame's 100 bytes the sum is 1,600 or 3,100 against a tag of 2,048, which
        // selects the save in place or the full rewrite. Either way only 20 bytes arrive.
        tag.AddTag(std::make_unique<SizedFrame>(inPlace ? 1500 : 3000, 20));
        try {
            tag.Save();
            FAIL() << "a frame short of its size was saved";
        } catch (const EID3LibSaveException& error) {
            // Only the cause is compared, not the full text of the message.
            EXPECT_NE(error.Message().find("a frame wrote fewer bytes than it announced"), std::string::npos)
                << error.Message();
        }
        EXPECT_EQ(ReadFileBytes(song), file);
        // The refused rewrite must also clear away the temporary file it may have begun.
        EXPECT_FALSE(fs::exists(TempFileOf(song)));
    }
}

}  // namespace
}  // namespace sleevit
