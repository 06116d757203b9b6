// Planning and carrying out a fill against stand-ins of the online services: which cover each
// album gets and why, what is asked of the services, what is written, and the journal that
// undoes it.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "library/ApplyFill.h"
#include "library/FillPlan.h"
#include "library/FillStandIn.h"
#include "library/Journal.h"
#include "library/JournalFile.h"
#include "library/LibraryFiles.h"
#include "library/Scan.h"
#include "library/Undo.h"
#include "readers/AlbumTags.h"
#include "search/FakeClock.h"

namespace sleevit::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Every file under the folder and its bytes.
std::map<fs::path, Bytes> Snapshot(const fs::path& root) {
    // Keyed by full path, so comparing two snapshots also finds files that were added or removed.
    std::map<fs::path, Bytes> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) files[entry.path()] = ReadFileBytes(entry.path());
    return files;
}

// Reads the file from disk. It returns an empty result without a front cover, and the last one if
// there are several.
Bytes FrontCoverOf(const fs::path& file) {
    Bytes cover;
    ReadAlbumTags(file.string(), [&](const TagPicture& picture) {
        if (picture.Type == kFrontCoverType) cover = picture.Data();
    });
    return cover;
}

class Fill : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp leaves it at once, and gtest then does not run the test body.
        if (!standIn.Ready()) GTEST_SKIP() << "the recorded answers in ../shared/corpus/online are missing";
        MakeCollection(dir / "music");
        for (const char* key : {"MusicBrainz", "CoverArtArchive", "Deezer"})
            config.Addresses[key] = standIn.BaseUrl();
        config.Pacings["musicbrainz"] = &pacing;
        config.Clock = &clock;
        fs::create_directories(dir / "candidates");
        options.CandidateFolder = dir / "candidates";
    }

    // Scans the disk again at each call, so a scan made after a fill sees the written files.
    ScanResult Scan() { return ScanFolders({dir / "music"}); }

    // A plan names its album by index into the scan, so `plan` must have been made from this very
    // `scan`. The result refers into `plan` and must not outlive it.
    const AlbumPlan& PlanOf(const FillPlan& plan, const ScanResult& scan, const std::string& title) {
        for (const AlbumPlan& albumPlan : plan.Albums)
            if (scan.Albums[albumPlan.Album].Title == title) return albumPlan;
        throw std::runtime_error("no album " + title);
    }

    FillStandIn standIn;
    TempDir dir;
    FakeClock clock;
    // Takes the clock, so it must stay declared after it.
    RequestPacing pacing{1s, {1s, 2s, 4s}, clock};
    CoverSearchConfig config;
    PlanOptions options;
};

TEST_F(Fill, EachAlbumGetsItsCoverFromTheSurestSource) {
    const ScanResult scan = Scan();
    OnlineCovers online(config, std::nullopt, dir / "candidates");
    const FillPlan plan = PlanFill(scan, options, &online);
    ASSERT_EQ(plan.Albums.size(), 5u);

    const AlbumPlan& tusk = PlanOf(plan, scan, "Tusk");
    ASSERT_EQ(tusk.Action, PlanAction::Fill) << tusk.Why;
    EXPECT_EQ(tusk.Candidates[*tusk.Chosen].Source, CandidateSource::CoverArtArchive);
    EXPECT_TRUE(tusk.Candidates[*tusk.Chosen].Exact);
    // The text is checked too because it is the reason given for the choice.
    EXPECT_EQ(tusk.Why, "exact release");

    const AlbumPlan& rumours = PlanOf(plan, scan, "Rumours");
    ASSERT_EQ(rumours.Action, PlanAction::Fill) << rumours.Why;
    EXPECT_TRUE(rumours.Candidates[*rumours.Chosen].Agreed);
    // The first ten characters are exactly "agreed by "; the sources named after that are left
    // open.
    EXPECT_EQ(rumours.Why.substr(0, 10), "agreed by ");
    // Three archive releases of that name and Deezer's album, all the same picture.
    EXPECT_EQ(rumours.Candidates.size(), 4u);

    const AlbumPlan& mirage = PlanOf(plan, scan, "Mirage");
    EXPECT_EQ(mirage.Action, PlanAction::Unsure);
    // An unsure album still has a proposal, only it is not to be written without consent.
    ASSERT_TRUE(mirage.Chosen);
    EXPECT_FALSE(mirage.Candidates.empty());

    const AlbumPlan& folder = PlanOf(plan, scan, "Say You Will");
    ASSERT_EQ(folder.Action, PlanAction::Fill);
    EXPECT_EQ(folder.Candidates[*folder.Chosen].Source, CandidateSource::Folder);
    EXPECT_EQ(folder.Why, "folder image");

    EXPECT_EQ(PlanOf(plan, scan, "Tango in the Night").Action, PlanAction::Skip);

    // A sure folder image and an exact release need no search; each answer is asked for once.
    EXPECT_EQ(standIn.Server().Requests("/ws/2/release").size(), 2u);  // Rumours, Mirage
    EXPECT_EQ(online.Counts().MusicBrainz, 2u);
    // Rumours and Mirage again: Deezer is asked for the same two albums as MusicBrainz.
    EXPECT_EQ(standIn.Server().Requests("/search/album").size(), 2u);
    // MusicBrainz was asked one request a second.
    for (const auto wait : clock.Waits()) EXPECT_LE(wait, 1s);
}

