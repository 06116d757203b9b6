/*
 * Checks how Ttagimager adds, replaces and removes pictures in the ID3v2 tag of an MP3 file, and
 * what it must leave alone. Songs are built byte by byte from frames, a v2.3 header, padding and
 * made-up audio. The usual path is open, change, close, then read the file from disk again, as raw
 * bytes or through FrameList. Checks on the tag in memory must come before CloseFile, which leaves
 * Tag null.
 */
#include <gtest/gtest.h>

#include <climits>

#include "embed/TagImager.h"
#include "embed/TestPicture.h"
#include "id3v2/FrameBytes.h"
#include "id3v2/frames/APICTag.h"
#include "platform/Exceptions.h"

namespace sleevit {
namespace {

using namespace test;

// The size field counts frames and padding but not the ten header bytes, with seven bits to a
// byte: 300 becomes 0, 0, 2, 44, because 300 = 2 * 128 + 44.
Bytes V23Tag(const Bytes& frames, size_t padding) {
    const auto size = static_cast<uint32_t>(frames.size() + padding);
    Bytes header = {'I', 'D', '3', 3, 0, 0};
    for (int shift : {21, 14, 7, 0}) header.push_back(static_cast<uint8_t>((size >> shift) & 0x7F));
    return Concat({header, frames, Zeros(padding)});
}

// Undoes the packing of V23Tag. The result leaves out the ten header bytes, so the audio starts at
// this value plus 10.
uint32_t TagSizeOf(const Bytes& file) {
    return (uint32_t{file[6]} << 21) | (uint32_t{file[7]} << 14) | (uint32_t{file[8]} << 7) | file[9];
}

// The zero before the type ends the MIME type and the one after it is an empty description, so the
// data follows at once.
Bytes Apic(uint8_t type, const std::string& data) {
    return FrameBytes("APIC", Concat({{0}, Text("image/png"), {0, type, 0}, Text(data)}));
}

Bytes ID3v1Record() {
    Bytes record = Concat({Text("TAGSome title"), Zeros(115)});
    record[127] = 12;
    return record;
}

// The ids and picture types of the frames the container reads from the file, in order.
std::vector<std::string> FrameList(const std::filesystem::path& file) {
    // A fresh container shows what was really saved. Only frames loaded as TAPICTag get a type,
    // giving entries such as TIT2 or APIC:3.
    const TID3v2Class tag(file.u16string());
    std::vector<std::string> list;
    for (int i = 0; i < tag.Count(); ++i) {
        const TTag* frame = tag.GetTag(i);
        std::string entry = frame->FrameIDString();
        if (const auto* picture = dynamic_cast<const TAPICTag*>(frame))
            entry += ":" + std::to_string(picture->PictureType);
        list.push_back(entry);
    }
    return list;
}

// dir stands before the two paths because members are initialised in declaration order and both
// are built from it. SetUp writes only the picture; a test that needs mp3 writes it itself.
class TagImager : public testing::Test {
protected:
    void SetUp() override { WriteFileBytes(picture, TestJpeg()); }

    TempDir dir;
    const std::filesystem::path mp3 = dir / "song.mp3";
    const std::filesystem::path picture = dir / "cover.jpg";
    const Bytes audio = Concat({{0xFF, 0xFB, 0x90, 0x64}, NoiseBytes(3000)});
    Ttagimager imager;

