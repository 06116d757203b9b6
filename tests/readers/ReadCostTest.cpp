/*
 * Measures how many bytes of a file the ID3v2 reader takes in when a 5 MiB picture stands in front
 * of the artist and album. A writer lays out the same tag in three forms, which differ in version
 * and size coding, and a counting stream between file and reader adds up what each read returns.
 * The test then checks both that the fields behind the picture were found and that the total
 * stayed small.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/UnicodeFileUtils.h"
#include "platform/Text.h"
#include "readers/ID3v2.h"
#include "readers/TagBytes.h"
#include "support/TestFiles.h"

namespace sleevit {
namespace {

using namespace test;

// Passes reads through and counts the bytes they return.
class CountingStream : public TStream {
public:
    // Keeps a reference only, so the inner stream has to outlive this one.
    explicit CountingStream(TStream& inner) : inner_(inner) {}

    int64_t Read(void* buffer, int64_t count) override {
        const int64_t done = inner_.Read(buffer, count);
        // A negative return, as a failed read may give, must not lower the total.
        BytesRead += std::max<int64_t>(done, 0);
        return done;
    }
    // Write and SetSize do nothing, so the file under test cannot be changed through this stream.
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t offset, SeekOrigin origin) override { return inner_.Seek(offset, origin); }
    void SetSize(int64_t) override {}
    int64_t Size() override { return inner_.Size(); }

    int64_t BytesRead = 0;

private:
    TStream& inner_;
};

// V4Plain is a version-4 tag whose frame sizes are ordinary big-endian numbers instead of syncsafe
// ones.
enum class Layout { V3, V4Syncsafe, V4Plain };

// Kept apart from Frame so that the picture's header can state a size whose body is never held in
// memory.
Bytes FrameHeader(Layout layout, const std::string& id, size_t bodySize) {
    const auto size = static_cast<uint32_t>(bodySize);
    return Concat({Text(id), layout == Layout::V4Syncsafe ? Syncsafe(size) : U32BE(size), {0, 0}});
}

Bytes Frame(Layout layout, const std::string& id, const Bytes& body) {
    return Concat({FrameHeader(layout, id, body.size()), body});
}

// A tag with a title, a picture of `pictureSize` bytes and then artist and album, followed
// by some audio. The picture is streamed to the file rather than built in memory.
void WritePictureFile(const std::filesystem::path& path, Layout layout, size_t pictureSize) {
    const Bytes pictureHead = Concat({Latin1Body("image/jpeg"), {0, 3, 0}});
    const Bytes before = Concat({Frame(layout, "TIT2", Latin1Body("Title")),
                                 FrameHeader(layout, "APIC", pictureHead.size() + pictureSize), pictureHead});
    const Bytes after = Concat(
        {Frame(layout, "TPE1", Latin1Body("Band")), Frame(layout, "TALB", Latin1Body("Album")), Zeros(256)});
    // The tag size covers all frames and the padding but not the ten header bytes, and is syncsafe
    // in each layout, even where the frame sizes are not.
    const Bytes header =
        Concat({Text("ID3"),
                {static_cast<uint8_t>(layout == Layout::V3 ? 3 : 4), 0, 0},
                Syncsafe(static_cast<uint32_t>(before.size() + pictureSize + after.size()))});
    std::ofstream out(path, std::ios::binary);
    const auto write = [&out](const Bytes& bytes) {
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    write(header);
    write(before);
    const Bytes chunk(64 * 1024, 0x55);
    // The last chunk is cut to what is left, so the picture has exactly the size its header
    // states.
    for (size_t left = pictureSize; left > 0; left -= std::min(left, chunk.size()))
        write(
            Bytes(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(std::min(left, chunk.size()))));
    write(after);
    write(NoiseBytes(1000));
    // ASSERT macros leave the function with a plain return, which is why it has to return void.
    ASSERT_TRUE(out.good());
}

class ID3v2ReadCost : public testing::TestWithParam<Layout> {};

// A large picture in front of the text frames is passed by seeking: reading the tag
// costs a few small blocks of the file, not the picture.
TEST_P(ID3v2ReadCost, PassesALargePictureBySeeking) {
    TempDir dir;
    const auto path = dir / "song.mp3";
    // The picture body is 5242880 + 14 bytes, plain 00 50 00 0E. Read as syncsafe that is 1310734,
    // a point inside the picture, and no top bit gives the coding away.
    WritePictureFile(path, GetParam(), 5 * 1024 * 1024);
    TUnicodeFileStream file(Utf8ToUtf16(path.string()), fmOpenRead | fmShareDenyNone);
    CountingStream counting(file);
    TID3v2 reader;
    ASSERT_TRUE(reader.ReadFromStream(counting));
    EXPECT_EQ(reader.Artist, "Band");
    EXPECT_EQ(reader.Album, "Album");
    // The limit is under a thousandth of the picture, so reading through it, even in part, would
    // soon break it.
    EXPECT_LE(counting.BytesRead, 4096);
}

std::string LayoutName(Layout layout) {
    switch (layout) {
        case Layout::V3:
            return "Version3";
        case Layout::V4Syncsafe:
            return "Version4Syncsafe";
        case Layout::V4Plain:
            return "Version4Plain";
    }
    // Reached only by a value outside the enum; each layout above returns its own name.
    return "";
}

// Makes GoogleTest show the layout's name in failure messages instead of a raw value.
void PrintTo(Layout layout, std::ostream* os) { *os << LayoutName(layout); }

INSTANTIATE_TEST_SUITE_P(Layouts, ID3v2ReadCost,
                         testing::Values(Layout::V3, Layout::V4Syncsafe, Layout::V4Plain),
                         [](const auto& info) { return LayoutName(info.param); });

}  // namespace
}  // namespace sleevit
