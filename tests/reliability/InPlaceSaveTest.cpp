// A save in place writes the whole new tag with one write and then flushes it, so an
// interruption can tear the tag only within that one write; a write or flush that fails is
// reported, never taken for success.
#include <gtest/gtest.h>

#include <functional>

#include "id3v2/ContainerTestFiles.h"
#include "id3v2/ID3v2Class.h"
#include "platform/Exceptions.h"
#include "support/FaultStream.h"

namespace sleevit {
namespace {

namespace fs = std::filesystem;
using namespace test;

// Logs what the container did to the file, in order: "write <bytes> at <position>" and "flush".
// A write can be cut short and a flush can fail, as on a failing drive.
class RecordingContainer : public TID3v2Class {
public:
    using TID3v2Class::TID3v2Class;
    std::vector<std::string> Log;
    int64_t WriteBudget = kUnlimited;
    bool FlushFails = false;

protected:
    std::unique_ptr<TStream> OpenStream(const std::u16string& fileName, uint16_t mode) override {
        auto stream = std::make_unique<FaultStream>(TID3v2Class::OpenStream(fileName, mode), WriteBudget);
        stream->Log = &Log;
        if (FlushFails) stream->BeforeFlush = [] { throw EWriteError(); };
        return stream;
    }
};

class InPlaceSaveTest : public testing::Test {
protected:
    TempDir dir;
    const fs::path song = dir / "song.mp3";
    // Room for the added frame, with little enough padding left that the save stays in place.
    const Bytes original = Concat({V23Tag(2000, {RawFrame("XYZ1", 300)}), Audio(5000)});
    const Bytes expected =
        Concat({V23Tag(2000, {RawFrame("XYZ1", 300), RawFrame("XYZ2", 1000)}), Audio(5000)});

    void SetUp() override { WriteFileBytes(song, original); }
};

TEST_F(InPlaceSaveTest, TheNewTagGoesOutInOneWriteFollowedByAFlush) {
    RecordingContainer tag(Wide(song));
    tag.AddTag(NewFrame(RawFrame("XYZ2", 1000)));
    ASSERT_TRUE(tag.Save());
    EXPECT_EQ(tag.Log, (std::vector<std::string>{"write 2010 at 0", "flush"}));
    EXPECT_EQ(ReadFileBytes(song), expected);
}

TEST_F(InPlaceSaveTest, AWriteCutShortOrAFailingFlushIsReported) {
    struct Case {
        const char* name;
        int64_t writeBudget;
        bool flushFails;
    };
    for (const Case& c : {Case{"no byte written", 0, false}, Case{"header only", 10, false},
                          Case{"cut in the frames", 700, false}, Case{"one byte short", 2009, false},
                          Case{"flush fails", std::numeric_limits<int64_t>::max(), true}}) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(song, original);
        RecordingContainer tag(Wide(song));
        tag.AddTag(NewFrame(RawFrame("XYZ2", 1000)));
        tag.WriteBudget = c.writeBudget;
        tag.FlushFails = c.flushFails;
        EXPECT_THROW(tag.Save(), Exception);
        // The audio is never touched by an in-place save, whatever became of the tag.
        const Bytes now = ReadFileBytes(song);
        ASSERT_EQ(now.size(), original.size());
        EXPECT_TRUE(std::equal(now.begin() + 2010, now.end(), original.begin() + 2010));
    }
}

}  // namespace
}  // namespace sleevit
