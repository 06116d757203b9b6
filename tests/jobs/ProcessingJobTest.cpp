/*
 * Runs the picture job on real MP3 files in a temporary folder and checks both what it reports and
 * what the files hold afterwards. The fixture writes three equal files and a JPEG, a request is
 * built over file names, and Run passes it to RunProcessingJob while its callback stores the
 * outcomes. Tests then compare the summary, the stored outcomes and the tags read back from disk.
 * Where the order of work or a failure in the middle of it matters, a probe is hung into the
 * request that logs the steps and can throw at a chosen one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <stop_token>

#include "embed/TestPicture.h"
#include "id3v2/ID3v2Class.h"
#include "id3v2/frames/APICTag.h"
#include "imaging/JpegCodec.h"
#include "imaging/PlayerSafePicture.h"
#include "imaging/TestPictures.h"
#include "jobs/ProcessingJob.h"
#include "platform/Exceptions.h"

namespace sleevit {
namespace {

using namespace test;
namespace fs = std::filesystem;

// An ID3v2.3 tag holding a title and a front cover, then noise for audio.
Bytes Mp3WithFrontCover() {
    // The frame's size 5 is the encoding byte and the four letters of "Song"; with the ten bytes
    // of frame header the title takes 15 bytes.
    const Bytes title = Concat({Text("TIT2"), Bytes{0, 0, 0, 5, 0, 0, 0}, Text("Song")});
    // Size 16 is encoding 1, "image/png" 9, its end 1, picture type 3 in 1, the end of an empty
    // description 1 and "old" 3. The whole frame is 26 bytes. Changing the picture text means
    // changing that 16 too.
    const Bytes cover =
        Concat({Text("APIC"), Bytes{0, 0, 0, 16, 0, 0, 0}, Text("image/png"), Bytes{0, 3, 0}, Text("old")});
    // 15 + 26 + 50 bytes of padding give 91. ID3v2 tag sizes hold seven bits a byte, so this
    // one-byte size holds only while the sum stays below 128.
    const auto tagSize = static_cast<uint8_t>(title.size() + cover.size() + 50);
    // The size counts what follows the ten header bytes, padding included: the file is 10 + 91 +
    // 4000 = 4101 bytes long.
    return Concat({Text("ID3"), Bytes{3, 0, 0, 0, 0, 0, tagSize}, title, cover, Zeros(50), NoiseBytes(4000)});
}

// Holds its own copy of the picture bytes, so it stays valid after the tag it was read from is
// gone.
struct Picture {
    uint8_t Type;
    Bytes Data;
};

// Reads the tag from disk again, so the tests judge what was saved and not what the job held in
// memory. Frames that are no pictures fail the cast and are passed over; the rest keep their order
// in the tag.
std::vector<Picture> PicturesIn(const fs::path& file) {
    const TID3v2Class tag(file.u16string());
    std::vector<Picture> pictures;
    for (int i = 0; i < tag.Count(); ++i)
        if (const auto* picture = dynamic_cast<const TAPICTag*>(tag.GetTag(i)))
            pictures.push_back({picture->PictureType, picture->Picture.Bytes()});
    return pictures;
}

// Gives each test a new folder, so files changed by one test never reach the next. Tests that run
// the job several times in a loop put back the files they compare.
class ProcessingJob : public testing::Test {
protected:
    void SetUp() override {
        WriteFileBytes(picture, TestJpeg());
        // The three files are equal byte for byte and each has a cover of type 3, the type Request
        // asks for, so an added picture takes the place of an existing one.
        for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) WriteFileBytes(dir / name, Mp3WithFrontCover());
    }

    // Keeps the order of the names, so an outcome's Index is the position in this list. The names
    // are not checked: a missing file can be asked for on purpose.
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
                // Stored before the hook below runs, so the outcome is kept whatever the hook
                // does.
                seen.push_back(
                    {outcome.Index, outcome.File, outcome.Error, outcome.Skipped, outcome.Warning});
                // Runs inside the job's callback, while the job is still under way; this is how a
                // test can ask for a stop after a given file.
                if (afterEachFile) afterEachFile(outcome.Index);
            },
            stop);
    }

    struct Seen {
        size_t Index;
        std::string File;
        std::optional<std::string> Error;
        std::optional<std::string> Skipped;
        std::optional<std::string> Warning;
    };
    TempDir dir;
    // Initialised from `dir`, so it must stay declared after it.
    const fs::path picture = dir / "cover.jpg";
    Ttagimager imager;
    // Run appends here and never clears it; a test that runs the job again and reads this list
    // clears it first.
    std::vector<Seen> seen;
    // Empty unless a test sets it, which is why Run checks it before the call.
    std::function<void(size_t)> afterEachFile;
};

TEST_F(ProcessingJob, EveryFileReceivesThePictureInListOrder) {
    // A file listed twice ends with one picture of the type: the second pass replaces the first.
    const JobSummary summary = Run(Request({"a.mp3", "b.mp3", "a.mp3"}));
    // The repeated a.mp3 counts as a file of its own: three entries in the list, three processed.
    EXPECT_EQ(summary.Processed, 3u);
    EXPECT_EQ(summary.Failed + summary.NotReached, 0u);
    ASSERT_EQ(seen.size(), 3u);
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].Index, i);
        // The message after << is evaluated only when the check fails, thus only when there is an
        // error to dereference.
        EXPECT_FALSE(seen[i].Error) << *seen[i].Error;
    }
    EXPECT_EQ(seen[2].File, (dir / "a.mp3").string());
    for (const char* name : {"a.mp3", "b.mp3"}) {
        const auto pictures = PicturesIn(dir / name);
        // One picture and not two: the "old" cover of the same type has gone.
        ASSERT_EQ(pictures.size(), 1u) << name;
        EXPECT_EQ(pictures[0].Type, 3);
        EXPECT_EQ(pictures[0].Data, TestJpeg());
    }
}

TEST_F(ProcessingJob, RemovingTakesEveryPictureAndNeedsNoPicture) {
    JobRequest request = Request({"a.mp3", "b.mp3"});
    request.Action = JobAction::RemoveAllPictures;
    // An empty path would be no usable picture, so the run passes only if removal does not try to
    // read one.
    request.PictureFile.clear();
    EXPECT_EQ(Run(request).Processed, 2u);
    EXPECT_TRUE(PicturesIn(dir / "a.mp3").empty());
    EXPECT_TRUE(PicturesIn(dir / "b.mp3").empty());
}

// The same list with a missing file in the middle is run under both policies. StopRun gives 1
// processed, 1 failed and 1 not reached; GoOnWithNext gives 2, 1 and 0. Both add up to the three
// files asked for.
TEST_F(ProcessingJob, TheCallerDecidesWhetherAFailureEndsTheRun) {
    const Bytes untouched = ReadFileBytes(dir / "c.mp3");
    for (const FailurePolicy policy : {FailurePolicy::StopRun, FailurePolicy::GoOnWithNext}) {
        seen.clear();
        // Puts the old bytes back, so that the comparison at the end of the round speaks of this
        // round alone.
        WriteFileBytes(dir / "c.mp3", untouched);
        JobRequest request = Request({"a.mp3", "missing.mp3", "c.mp3"});
        request.OnFailure = policy;
        const JobSummary summary = Run(request);

        const bool stops = policy == FailurePolicy::StopRun;
        // A file that was not reached gets no callback, so a stopped run reports two outcomes for
        // three files.
        ASSERT_EQ(seen.size(), stops ? 2u : 3u);
        ASSERT_TRUE(seen[1].Error);
        EXPECT_NE(seen[1].Error->find((dir / "missing.mp3").string()), std::string::npos) << *seen[1].Error;
        EXPECT_EQ(summary.Failed, 1u);
        EXPECT_EQ(summary.Processed, stops ? 1u : 2u);
        EXPECT_EQ(summary.NotReached, stops ? 1u : 0u);
        // True under both policies, as the file holds either its old cover or the new one; the
        // byte comparison below tells which.
        EXPECT_EQ(PicturesIn(dir / "c.mp3").size(), 1u);
        EXPECT_EQ(ReadFileBytes(dir / "c.mp3") == untouched, stops);
    }
}

// A bad picture would fail all files alike, so it is raised once as an exception and not counted
// as a failure per file. One case is a file that holds no picture, the other a file that does not
// exist.
TEST_F(ProcessingJob, AnUnusablePictureIsOneErrorBeforeAnyFile) {
    WriteFileBytes(dir / "notes.jpg", Text("no picture, only text that is long enough"));
    const Bytes before = ReadFileBytes(dir / "a.mp3");
    for (const char* name : {"notes.jpg", "gone.jpg"}) {
        JobRequest request = Request({"a.mp3", "b.mp3"});
        request.PictureFile = (dir / name).string();
        try {
            Run(request);
            // Reached only when Run returns without throwing.
            ADD_FAILURE() << name << " was accepted";
        } catch (const Exception& error) {
            EXPECT_NE(error.Message().find(request.PictureFile), std::string::npos) << error.Message();
        }
        // Neither round may report a file, so the list is still empty in the second round without
        // being cleared.
        EXPECT_TRUE(seen.empty()) << name;
        EXPECT_EQ(ReadFileBytes(dir / "a.mp3"), before) << name;
    }
}

TEST_F(ProcessingJob, AStopRequestEndsTheRunBetweenFiles) {
    std::stop_source stop;
    // Asks for the stop from within the report of the first file, before the job goes on to b.mp3.
    afterEachFile = [&](size_t index) {
        if (index == 0) stop.request_stop();
    };
    const Bytes before = ReadFileBytes(dir / "b.mp3");
    // Chunks of one file, as the window runs: each file is reported before the next is begun.
    JobRequest request = Request({"a.mp3", "b.mp3", "c.mp3"});
    // With larger chunks several files are written before the first is reported, so b.mp3 could be
    // under way already when the stop is asked for.
    request.Chunks.MaxFiles = 1;
    const JobSummary summary = Run(request, stop.get_token());
    EXPECT_TRUE(summary.StopRequested);
    EXPECT_EQ(summary.Processed, 1u);
    // The files never begun are b.mp3 and c.mp3; they count as not reached, not as failed.
    EXPECT_EQ(summary.NotReached, 2u);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(PicturesIn(dir / "a.mp3").at(0).Data, TestJpeg());
    EXPECT_EQ(ReadFileBytes(dir / "b.mp3"), before);
}

// Records every step the run takes, and makes one step fail for one file. Flushes call it from
// several threads at once.
class Steps : public JobProbe {
public:
    void Before(JobStep step, size_t index) override {
        {
            // Held only while the step is added, so the throw below happens with the mutex free.
            const std::lock_guard lock(mutex);
            taken.push_back({step, index});
        }
        // Read without the lock, so `failing` must be set before the run and left alone during it.
        // The step has been logged by now: a step that fails is counted as taken too.
        if (failing && failing->first == step && failing->second == index)
            throw EWriteError("injected failure", std::make_error_code(std::errc::io_error));
    }
    // Reads the list without the lock, so call it only after Run has returned.
    size_t Count(JobStep step, size_t index) const {
        return static_cast<size_t>(std::count(taken.begin(), taken.end(), std::pair{step, index}));
    }
    // In the order the calls got the lock. Steps of files flushed at the same time may change
    // places from run to run.
    std::vector<std::pair<JobStep, size_t>> taken;
    std::optional<std::pair<JobStep, size_t>> failing;
    std::mutex mutex;
};

TEST_F(ProcessingJob, TwoFilesWhoseTemporaryNamesWouldCollideAreBothRewritten) {
    // The temporary name is the file's name with a suffix, cut to the longest name the folder
    // allows: these two differ only in what is cut off, and both are rewritten in one chunk.
    const std::string stem(251, 'x');
    // The names have 251 + 2 = 253 characters, and ".$$$" would make 257. Where a name may have
    // 255, the last two are cut off, "_1" and "_2", and both files come to the same 251 letters
    // and suffix.
    const Bytes original = Mp3WithFrontCover();
    for (const char* end : {"_1", "_2"}) WriteFileBytes(dir / (stem + end), original);
    Steps steps;
    JobRequest request = Request({stem + "_1", stem + "_2"});
    request.Probe = &steps;
    const JobSummary summary = Run(request);
    EXPECT_EQ(summary.Processed, 2u);
    // A Replace step is taken only for a file rewritten through a temporary one; a save in place
    // would never meet the name clash.
    ASSERT_EQ(steps.Count(JobStep::Replace, 0) + steps.Count(JobStep::Replace, 1), 2u)
        << "not both rewritten";
    EXPECT_EQ(steps.taken.back(), std::pair(JobStep::Report, size_t{1}));
    // Both written before either was flushed: one chunk, both temporary files alive at once.
    EXPECT_LT(std::find(steps.taken.begin(), steps.taken.end(), std::pair(JobStep::Write, size_t{1})),
              std::find(steps.taken.begin(), steps.taken.end(), std::pair(JobStep::Flush, size_t{0})));
    for (const char* end : {"_1", "_2"}) {
        const auto pictures = PicturesIn(dir / (stem + end));
        ASSERT_EQ(pictures.size(), 1u) << end;
        EXPECT_EQ(pictures[0].Data, TestJpeg()) << end;
    }
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        names.insert(entry.path().filename().string());
    // The exact content of the folder: the fixture's four files and the two long names, with no
    // temporary file left behind.
    EXPECT_EQ(names,
              (std::set<std::string>{"a.mp3", "b.mp3", "c.mp3", "cover.jpg", stem + "_1", stem + "_2"}));
}

// The list names a.mp3 at 0 and 3 and through a link at 1. Only the entry at 0 may write; the
// other two must still be reported as processed without an error.
TEST_F(ProcessingJob, AFileListedAgainUnderAnyNameIsDoneOnce) {
    fs::create_symlink(dir / "a.mp3", dir / "link.mp3");
    // With 64 the repeats fall into the same chunk as the first entry, with 1 into later ones;
    // they must be recognised in both cases.
    for (const size_t chunk : {size_t{64}, size_t{1}}) {
        SCOPED_TRACE("chunks of " + std::to_string(chunk));
        WriteFileBytes(dir / "a.mp3", Mp3WithFrontCover());
        seen.clear();
        Steps steps;
        JobRequest request = Request({"a.mp3", "link.mp3", "b.mp3", "a.mp3"});
        request.Chunks.MaxFiles = chunk;
        request.Probe = &steps;
        const JobSummary summary = Run(request);
        // Four entries are processed although only a.mp3 and b.mp3 are different files.
        EXPECT_EQ(summary.Processed, 4u);
        ASSERT_EQ(seen.size(), 4u);
        for (const Seen& outcome : seen) EXPECT_FALSE(outcome.Error) << *outcome.Error;
        EXPECT_EQ(steps.Count(JobStep::Write, 0), 1u);
        for (const size_t again : {1, 3}) EXPECT_EQ(steps.Count(JobStep::Write, again), 0u) << again;
        // Renaming a new file onto the link's own name would have put a regular file in its place.
        EXPECT_TRUE(fs::is_symlink(dir / "link.mp3"));
        EXPECT_EQ(PicturesIn(dir / "a.mp3").size(), 1u);
    }
}

// Makes one step fail for one index and checks that the right files are reported failed, that the
// others are done, and that no file is left half written.
TEST_F(ProcessingJob, AFailedFlushOrFolderFlushFailsItsFilesAndLeavesEachOldOrNew) {
    struct Case {
        const char* what;
        JobAction action;
        JobStep step;
        // The index the probe must see together with `step`.
        size_t index;
        // The files reported failed; each must still hold its old bytes when `keepsOld`.
        std::set<size_t> failed;
        bool keepsOld;
    };
    // What a failed file holds depends on where the failure falls. Before the rename the old file
    // is still in place, so a failed Flush of a rewrite or a failed Replace keeps it. The folder
    // is flushed after the renames, when the new files already carry the names, and an in-place
    // save has by then written into the file itself.
    const Case cases[] = {
        {"a full rewrite whose flush fails", JobAction::AddPicture, JobStep::Flush, 1, {1}, true},
        {"a rewrite's folder flush fails: every file renamed in it",
         JobAction::AddPicture,
         JobStep::FlushFolder,
         0,
         {0, 1, 2},
         false},
        {"an in-place save whose flush fails", JobAction::RemoveAllPictures, JobStep::Flush, 2, {2}, false},
        {"the last check before a rename raises", JobAction::AddPicture, JobStep::Replace, 0, {0}, true},
    };
    const Bytes original = Mp3WithFrontCover();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The last case may have changed the files, and the comparison with `original` needs a
        // fresh start.
        for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) WriteFileBytes(dir / name, original);
        seen.clear();
        Steps steps;
        steps.failing = std::pair(c.step, c.index);
        JobRequest request = Request({"a.mp3", "b.mp3", "c.mp3"});
        request.Action = c.action;
        // Without it the files after the failed one might not be reached, and three outcomes are
        // expected.
        request.OnFailure = FailurePolicy::GoOnWithNext;
        request.Probe = &steps;
        const JobSummary summary = Run(request);
        EXPECT_EQ(summary.Failed, c.failed.size());
        ASSERT_EQ(seen.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            const fs::path file = request.Files[i];
            const auto pictures = PicturesIn(file);
            // The old file has one picture too, so when adding the bytes must be compared as well;
            // when removing, having no picture is enough.
            const bool isNew = c.action == JobAction::AddPicture
                                   ? pictures.size() == 1 && pictures[0].Data == TestJpeg()
                                   : pictures.empty();
            if (c.failed.count(i)) {
                ASSERT_TRUE(seen[i].Error) << i;
                // The system's text for io_error on Linux, so the cause must have passed from the
                // thrown error code into the file's message.
                EXPECT_NE(seen[i].Error->find("Input/output error"), std::string::npos) << *seen[i].Error;
                // Either wholly new or wholly old; a mixture of the two is a torn file.
                EXPECT_TRUE(isNew || ReadFileBytes(file) == original) << i << " is torn";
                if (c.keepsOld) {
                    EXPECT_EQ(ReadFileBytes(file), original) << i;
                }
            } else {
                EXPECT_FALSE(seen[i].Error) << *seen[i].Error;
                EXPECT_TRUE(isNew) << i;
            }
        }
        // In the first case b.mp3 is the file whose flush fails, so its temporary file must go on
        // failure as well.
        EXPECT_FALSE(fs::exists(dir / "b.mp3.$$$"));
    }
}

// Two files come to about 9.4 KB and fit under the limit; a third would make about 14 KB, so the
// chunk must be closed before it.
TEST_F(ProcessingJob, TemporaryFilesOfAChunkStayWithinItsByteLimit) {
    // Each rewrite's temporary file is about 4.7 KB; a limit of 10 KB lets two live at once.
    Steps steps;
    JobRequest request = Request({"a.mp3", "b.mp3", "c.mp3"});
    request.Chunks.MaxTemporaryBytes = 10'000;
    request.Probe = &steps;
    const JobSummary summary = Run(request);
    EXPECT_EQ(summary.Processed, 3u);
    // The lower bound shows that temporary files were counted at all; a count stuck at zero would
    // pass the upper one.
    EXPECT_GT(summary.MostTemporaryBytes, 4'000u);
    EXPECT_LE(summary.MostTemporaryBytes, 10'000u);
    // The third file was begun only after the first two were renamed.
    EXPECT_LT(std::find(steps.taken.begin(), steps.taken.end(), std::pair(JobStep::Replace, size_t{1})),
              std::find(steps.taken.begin(), steps.taken.end(), std::pair(JobStep::Write, size_t{2})));
}

TEST_F(ProcessingJob, ScalingPreparesThePictureOnceBeforeTheRun) {
    TBitmap32 large(64, 48);
    SaveJpegFile(large, 80, dir / "large.jpg");
    // A folder of its own for the scaled picture, apart from the music files and the original.
    TempDir scaledFolder;
    JobRequest request = Request({"a.mp3", "b.mp3"});
    request.PictureFile = (dir / "large.jpg").string();
    request.Scaling = PictureScaling{32, -1, 60, scaledFolder.Path()};
    EXPECT_EQ(Run(request).Processed, 2u);

    const Bytes embedded = PicturesIn(dir / "b.mp3").at(0).Data;
    // Both files hold the very same bytes, as they must when one prepared picture serves the whole
    // run.
    EXPECT_EQ(PicturesIn(dir / "a.mp3").at(0).Data, embedded);
    // The reader is given a path, so the embedded bytes are put into a file first.
    WriteFileBytes(dir / "embedded.jpg", embedded);
    const JpegReader reader(dir / "embedded.jpg");
    EXPECT_EQ(reader.Width(), 32);
    // The width goes from 64 to 32, so 48 becomes 48 * 32 / 64 = 24 and the shape is kept.
    EXPECT_EQ(reader.Height(), 24);

    // Only JPEG files are scaled; anything else is refused before the run.
    request.PictureFile = (dir / "a.mp3").string();
    // The scaling is still set in the request, and an MP3 file now stands where the picture should
    // be.
    EXPECT_THROW(Run(request), Exception);
}

TEST_F(ProcessingJob, FilesTheReplaceRuleKeepsAreSkippedUnwrittenAndReported) {
    // d.mp3 has a title but no picture.
    const Bytes title = Concat({Text("TIT2"), Bytes{0, 0, 0, 5, 0, 0, 0}, Text("Song")});
    // The tag size 65 is the title's 15 bytes and 50 of padding.
    WriteFileBytes(dir / "d.mp3",
                   Concat({Text("ID3"), Bytes{3, 0, 0, 0, 0, 0, 65}, title, Zeros(50), NoiseBytes(4000)}));
    const Bytes a = ReadFileBytes(dir / "a.mp3");
    JobRequest request = Request({"a.mp3", "d.mp3", "a.mp3"});
    request.Replace = ReplaceRule::IfMissing;

    const JobSummary summary = Run(request);

    // a.mp3 is listed twice and skipped twice, d.mp3 is written: 2 + 1 covers the three entries,
    // and a skip is no failure.
    EXPECT_EQ(summary.Skipped, 2u);
    EXPECT_EQ(summary.Processed, 1u);
    EXPECT_EQ(summary.Failed, 0u);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].Skipped, "it has a picture of type 3 already");
    EXPECT_FALSE(seen[1].Skipped);
    EXPECT_EQ(seen[2].Skipped, seen[0].Skipped);
    // A skipped file is not even saved again with the same content; its bytes are the old ones.
    EXPECT_EQ(ReadFileBytes(dir / "a.mp3"), a);
    ASSERT_EQ(PicturesIn(dir / "d.mp3").size(), 1u);
    EXPECT_EQ(PicturesIn(dir / "d.mp3")[0].Data, TestJpeg());
}

TEST_F(ProcessingJob, APlayerSafeRunEmbedsAPngAsABaselineJpegAndWarnsOfATagPlayersSkip) {
    // The file keeps the name cover.jpg but now holds a PNG with transparency.
    WriteFileBytes(picture, EncodeStyledPng(Pattern(1200, 900), PngStyle::HalfTransparent));
    // e.mp3 holds 3.2 MB of private data besides its cover: its tag stays over 3 MiB.
    const Bytes body = Concat({Text("big"), Bytes{0}, Zeros(3'200'000)});
    Bytes big = Text("PRIV");
    // An ID3v2.3 frame size is a plain big-endian number: 3 + 1 + 3,200,000 = 3,200,004 gives the
    // bytes 00 30 D4 04.
    for (int shift : {24, 16, 8, 0}) big.push_back(static_cast<uint8_t>(body.size() >> shift));
    big = Concat({big, Bytes{0, 0}, body});
    const auto tagSize = static_cast<uint32_t>(big.size() + 50);
    Bytes header = {'I', 'D', '3', 3, 0, 0};
    // The tag size, unlike the frame size, has seven bits a byte. 3,200,014 for the frame and 50
    // of padding make 3,200,064, written as 1, 67, 40, 64. That is above 3 MiB, which is
    // 3,145,728.
    for (int shift : {21, 14, 7, 0}) header.push_back(static_cast<uint8_t>((tagSize >> shift) & 0x7F));
    WriteFileBytes(dir / "e.mp3", Concat({header, big, Zeros(50), NoiseBytes(4000)}));
    JobRequest request = Request({"a.mp3", "e.mp3"});
    request.PlayerSafe = PlayerSafeLimits{};

    const JobSummary summary = Run(request);

    EXPECT_EQ(summary.Processed, 2u);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[0].Warning);
    // A warning goes with success: e.mp3 is among the two processed files and has its picture.
    ASSERT_TRUE(seen[1].Warning);
    EXPECT_NE(seen[1].Warning->find("more than 3 MiB"), std::string::npos) << *seen[1].Warning;
    for (const char* name : {"a.mp3", "e.mp3"}) {
        const auto pictures = PicturesIn(dir / name);
        ASSERT_EQ(pictures.size(), 1u);
        const PictureFacts facts = InspectPicture(pictures[0].Data);
        EXPECT_TRUE(IsPlayerSafe(facts, {}));
        EXPECT_EQ(facts.Width, 1000);
        // 1200 by 900 is brought down to a width of 1000, and 900 * 1000 / 1200 = 750.
        EXPECT_EQ(facts.Height, 750);
    }
}

}  // namespace
}  // namespace sleevit