// Goes the whole way: fill and record, check the files, run again with nothing to do, then undo
// from the journal and compare with the first snapshot.
TEST_F(Fill, TheFilledFilesCarryTheChosenCoverAndAJournalUndoesThemByteForByte) {
    const auto before = Snapshot(dir / "music");
    const ScanResult scan = Scan();
    OnlineCovers online(config, std::nullopt, dir / "candidates");
    const FillPlan plan = PlanFill(scan, options, &online);
    fs::path journalPath;
    {
        // Lives only in this block, so the journal is closed before it is read from disk below.
        Journal journal(dir / "journals", "library fill");
        SaveRunRequest request;
        request.OnFailure = FailurePolicy::GoOnWithNext;
        request.Journal = &journal;
        std::vector<size_t> albumsDone;
        const FillOutcome outcome =
            ApplyFill(scan, plan, request, std::nullopt, {},
                      [&](const AlbumFilled& filled) { albumsDone.push_back(filled.Album); });
        EXPECT_EQ(outcome.Written, 7u);  // Tusk 2, Rumours 3, Say You Will 2
        EXPECT_EQ(outcome.Failed, 0u);
        // Tusk, Rumours and Say You Will; the unsure and the skipped album are not announced.
        EXPECT_EQ(albumsDone.size(), 3u);
        // Marks the run as ended, which the reader checks with Ended() further down.
        journal.Finish();
        journalPath = journal.Path();
    }
    const fs::path band = dir / "music" / "Fleetwood Mac";
    EXPECT_EQ(FrontCoverOf(band / "Tusk" / "02.mp3"), standIn.ArchiveCover());
    EXPECT_EQ(FrontCoverOf(band / "Say You Will" / "01.mp3"),
              ReadFileBytes(band / "Say You Will" / "cover.jpg"));
    // Only the presence is checked, since the archive's and Deezer's copy of the picture are both
    // possible choices.
    EXPECT_FALSE(FrontCoverOf(band / "Rumours" / "03.mp3").empty());
    // The unsure album is left untouched.
    EXPECT_EQ(ReadFileBytes(band / "Mirage" / "01.mp3"), before.at(band / "Mirage" / "01.mp3"));

    // A second run finds every filled album ok and writes nothing.
    const ScanResult again = Scan();
    for (const Album& album : again.Albums) {
        // Mirage was unsure and never filled, so it is the one album still without a cover.
        if (album.Title != "Mirage") {
            EXPECT_EQ(album.State, AlbumState::Ok) << album.Title;
        }
    }
    const FillPlan secondPlan = PlanFill(again, options, &online);
    const FillOutcome second = ApplyFill(again, secondPlan, {}, std::nullopt);
    // Filled albums are skipped and Mirage is unsure as before, so nothing is left to write.
    EXPECT_EQ(second.Written, 0u);

    const JournalFile journal(journalPath);
    EXPECT_TRUE(journal.Ended());
    // One entry for each written file: 2 + 3 + 2.
    EXPECT_EQ(journal.Entries().size(), 7u);
    const UndoPlan undo = PlanUndo(journal);
    SaveRunRequest request;
    request.OnFailure = FailurePolicy::GoOnWithNext;
    const JobSummary undone = ApplyUndo(journal, undo, request, {});
    EXPECT_EQ(undone.Processed, 7u);
    EXPECT_EQ(undone.Failed, 0u);
    const auto after = Snapshot(dir / "music");
    // Compares names and bytes of the whole folder. With EXPECT_TRUE a mismatch does not print the
    // content of all files.
    EXPECT_TRUE(after == before) << "undo must give back every file byte for byte";
}

// The stop is asked for when the first album is reported done. That album must be complete, and
// the albums after it must not have been begun.
TEST_F(Fill, AStopEndsTheRunBetweenAlbums) {
    const auto before = Snapshot(dir / "music");
    const ScanResult scan = Scan();
    OnlineCovers online(config, std::nullopt, dir / "candidates");
    const FillPlan plan = PlanFill(scan, options, &online);
    std::stop_source stop;
    const FillOutcome outcome = ApplyFill(
        scan, plan, {}, std::nullopt, {}, [&](const AlbumFilled&) { stop.request_stop(); }, stop.get_token());
    EXPECT_TRUE(outcome.Stopped);
    size_t done = 0, touched = 0;
    for (const AlbumFilled& filled : outcome.Albums) {
        done += filled.Done;
        // An album is whole or untouched.
        const Album& album = scan.Albums[filled.Album];
        size_t changed = 0;
        // Adds 1 for each file that differs from its old bytes, so 0 means an untouched album and
        // the number of its files a whole one.
        for (const TrackFile& file : album.Files) changed += ReadFileBytes(file.Path) != before.at(file.Path);
        EXPECT_TRUE(changed == 0 || changed == album.Files.size()) << album.Title;
        touched += changed > 0;
    }
    // Exactly one album is done and exactly one has changed files, so no other was written without
    // being reported.
    EXPECT_EQ(done, 1u);
    EXPECT_EQ(touched, 1u);
}

