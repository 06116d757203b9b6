#include <gtest/gtest.h>

#include "id3v2/UnicodeFileUtils.h"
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
    explicit CountingStream(TStream& inner) : inner_(inner) {}

    int64_t Read(void* buffer, int64_t count) override {
        const int64_t done = inner_.Read(buffer, count);
        BytesRead += std::max<int64_t>(done, 0);
        return done;
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t offset, SeekOrigin origin) override { return inner_.Seek(offset, origin); }
    void SetSize(int64_t) override {}
    int64_t Size() override { return inner_.Size(); }

    int64_t BytesRead = 0;

private:
    TStream& inner_;
};

enum class Layout { V3, V4Syncsafe, V4Plain };

Bytes PictureTag(Layout layout, size_t pictureSize) {
    const Bytes picture = Concat({Latin1Body("image/jpeg"), {0, 3, 0}, Bytes(pictureSize, 0x55)});
    const auto frame = [layout](const std::string& id, const Bytes& body) {
        return layout == Layout::V4Syncsafe ? FrameV4(id, body) : FrameV3(id, body);
    };
    return Tag(layout == Layout::V3 ? 3 : 4, 0,
               Concat({frame("TIT2", Latin1Body("Title")), frame("APIC", picture),
                       frame("TPE1", Latin1Body("Band")), frame("TALB", Latin1Body("Album")), Zeros(256)}));
}

class ID3v2ReadCost : public testing::TestWithParam<Layout> {};

// A large picture in front of the text frames is passed by seeking: reading costs the
// same few bytes whatever the picture's size.
TEST_P(ID3v2ReadCost, DoesNotGrowWithThePicture) {
    TempDir dir;
    int64_t bytesRead[2] = {};
    const size_t pictureSizes[2] = {1000, 5 * 1024 * 1024};
    for (int i = 0; i < 2; ++i) {
        const auto path = dir / "song.mp3";
        WriteFileBytes(path, Concat({PictureTag(GetParam(), pictureSizes[i]), NoiseBytes(1000)}));
        TUnicodeFileStream file(Utf8ToUtf16(path.string()), fmOpenRead | fmShareDenyNone);
        CountingStream counting(file);
        TID3v2 reader;
        ASSERT_TRUE(reader.ReadFromStream(counting));
        EXPECT_EQ(reader.Artist, "Band");
        EXPECT_EQ(reader.Album, "Album");
        bytesRead[i] = counting.BytesRead;
    }
    // Deciding how version-4 sizes are stored may look at one header more or less.
    EXPECT_LE(bytesRead[1], bytesRead[0] + 20);
    EXPECT_LE(bytesRead[1], 4096);
}

std::string LayoutName(const testing::TestParamInfo<Layout>& info) {
    switch (info.param) {
        case Layout::V3:
            return "Version3";
        case Layout::V4Syncsafe:
            return "Version4Syncsafe";
        case Layout::V4Plain:
            return "Version4Plain";
    }
    return "";
}

INSTANTIATE_TEST_SUITE_P(Layouts, ID3v2ReadCost,
                         testing::Values(Layout::V3, Layout::V4Syncsafe, Layout::V4Plain), LayoutName);

}  // namespace
}  // namespace sleevit
