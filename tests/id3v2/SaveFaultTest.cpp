// A save that fails part way: whatever write or read breaks, a full rewrite leaves the
// original file byte for byte as it was and no temporary file behind.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "id3v2/ContainerTestFiles.h"
#include "id3v2/ID3v2Class.h"
#include "platform/Exceptions.h"
#include "support/FaultStream.h"
#include "support/FileSizeLimit.h"

namespace sleevit {
namespace {

namespace fs = std::filesystem;
using namespace test;

// Wraps the stream of the file (temporary false) or of the temporary file a full rewrite writes.
using StreamWrapper = std::function<std::unique_ptr<TStream>(std::unique_ptr<TStream>, bool temporary)>;

// The container with its streams wrapped by the test.
class FaultyContainer : public TID3v2Class {
public:
    using TID3v2Class::TID3v2Class;
    StreamWrapper Wrap;

protected:
    std::unique_ptr<TStream> OpenStream(const std::u16string& fileName, uint16_t mode) override {
        auto stream = TID3v2Class::OpenStream(fileName, mode);
        return Wrap ? Wrap(std::move(stream), false) : std::move(stream);
    }
    std::unique_ptr<TStream> TemporaryStream(ReplacementFile& file) override {
        auto stream = TID3v2Class::TemporaryStream(file);
        return Wrap ? Wrap(std::move(stream), true) : std::move(stream);
    }
};

class SaveFaultTest : public testing::Test {
protected:
    TempDir dir;
    const fs::path song = dir / "song.mp3";
    const Bytes record = Concat({Text("TAG"), Text("Title"), Zeros(25), Text("Artist"), Zeros(89)});
    // A 6,000-byte tag whose one frame, with a new one, is rewritten into a 512-byte tag.
    const Bytes original = Concat({V23Tag(6000, {RawFrame("XYZ1", 300)}), Audio(1500), record});
    const Bytes added = RawFrame("XYZ2", 100);
    const Bytes expected = Concat({V23Tag(512, {RawFrame("XYZ1", 300), added}), Audio(1500), record});

