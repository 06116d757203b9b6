#include <gtest/gtest.h>

#include <stop_token>

#include "embed/JpegCodec.h"
#include "embed/TestPicture.h"
#include "id3v2/APICTag.h"
#include "id3v2/ID3v2Class.h"
#include "jobs/ProcessingJob.h"
#include "platform/Exceptions.h"

namespace sleevit {
namespace {

using namespace test;
namespace fs = std::filesystem;

// An ID3v2.3 tag holding a title and a front cover, then noise for audio.
Bytes Mp3WithFrontCover() {
    const Bytes title = Concat({Text("TIT2"), Bytes{0, 0, 0, 5, 0, 0, 0}, Text("Song")});
    const Bytes cover =
        Concat({Text("APIC"), Bytes{0, 0, 0, 16, 0, 0, 0}, Text("image/png"), Bytes{0, 3, 0}, Text("old")});
    const auto tagSize = static_cast<uint8_t>(title.size() + cover.size() + 50);
    return Concat({Text("ID3"), Bytes{3, 0, 0, 0, 0, 0, tagSize}, title, cover, Zeros(50), NoiseBytes(4000)});
}

struct Picture {
    uint8_t Type;
    Bytes Data;
};

std::vector<Picture> PicturesIn(const fs::path& file) {
    const TID3v2Class tag(file.u16string());
    std::vector<Picture> pictures;
    for (int i = 0; i < tag.Count(); ++i)
        if (const auto* picture = dynamic_cast<const TAPICTag*>(tag.GetTag(i)))
            pictures.push_back({picture->PictureType, picture->Picture.Bytes()});
    return pictures;
}

class ProcessingJob : public testing::Test {
protected:
    void SetUp() override {
        WriteFileBytes(picture, TestJpeg());
        for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) WriteFileBytes(dir / name, Mp3WithFrontCover());
    }

    JobRequest Request(std::vector<std::string> names) const {
        JobRequest request;
        for (const auto& name : names) request.Files.push_back((dir / name).string());
        request.PictureFile = picture.string();
        request.PictureType = 3;
        return request;
    }

    // Runs the job and keeps every outcome the callback saw.
    JobSummary Run(const JobRequest& request, std::stop_token stop = {}) {
        return RunProcessingJob(
            imager, request,
            [&](const FileOutcome& outcome) {
                seen.push_back({outcome.Index, outcome.File, outcome.Error});
                if (afterEachFile) afterEachFile(outcome.Index);
            },
            stop);
    }

    struct Seen {
        size_t Index;
        std::string File;
        std::optional<std::string> Error;
    };
    TempDir dir;
    const fs::path picture = dir / "cover.jpg";
    Ttagimager imager;
    std::vector<Seen> seen;
    std::function<void(size_t)> afterEachFile;
};

TEST_F(ProcessingJob, EveryFileReceivesThePictureInListOrder) {
    // A file listed twice ends with one picture of the type: the second pass replaces the first.
    const JobSummary summary = Run(Request({"a.mp3", "b.mp3", "a.mp3"}));
    EXPECT_EQ(summary.Processed, 3u);
    EXPECT_EQ(summary.Failed + summary.NotReached, 0u);
    ASSERT_EQ(seen.size(), 3u);
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].Index, i);
        EXPECT_FALSE(seen[i].Error) << *seen[i].Error;
    }
    EXPECT_EQ(seen[2].File, (dir / "a.mp3").string());
    for (const char* name : {"a.mp3", "b.mp3"}) {
        const auto pictures = PicturesIn(dir / name);
        ASSERT_EQ(pictures.size(), 1u) << name;
        EXPECT_EQ(pictures[0].Type, 3);
        EXPECT_EQ(pictures[0].Data, TestJpeg());
    }
}

TEST_F(ProcessingJob, RemovingTakesEveryPictureAndNeedsNoPicture) {
    JobRequest request = Request({"a.mp3", "b.mp3"});
    request.Action = JobAction::RemoveAllPictures;
    request.PictureFile.clear();
    EXPECT_EQ(Run(request).Processed, 2u);
    EXPECT_TRUE(PicturesIn(dir / "a.mp3").empty());
    EXPECT_TRUE(PicturesIn(dir / "b.mp3").empty());
}