TEST_F(Fill, ABarcodeNamesItsReleaseToo) {
    // A folder apart from the fixture's collection, so the scan finds this one album and the
    // request counts belong to it alone.
    TempDir other;
    Track track;
    track.artist = "Fleetwood Mac";
    track.album = "Rumours";
    track.barcode = kRumoursBarcode;
    WriteMp3(other / "Rumours" / "01.mp3", track);
    const ScanResult scan = ScanFolders({other.Path()});
    OnlineCovers online(config, std::nullopt, dir / "candidates");
    const FillPlan plan = PlanFill(scan, options, &online);
    ASSERT_EQ(plan.Albums.size(), 1u);
    const AlbumPlan& album = plan.Albums[0];
    ASSERT_EQ(album.Action, PlanAction::Fill) << album.Why;
    // A barcode counts as exact, like a release id, and so needs no second service to agree.
    EXPECT_TRUE(album.Candidates[*album.Chosen].Exact);
    // Found by the barcode alone, without a search by name.
    const auto searches = standIn.Server().Requests("/ws/2/release");
    // Exactly one search: a further one by title would show up here.
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_NE(searches[0].target.find("barcode"), std::string::npos);
}

TEST_F(Fill, UnsureAlbumsAreFilledOnlyWhenAccepted) {
    const ScanResult scan = Scan();
    OnlineCovers online(config, std::nullopt, dir / "candidates");
    // Must be set before PlanFill, as the decision is made while planning and not when the files
    // are written.
    options.AcceptUnsure = true;
    const FillPlan plan = PlanFill(scan, options, &online);
    EXPECT_EQ(PlanOf(plan, scan, "Mirage").Action, PlanAction::Fill);
    // The user picks another candidate: the album is filled with it.
    AlbumPlan chosen = PlanOf(plan, scan, "Rumours");
    // Works on a copy, so the plan itself keeps its choice. With four candidates this picks index
    // 3.
    ChooseCandidate(chosen, chosen.Candidates.size() - 1);
    EXPECT_EQ(chosen.Chosen, chosen.Candidates.size() - 1);
    EXPECT_EQ(chosen.Action, PlanAction::Fill);
}

// With the player-safe profile, the embedded copy of a folder image that fails it is a baseline
// JPEG within the limits, in a frame every player reads; the folder image stays as it is, and the
// album is then ok by the player-safe check too.
TEST(FillPlayerSafe, OnlyTheEmbeddedCopyIsPrepared) {
    TempDir dir;
    // Fails the profile in two ways: it is progressive, and at 1200 pixels it is wider than the
    // 1000 expected below.
    const Bytes folderImage = ProgressiveJpeg(1200, 1200, 4);
    Track track;
    track.artist = "Artist";
    track.album = "Album";
    WriteMp3(dir / "Album/01.mp3", track);
    WriteMp3(dir / "Album/02.mp3", track);
    WriteFileBytes(dir / "Album/cover.jpg", folderImage);
    ScanOptions scanOptions;
    scanOptions.Folders = {dir.Path()};
    // Makes the scan judge embedded covers by the profile as well, so Ok in the second scan means
    // more than having a cover.
    scanOptions.PlayerSafeCheck = PlayerSafeFileCheck({});
    const ScanResult scan = ScanCollection(scanOptions);
    ASSERT_EQ(scan.Albums.size(), 1u);
    ASSERT_EQ(scan.Albums[0].State, AlbumState::FolderOnly);
    PlanOptions options;
    // With the folder as the only source no online search is needed, so PlanFill can be given a
    // null pointer.
    options.Sources = {CandidateSource::Folder};
    const FillPlan plan = PlanFill(scan, options, nullptr);
    ASSERT_EQ(plan.Albums.at(0).Action, PlanAction::Fill) << plan.Albums[0].Why;

    // The limits are handed over here and not to the plan: the picture is prepared when it is
    // embedded.
    const FillOutcome outcome = ApplyFill(scan, plan, {}, PlayerSafeLimits{});
    EXPECT_EQ(outcome.Written, 2u);
    // The image in the folder keeps its bytes; only the copy put into the tags is converted.
    EXPECT_EQ(ReadFileBytes(dir / "Album/cover.jpg"), folderImage);
    const PictureFacts embedded = InspectPicture(FrontCoverOf(dir / "Album/01.mp3"));
    EXPECT_TRUE(IsPlayerSafe(embedded, PlayerSafeLimits{}));
    EXPECT_EQ(embedded.Width, 1000);

    const ScanResult again = ScanCollection(scanOptions);
    // Scanned with the same options, so the embedded cover has passed the player-safe check. Had
    // it failed, the album would be filled again on each run.
    EXPECT_EQ(again.Albums.at(0).State, AlbumState::Ok);
    EXPECT_EQ(ApplyFill(again, PlanFill(again, options, nullptr), {}, PlayerSafeLimits{}).Written, 0u);
}

}  // namespace
}  // namespace sleevit::test