    // Saves a fresh copy of the original with the added frame; true when the save succeeded.
    bool SaveWith(StreamWrapper wrap) {
        WriteFileBytes(song, original);
        FaultyContainer tag(Wide(song));
        tag.AddTag(NewFrame(added));
        tag.Wrap = std::move(wrap);
        try {
            return tag.Save();
        } catch (const Exception& error) {
            EXPECT_EQ(ReadFileBytes(song), original) << error.Message();
            EXPECT_FALSE(fs::exists(TempFileOf(song))) << error.Message();
            return false;
        }
    }
};

StreamWrapper TemporaryFileWrites(int64_t budget) {
    return [budget](std::unique_ptr<TStream> stream, bool temporary) -> std::unique_ptr<TStream> {
        if (!temporary) return stream;
        return std::make_unique<FaultStream>(std::move(stream), budget, kUnlimited);
    };
}

TEST_F(SaveFaultTest, AFullRewriteInterruptedAtAnyWriteLeavesTheOriginal) {
    // The writes: the tag, the audio, the record.
    const int64_t tagEnd = 522, audioEnd = tagEnd + 1500, recordEnd = static_cast<int64_t>(expected.size());
    std::set<int64_t> budgets;
    for (int64_t budget = 0; budget < recordEnd; budget += budget < 32 ? 1 : 61) budgets.insert(budget);
    for (const int64_t boundary : {tagEnd, audioEnd, recordEnd})
        for (int64_t budget = boundary - 2; budget < boundary; ++budget) budgets.insert(budget);
    for (const int64_t budget : budgets) {
        SCOPED_TRACE(budget);
        EXPECT_FALSE(SaveWith(TemporaryFileWrites(budget)));
    }
    EXPECT_TRUE(SaveWith(TemporaryFileWrites(recordEnd)));
    EXPECT_EQ(ReadFileBytes(song), expected);
}

TEST_F(SaveFaultTest, AShortTagHeaderNamesTheTargetFile) {
    WriteFileBytes(song, original);
    FaultyContainer tag(Wide(song));
    tag.AddTag(NewFrame(added));
    tag.Wrap = TemporaryFileWrites(9);
    try {
        tag.Save();
        FAIL();
    } catch (const EID3LibSaveException& error) {
        EXPECT_EQ(error.Message(), "Can not write to temporary file " + TempFileOf(song).string() + "!");
    }

    // In place the file itself is the target.
    const Bytes small = Concat({V23Tag(1000, {RawFrame("XYZ1", 300)}), Audio(1500)});
    WriteFileBytes(song, small);
    FaultyContainer inPlace(Wide(song));
    inPlace.Wrap = [](std::unique_ptr<TStream> stream, bool) -> std::unique_ptr<TStream> {
        return std::make_unique<FaultStream>(std::move(stream), 9, kUnlimited);
    };
    try {
        inPlace.Save();
        FAIL();
    } catch (const EID3LibSaveException& error) {
        EXPECT_EQ(error.Message(), "Can not write to file " + song.string() + "!");
    }
}

TEST_F(SaveFaultTest, AFailingFlushOrAFailingReadOfTheAudioLeavesTheOriginal) {
    EXPECT_FALSE(SaveWith([](std::unique_ptr<TStream> stream, bool temporary) -> std::unique_ptr<TStream> {
        if (!temporary) return stream;
        auto failing = std::make_unique<FaultStream>(std::move(stream), kUnlimited, kUnlimited);
        failing->BeforeFlush = [] { throw EWriteError(); };
        return failing;
    }));
    // The audio read is 1,500 bytes.
    for (const int64_t readBudget : {0, 1, 1000, 1499}) {
        SCOPED_TRACE(readBudget);
        EXPECT_FALSE(SaveWith(
            [readBudget](std::unique_ptr<TStream> stream, bool temporary) -> std::unique_ptr<TStream> {
                if (temporary) return stream;
                return std::make_unique<FaultStream>(std::move(stream), kUnlimited, readBudget);
            }));
    }
}

// A save that failed once must not be tried again on what the object holds: after a failed full
// rewrite the old code's tag size described a tag never written, and a second save wrote the new
// tag over the audio. Whether the first failure was a rewrite or an in-place write cut short,
// the second save is refused with a clear message and the file keeps its bytes.
TEST_F(SaveFaultTest, AfterAFailedSaveTheObjectRefusesToSaveAgain) {
    const Bytes fits = Concat({V23Tag(1000, {RawFrame("XYZ1", 300)}), Audio(1500)});
    const struct {
        const char* name;
        Bytes file;
        bool temporary;
    } cases[] = {{"full rewrite", original, true}, {"in place", fits, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(song, c.file);
        FaultyContainer tag(Wide(song));
        tag.AddTag(NewFrame(added));
        const uint32_t tagSize = tag.TagSize;
        tag.Wrap = [&](std::unique_ptr<TStream> stream, bool temporary) -> std::unique_ptr<TStream> {
            if (temporary != c.temporary) return stream;
            return std::make_unique<FaultStream>(std::move(stream), 700, kUnlimited);
        };
        EXPECT_THROW(tag.Save(), EStreamError);
        EXPECT_EQ(tag.TagSize, tagSize) << "the object describes a tag that was never written";
        const Bytes afterFailure = ReadFileBytes(song);

        tag.Wrap = nullptr;
        try {
            tag.Save();
            ADD_FAILURE() << "saved again";
        } catch (const EID3LibSaveException& error) {
            EXPECT_EQ(error.Message(), "Can not save " + song.string() +
                                           ": an earlier save of it failed, so what was read may no longer "
                                           "match the file; read the file again.");
        }
        EXPECT_EQ(ReadFileBytes(song), afterFailure);
        if (c.temporary) {
            EXPECT_EQ(afterFailure, c.file);
        }

        // Read anew, the file saves.
        TID3v2Class fresh(Wide(song));
        fresh.AddTag(NewFrame(added));
        EXPECT_TRUE(fresh.Save());
    }
}

TEST_F(SaveFaultTest, AFullRewriteOnAFullDiskLeavesTheOriginal) {
    const Bytes large = Concat({V23Tag(6000, {RawFrame("XYZ1", 300)}), Audio(60000)});
    WriteFileBytes(song, large);
    TID3v2Class tag(Wide(song));
    tag.AddTag(NewFrame(added));
    {
        const FileSizeLimit limit(20000);
        EXPECT_THROW(tag.Save(), EWriteError);
    }
    EXPECT_EQ(ReadFileBytes(song), large);
    EXPECT_FALSE(fs::exists(TempFileOf(song)));
}

// Until the new file takes the old one's place, the old one is complete under its name and
// nobody else may open it; then one rename swaps them.
TEST_F(SaveFaultTest, DuringAFullRewriteTheOriginalStaysCompleteAndLocked) {
    WriteFileBytes(song, original);
    TID3v2Class rival(Wide(song));
    rival.AddTag(NewFrame(RawFrame("XYZ3", 40)));
    bool checked = false;
    EXPECT_TRUE(SaveWith([&](std::unique_ptr<TStream> stream, bool temporary) -> std::unique_ptr<TStream> {
        if (!temporary) return stream;
        auto watched = std::make_unique<FaultStream>(std::move(stream), kUnlimited, kUnlimited);
        watched->BeforeFlush = [&] {
            EXPECT_EQ(ReadFileBytes(song), original);
            EXPECT_THROW(TUnicodeFileStream(Wide(song), fmOpenRead | fmShareDenyWrite), EFOpenError);
            EXPECT_THROW(rival.Save(), EFOpenError);
            checked = true;
        };
        return watched;
    }));
    EXPECT_TRUE(checked);
    EXPECT_EQ(ReadFileBytes(song), expected);
}

}  // namespace
}  // namespace sleevit