    // CloseFile is not reached if adding raises, so tests that expect an exception open and close
    // the file themselves.
    void AddPicture(int type) {
        imager.OpenFile(mp3.string());
        imager.AddPicture(picture.string(), type);
        imager.CloseFile();
    }
    bool RemoveAllPictures() {
        imager.OpenFile(mp3.string());
        const bool saved = imager.RemoveAllPictures();
        imager.CloseFile();
        return saved;
    }
};

// With no tag to extend, a new one goes in front, and the old content must follow unchanged, ID3v1
// record included. The frame uses encoding 1, so its empty description is a byte-order mark and
// two zeros.
TEST_F(TagImager, FileWithoutTagReceivesATagHoldingOnlyThePicture) {
    WriteFileBytes(mp3, Concat({audio, ID3v1Record()}));
    AddPicture(3);

    const Bytes result = ReadFileBytes(mp3);
    const Bytes frame =
        FrameBytes("APIC", Concat({{1}, Text("image/jpeg"), {0, 3, 0xFF, 0xFE, 0, 0}, TestJpeg()}));
    ASSERT_GT(result.size(), 10 + frame.size());
    EXPECT_EQ(Bytes(result.begin(), result.begin() + 6), (Bytes{'I', 'D', '3', 3, 0, 0}));
    const size_t tagEnd = 10 + TagSizeOf(result);
    EXPECT_EQ(Bytes(result.begin() + 10, result.begin() + 10 + static_cast<long>(frame.size())), frame);
    // The amount of padding is left open: its length comes from the tag's own size field, and only
    // its bytes must be zero.
    EXPECT_EQ(Bytes(result.begin() + 10 + static_cast<long>(frame.size()),
                    result.begin() + static_cast<long>(tagEnd)),
              Zeros(tagEnd - 10 - frame.size()));
    EXPECT_EQ(Bytes(result.begin() + static_cast<long>(tagEnd), result.end()),
              Concat({audio, ID3v1Record()}));
}

// The new cover is appended, so APIC:3 moves from second place to last while the other frames keep
// their order. The second call replaces the cover added by the first, and the list must not grow.
TEST_F(TagImager, NewFrontCoverReplacesTheOldOneAndKeepsEverythingElse) {
    const Bytes title = FrameBytes("TIT2", Concat({{0}, Text("Song")}));
    const Bytes album = FrameBytes("TALB", Concat({{0}, Text("Album")}));
    WriteFileBytes(
        mp3, Concat({V23Tag(Concat({title, Apic(3, "old front"), Apic(4, "back"), album}), 200), audio}));

    AddPicture(3);
    const std::vector<std::string> expected = {"TIT2", "APIC:4", "TALB", "APIC:3"};
    EXPECT_EQ(FrameList(mp3), expected);
    AddPicture(3);
    EXPECT_EQ(FrameList(mp3), expected);

    const Bytes result = ReadFileBytes(mp3);
    EXPECT_EQ(Bytes(result.begin() + 10, result.begin() + 10 + static_cast<long>(title.size())), title);
    EXPECT_EQ(Bytes(result.end() - static_cast<long>(audio.size()), result.end()), audio);
    imager.OpenFile(mp3.string());
    const auto* cover = dynamic_cast<const TAPICTag*>(imager.Tag->GetTag(3));
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(cover->Picture.Bytes(), TestJpeg());
    EXPECT_EQ(cover->MIMEType, "image/jpeg");
}

// Both overloads must write the same bytes, so the files start from one original. Its 20 bytes of
// padding cannot take the JPEG, even with the old cover's room, so the tag has to grow.
TEST_F(TagImager, APictureReadOnceServesManyFilesAsThePathFormDoes) {
    const Bytes original = Concat({V23Tag(Concat({Apic(3, "old front"), Apic(4, "back")}), 20), audio});
    const auto byPath = dir / "by-path.mp3";
    WriteFileBytes(byPath, original);
    imager.OpenFile(byPath.string());
    imager.AddPicture(picture.string(), 3);
    imager.CloseFile();

    const EmbeddablePicture once = ReadEmbeddablePicture(picture.string());
    EXPECT_EQ(once.MIMEType, "image/jpeg");
    for (const char* name : {"first.mp3", "second.mp3"}) {
        const auto file = dir / name;
        WriteFileBytes(file, original);
        imager.OpenFile(file.string());
        imager.AddPicture(once, 3);
        imager.CloseFile();
        EXPECT_EQ(ReadFileBytes(file), ReadFileBytes(byPath)) << name;
    }
}

TEST_F(TagImager, PictureTypesOutsideTheStandardsRangeCountAsOther) {
    const std::pair<int, uint8_t> cases[] = {{0, 0},  {3, 3},       {20, 20},     {21, 0},  {25, 0},
                                             {-1, 0}, {INT_MIN, 0}, {INT_MAX, 0}, {256, 0}, {259, 0}};
    // 259 has the low byte 3 and would pass as a front cover if the value were cut to eight bits
    // before the range check.
    for (const auto& [value, mapped] : cases) EXPECT_EQ(Ttagimager::MapPictureType(value), mapped) << value;

    // A stored type above 20 is read as 0, so a new picture of type 0 replaces it.
    WriteFileBytes(mp3, Concat({V23Tag(Concat({Apic(30, "odd type"), Apic(3, "front")}), 50), audio}));
    // 25 counts as 0 too and replaces the frame stored with type 30; -1 then replaces the frame
    // just added.
    AddPicture(25);
    EXPECT_EQ(FrameList(mp3), (std::vector<std::string>{"APIC:3", "APIC:0"}));
    AddPicture(-1);
    EXPECT_EQ(FrameList(mp3), (std::vector<std::string>{"APIC:3", "APIC:0"}));
}

// Pictures stand before and between the other frames, so TIT2 and PRIV must close up at offset 10
// without a gap.
TEST_F(TagImager, RemoveAllPicturesKeepsTheOtherFrames) {
    const Bytes title = FrameBytes("TIT2", Concat({{0}, Text("Song")}));
    const Bytes priv = FrameBytes("PRIV", Concat({Text("owner"), {0, 1, 2}}));
    WriteFileBytes(mp3,
                   Concat({V23Tag(Concat({Apic(3, "front"), title, Apic(4, "back"), priv}), 300), audio}));
    EXPECT_TRUE(RemoveAllPictures());
    EXPECT_EQ(FrameList(mp3), (std::vector<std::string>{"TIT2", "PRIV"}));
    const Bytes result = ReadFileBytes(mp3);
    EXPECT_EQ(Bytes(result.begin() + 10, result.begin() + 10 + static_cast<long>(title.size() + priv.size())),
              Concat({title, priv}));

    EXPECT_TRUE(RemoveAllPictures());  // no pictures left: saved again with the same frames
    EXPECT_EQ(FrameList(mp3), (std::vector<std::string>{"TIT2", "PRIV"}));
}

// With both pictures gone no frame is left, so the whole tag is cut, header and padding included,
// and the file starts with the audio.
TEST_F(TagImager, RemoveAllPicturesDropsATagOfOnlyPictures) {
    WriteFileBytes(mp3,
                   Concat({V23Tag(Concat({Apic(3, "front"), Apic(4, "back")}), 300), audio, ID3v1Record()}));
    EXPECT_TRUE(RemoveAllPictures());
    EXPECT_EQ(ReadFileBytes(mp3), Concat({audio, ID3v1Record()}));

    // Without any tag nothing is written at all.
    EXPECT_TRUE(RemoveAllPictures());
    EXPECT_EQ(ReadFileBytes(mp3), Concat({audio, ID3v1Record()}));
}

// The tag already holds a picture of type 0, the type being added. It may be marked deleted only
// once the new file has been read and recognised, or a failed call would leave a pending deletion
// behind.
TEST_F(TagImager, UnusablePictureFileRaisesAndChangesNothing) {
    const Bytes original = Concat({V23Tag(Concat({Apic(3, "front"), Apic(0, "other")}), 100), audio});
    WriteFileBytes(mp3, original);
    WriteFileBytes(dir / "notes.txt", Text("these are no picture bytes at all"));
    WriteFileBytes(dir / "short.jpg", Bytes(TestJpeg().begin(), TestJpeg().begin() + 10));
    WriteFileBytes(dir / "tables-first.jpg", Concat({{0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43}, NoiseBytes(100)}));

    for (const char* name : {"missing.jpg", "notes.txt", "short.jpg", "tables-first.jpg"}) {
        const std::string path = (dir / name).string();
        imager.OpenFile(mp3.string());
        try {
            imager.AddPicture(path, 0);
            ADD_FAILURE() << name << " was accepted";
        } catch (const EID3LibException& e) {
            EXPECT_NE(e.Message().find(path), std::string::npos) << e.Message();
        }
        // Has to run before CloseFile, since Tag is null afterwards.
        for (int i = 0; i < imager.Tag->Count(); ++i) EXPECT_FALSE(imager.Tag->GetTag(i)->Deleted) << name;
        imager.CloseFile();
        EXPECT_EQ(ReadFileBytes(mp3), original) << name;
    }
}

// The flag byte 0x80 marks the frame as compressed, and the first four body bytes then give the
// unpacked size, here 0x1000 = 4096. Removing all pictures needs no picture type, so this frame
// can go with the rest.
TEST_F(TagImager, CompressedPictureBlocksAddingButGoesWithTheOtherPictures) {
    // Its picture type lies inside the compressed body, so nobody can tell whether a new
    // front cover should replace it.
    const Bytes compressed = FrameBytes("APIC", Concat({{0, 0, 0x10, 0}, NoiseBytes(40)}), {0x00, 0x80});
    const Bytes title = FrameBytes("TIT2", Concat({{0}, Text("Song")}));
    const Bytes original = Concat({V23Tag(Concat({title, compressed, Apic(4, "back")}), 100), audio});
    WriteFileBytes(mp3, original);

    imager.OpenFile(mp3.string());
    try {
        imager.AddPicture(picture.string(), 3);
        ADD_FAILURE() << "a picture was added beside a compressed one";
    } catch (const EID3LibException& e) {
        EXPECT_NE(e.Message().find(mp3.string()), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find("compressed or encrypted"), std::string::npos) << e.Message();
    }
    imager.CloseFile();
    EXPECT_EQ(ReadFileBytes(mp3), original);

    EXPECT_TRUE(RemoveAllPictures());
    EXPECT_EQ(FrameList(mp3), (std::vector<std::string>{"TIT2"}));
}

// The deletion exists only in memory when the second OpenFile replaces the tag. The unchanged
// first file shows that neither the switch nor the later CloseFile saved it.
TEST_F(TagImager, OpeningAnotherFileDropsTheFirstUnsaved) {
    const Bytes original = Concat({V23Tag(Apic(3, "front"), 100), audio});
    WriteFileBytes(mp3, original);
    WriteFileBytes(dir / "other.mp3", audio);
    imager.OpenFile(mp3.string());
    imager.DeletePicturesOfType(3);
    imager.OpenFile((dir / "other.mp3").string());
    EXPECT_EQ(imager.Tag->FileName, (dir / "other.mp3").u16string());
    imager.CloseFile();
    EXPECT_EQ(imager.Tag, nullptr);
    EXPECT_EQ(ReadFileBytes(mp3), original);
}

// SetUp has written a usable picture, so the picture file is not what makes AddPicture raise.
TEST_F(TagImager, NeedsAnOpenFile) {
    EXPECT_THROW(imager.AddPicture(picture.string(), 3), EID3LibException);
    EXPECT_THROW(imager.RemoveAllPictures(), EID3LibException);
}

}  // namespace
}  // namespace sleevit
