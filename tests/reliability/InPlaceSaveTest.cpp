// A save in place writes the whole new tag with one write and then flushes it, so an
// interruption can tear the tag only within that one write; a write or flush that fails is
// reported, never taken for success.
#include <gtest/gtest.h>

#include <functional>

#include "id3v2/ContainerTestFiles.h"
#include "id3v2/ID3v2Class.h"
#include "platform/Exceptions.h"

namespace sleevit {
namespace {

namespace fs = std::filesystem;
using namespace test;

// What the container did to the file, in order: "write <bytes> at <position>" and "flush".
// A write can be cut short and a flush can fail, as on a failing drive.
class RecordingStream : public TStream {
public:
    RecordingStream(std::unique_ptr<TStream> inner, std::vector<std::string>& log, int64_t writeBudget,
                    bool flushFails)
        : inner_(std::move(inner)), log_(log), writeBudget_(writeBudget), flushFails_(flushFails) {}

    int64_t Read(void* buffer, int64_t count) override { return inner_->Read(buffer, count); }
    int64_t Write(const void* buffer, int64_t count) override {
        log_.push_back("write " + std::to_string(count) + " at " + std::to_string(inner_->Position()));
        const int64_t written = inner_->Write(buffer, std::min(count, writeBudget_));
        writeBudget_ -= written;
        return written;
    }
    int64_t Seek(int64_t offset, SeekOrigin origin) override { return inner_->Seek(offset, origin); }
    void SetSize(int64_t size) override { inner_->SetSize(size); }
    int64_t Size() override { return inner_->Size(); }
    void Flush() override {
        log_.push_back("flush");
        if (flushFails_) throw EWriteError();
        inner_->Flush();
    }

private:
    std::unique_ptr<TStream> inner_;
    std::vector<std::string>& log_;
    int64_t writeBudget_;
    bool flushFails_;
};

class RecordingContainer : public TID3v2Class {
public:
    using TID3v2Class::TID3v2Class;
    std::vector<std::string> Log;
    int64_t WriteBudget = std::numeric_limits<int64_t>::max();
    bool FlushFails = false;

protected:
    std::unique_ptr<TStream> OpenStream(const std::u16string& fileName, uint16_t mode) override {
        return std::make_unique<RecordingStream>(TID3v2Class::OpenStream(fileName, mode), Log, WriteBudget,
                                                 FlushFails);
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