TEST_F(ProcessingJob, TheCallerDecidesWhetherAFailureEndsTheRun) {
    const Bytes untouched = ReadFileBytes(dir / "c.mp3");
    for (const FailurePolicy policy : {FailurePolicy::StopRun, FailurePolicy::GoOnWithNext}) {
        seen.clear();
        WriteFileBytes(dir / "c.mp3", untouched);
        JobRequest request = Request({"a.mp3", "missing.mp3", "c.mp3"});
        request.OnFailure = policy;
        const JobSummary summary = Run(request);

        const bool stops = policy == FailurePolicy::StopRun;
        ASSERT_EQ(seen.size(), stops ? 2u : 3u);
        ASSERT_TRUE(seen[1].Error);
        EXPECT_NE(seen[1].Error->find((dir / "missing.mp3").string()), std::string::npos) << *seen[1].Error;
        EXPECT_EQ(summary.Failed, 1u);
        EXPECT_EQ(summary.Processed, stops ? 1u : 2u);
        EXPECT_EQ(summary.NotReached, stops ? 1u : 0u);
        EXPECT_EQ(PicturesIn(dir / "c.mp3").size(), 1u);
        EXPECT_EQ(ReadFileBytes(dir / "c.mp3") == untouched, stops);
    }
}

TEST_F(ProcessingJob, AnUnusablePictureIsOneErrorBeforeAnyFile) {
    WriteFileBytes(dir / "notes.jpg", Text("no picture, only text that is long enough"));
    const Bytes before = ReadFileBytes(dir / "a.mp3");
    for (const char* name : {"notes.jpg", "gone.jpg"}) {
        JobRequest request = Request({"a.mp3", "b.mp3"});
        request.PictureFile = (dir / name).string();
        try {
            Run(request);
            ADD_FAILURE() << name << " was accepted";
        } catch (const Exception& error) {
            EXPECT_NE(error.Message().find(request.PictureFile), std::string::npos) << error.Message();
        }
        EXPECT_TRUE(seen.empty()) << name;
        EXPECT_EQ(ReadFileBytes(dir / "a.mp3"), before) << name;
    }
}

TEST_F(ProcessingJob, AStopRequestEndsTheRunBetweenFiles) {
    std::stop_source stop;
    afterEachFile = [&](size_t index) {
        if (index == 0) stop.request_stop();
    };
    const Bytes before = ReadFileBytes(dir / "b.mp3");
    const JobSummary summary = Run(Request({"a.mp3", "b.mp3", "c.mp3"}), stop.get_token());
    EXPECT_TRUE(summary.StopRequested);
    EXPECT_EQ(summary.Processed, 1u);
    EXPECT_EQ(summary.NotReached, 2u);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(PicturesIn(dir / "a.mp3").at(0).Data, TestJpeg());
    EXPECT_EQ(ReadFileBytes(dir / "b.mp3"), before);
}

TEST_F(ProcessingJob, ScalingPreparesThePictureOnceBeforeTheRun) {
    TBitmap32 large(64, 48);
    SaveJpegFile(large, 80, dir / "large.jpg");
    TempDir scaledFolder;
    JobRequest request = Request({"a.mp3", "b.mp3"});
    request.PictureFile = (dir / "large.jpg").string();
    request.Scaling = PictureScaling{32, -1, 60, scaledFolder.Path()};
    EXPECT_EQ(Run(request).Processed, 2u);

    const Bytes embedded = PicturesIn(dir / "b.mp3").at(0).Data;
    EXPECT_EQ(PicturesIn(dir / "a.mp3").at(0).Data, embedded);
    WriteFileBytes(dir / "embedded.jpg", embedded);
    const JpegReader reader(dir / "embedded.jpg");
    EXPECT_EQ(reader.Width(), 32);
    EXPECT_EQ(reader.Height(), 24);

    // Only JPEG files are scaled; anything else is refused before the run.
    request.PictureFile = (dir / "a.mp3").string();
    EXPECT_THROW(Run(request), Exception);
}

}  // namespace
}  // namespace sleevit
