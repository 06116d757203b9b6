// The journal of a run: what it keeps, undoing from it byte for byte, mending a save cut short in
// the middle of writing a tag, reading one cut short by a crash, and keeping the folder small.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <map>

#include "jobs/ProcessingJob.h"
#include "library/Journal.h"
#include "library/JournalFile.h"
#include "library/JournalFolder.h"
#include "library/LibraryFiles.h"
#include "library/Undo.h"
#include "platform/FileDescriptor.h"

namespace sleevit::test {
namespace {

namespace fs = std::filesystem;

// An ID3v1 record, so that the record behind the audio is kept and put back too.
Bytes WithRecord(Bytes file) {
    const Bytes record = Concat({Text("TAG"), Text("Title"), Zeros(120)});
    return Concat({file, record});
}

class JournalTest : public ::testing::Test {
protected:
    void SetUp() override {
        Track tagged;
        tagged.artist = "Artist";
        tagged.album = "Album";
        files = {dir / "tagged.mp3", dir / "record.mp3", dir / "untagged.mp3", dir / "covered.mp3"};
        WriteFileBytes(files[0], Mp3File(tagged));
        WriteFileBytes(files[1], WithRecord(Mp3File(tagged)));
        WriteFileBytes(files[2], Mp3File(Untagged()));
        Track covered = tagged;
        covered.frontCover = JpegPicture(300, 300, 1);
        WriteFileBytes(files[3], Mp3File(covered));
        WriteFileBytes(dir / "cover.jpg", JpegPicture(200, 200, 2));
        for (const fs::path& file : files) before[file] = ReadFileBytes(file);
    }

    // Embeds the picture into every file with a journal; returns the journal's path.
    fs::path Embed(const fs::path& picture, bool finish = true) {
        Journal journal(dir / "journals", "embed");
        JobRequest request;
        for (const fs::path& file : files) request.Files.push_back(file.string());
        request.PictureFile = picture.string();
        request.PictureType = 3;
        request.OnFailure = FailurePolicy::GoOnWithNext;
        request.Journal = &journal;
        Ttagimager imager;
        const JobSummary summary = RunProcessingJob(imager, request, {});
        EXPECT_EQ(summary.Failed, 0u);
        if (finish) journal.Finish();
        return journal.Path();
    }

    JobSummary Undo(const fs::path& journalPath, RunJournal* own = nullptr) {
        const JournalFile journal(journalPath);
        SaveRunRequest request;
        request.OnFailure = FailurePolicy::GoOnWithNext;
        request.Journal = own;
        return ApplyUndo(journal, PlanUndo(journal), request, {});
    }

    TempDir dir;
    std::vector<fs::path> files;
    std::map<fs::path, Bytes> before;
};

TEST_F(JournalTest, AnUndoGivesBackEveryFileByteForByteAndCanBeUndoneInTurn) {
    const fs::path journalPath = Embed(dir / "cover.jpg");
    std::map<fs::path, Bytes> embedded;
    for (const fs::path& file : files) {
        embedded[file] = ReadFileBytes(file);
        EXPECT_NE(embedded[file], before[file]) << file;
    }
    const JournalFile journal(journalPath);
    EXPECT_EQ(journal.Command(), "embed");
    EXPECT_TRUE(journal.Ended());
    ASSERT_EQ(journal.Entries().size(), files.size());
    for (const FileEntry& entry : journal.Entries()) EXPECT_TRUE(journal.SavedAs(entry.Index)) << entry.Path;

    fs::path undoJournal;
    {
        Journal own(dir / "journals", "undo");
        const JobSummary undone = Undo(journalPath, &own);
        EXPECT_EQ(undone.Processed, files.size());
        own.Finish();
        undoJournal = own.Path();
    }
    for (const fs::path& file : files) EXPECT_EQ(ReadFileBytes(file), before[file]) << file;
    // Undone again: the files as the embed left them.
    EXPECT_EQ(Undo(undoJournal).Processed, files.size());
    for (const fs::path& file : files) EXPECT_EQ(ReadFileBytes(file), embedded[file]) << file;
}

TEST_F(JournalTest, AFileChangedSinceTheRunIsLeftWithTheReason) {
    const fs::path journalPath = Embed(dir / "cover.jpg");
    // Another cover into one file, without a journal.
    {
        JobRequest request;
        request.Files = {files[0].string()};
        request.PictureFile = (dir / "cover.jpg").string();
        request.PictureType = 4;
        Ttagimager imager;
        RunProcessingJob(imager, request, {});
    }
    const Bytes changed = ReadFileBytes(files[0]);
    fs::remove(files[2]);
    const JournalFile journal(journalPath);
    const UndoPlan plan = PlanUndo(journal);
    ASSERT_EQ(plan.Files.size(), files.size());
    EXPECT_EQ(plan.Files[0].State, EntryState::Changed);
    EXPECT_FALSE(plan.Files[0].Write);
    EXPECT_EQ(plan.Files[2].State, EntryState::Missing);
    EXPECT_EQ(plan.Files[1].State, EntryState::New);
    EXPECT_EQ(Undo(journalPath).Processed, 2u);
    EXPECT_EQ(ReadFileBytes(files[0]), changed);
    EXPECT_EQ(ReadFileBytes(files[1]), before[files[1]]);
    EXPECT_EQ(ReadFileBytes(files[3]), before[files[3]]);
    // A second undo finds the files as before the run.
    const UndoPlan again = PlanUndo(JournalFile(journalPath));
    EXPECT_EQ(again.Files[1].State, EntryState::Old);
}

// A run cut short while it wrote a tag over the old one leaves a file that is neither: the
// journal of a run that never ended mends it, forwards or back.
TEST_F(JournalTest, ATornTagIsMendedFromTheJournalOfARunThatNeverEnded) {
    // The in-place save of file 3 (its cover replaced by one of the same size): the journal as it
    // stood on disk before the save, kept aside as a crash would have left it.
    const fs::path picture = dir / "same-size.jpg";
    Bytes replacement = JpegPicture(300, 300, 1);
    replacement[replacement.size() - 3] ^= 0xFF;  // same size, other bytes
    WriteFileBytes(picture, replacement);
    files = {dir / "covered.mp3"};
    const fs::path journalPath = Embed(picture, true);
    const Bytes newFile = ReadFileBytes(files[0]);
    ASSERT_EQ(newFile.size(), before[files[0]].size()) << "the save must have been in place";
    const JournalFile finished(journalPath);
    // The journal without what followed the save: no record of the saved file, no end.
    const auto& entry = finished.Entries().at(0);
    ASSERT_TRUE(entry.InPlace);
    {
        const Bytes all = ReadFileBytes(journalPath);
        // Cut right behind the file's entry: the records after it are the saved file and the end.
        Bytes cut = all;
        const size_t savedRecord = kRecordOverhead + 4 + 5 * 8;
        const size_t endRecord = kRecordOverhead;
        cut.resize(all.size() - savedRecord - endRecord);
        WriteFileBytes(journalPath, cut);
    }
    const JournalFile crashed(journalPath);
    ASSERT_FALSE(crashed.Ended());
    ASSERT_EQ(crashed.Entries().size(), 1u);
    ASSERT_FALSE(crashed.SavedAs(0));

    // Torn: the first half of the tag new, the rest old.
    Bytes torn = before[files[0]];
    std::copy_n(newFile.begin(), entry.OldHeadSize / 2, torn.begin());
    WriteFileBytes(files[0], torn);
    EXPECT_EQ(StateOf(crashed, entry), EntryState::Torn);

    for (const bool toOld : {true, false}) {
        WriteFileBytes(files[0], torn);
        const UndoPlan plan = PlanRecovery(crashed, toOld);
        ASSERT_EQ(plan.Files.size(), 1u);
        SaveRunRequest request;
        EXPECT_EQ(ApplyUndo(crashed, plan, request, {}).Processed, 1u);
        EXPECT_EQ(ReadFileBytes(files[0]), toOld ? before[files[0]] : newFile);
    }

    // The next run over the file mends it before it reads it, and ends the old journal.
    WriteFileBytes(files[0], torn);
    const auto mended = MendTornFiles(dir / "journals", {files[0].string()}, nullptr);
    ASSERT_EQ(mended.size(), 1u);
    EXPECT_FALSE(mended[0].Failed) << mended[0].Message;
    EXPECT_EQ(ReadFileBytes(files[0]), newFile);
    EXPECT_TRUE(JournalFile(journalPath).Ended());
}

TEST_F(JournalTest, AJournalCutShortAnywhereReadsUpToTheCut) {
    const fs::path journalPath = Embed(dir / "cover.jpg");
    const Bytes whole = ReadFileBytes(journalPath);
    size_t lastEntries = 0;
    for (size_t length = 0; length <= whole.size(); length += 97) {
        WriteFileBytes(dir / "cut.journal", Bytes(whole.begin(), whole.begin() + static_cast<long>(length)));
        if (length < kJournalMark.size()) {
            EXPECT_THROW(JournalFile(dir / "cut.journal"), EReadError);
            continue;
        }
        const JournalFile cut(dir / "cut.journal");
        EXPECT_GE(cut.Entries().size(), lastEntries);
        lastEntries = cut.Entries().size();
        // Every entry read has its kept bytes.
        for (const FileEntry& entry : cut.Entries())
            EXPECT_EQ(cut.Bytes(entry.OldHead).size(), static_cast<size_t>(entry.OldHeadSize));
    }
    EXPECT_EQ(lastEntries, files.size());
}

TEST_F(JournalTest, APictureEmbeddedIntoManyFilesIsKeptOnce) {
    const Bytes picture = JpegPicture(800, 800, 5);
    WriteFileBytes(dir / "big.jpg", picture);
    files.clear();
    for (int i = 0; i < 20; ++i) {
        files.push_back(dir / ("in-place" + std::to_string(i) + ".mp3"));
        Track covered;
        covered.frontCover = picture;
        WriteFileBytes(files.back(), Mp3File(covered));
    }
    // In place: the new tags, each holding the picture, are kept.
    const fs::path journalPath = Embed(dir / "big.jpg");
    EXPECT_LT(fs::file_size(journalPath), 3 * picture.size());
}

// A journal as the folder sees it: Sleevit's mark, then `size` bytes.
void MakeJournal(const fs::path& path, size_t size, int ageDays) {
    WriteFileBytes(path, Concat({Text(std::string(kJournalMark)), Zeros(size)}));
    const time_t when = std::time(nullptr) - static_cast<time_t>(ageDays) * 86400;
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST_F(JournalTest, OldJournalsAndTheOldestBeyondTheLimitAreRemovedNeverOthers) {
    const fs::path folder = dir / "journals";
    fs::create_directories(folder);
    // Named by the time they were started, oldest first; 400 KiB each.
    const std::vector<std::string> names{"20200101-000000.1-1.journal", "20200102-000000.1-1.journal",
                                         "20200103-000000.1-1.journal", "20200104-000000.1-1.journal",
                                         "20200105-000000.1-1.journal"};
    MakeJournal(folder / names[0], 400 << 10, 40);
    MakeJournal(folder / names[1], 400 << 10, 40);  // held by a running program
    for (size_t i = 2; i < names.size(); ++i) MakeJournal(folder / names[i], 400 << 10, 1);
    const FileDescriptor held(::open((folder / names[1]).c_str(), O_RDONLY));
    ASSERT_EQ(::flock(held.Get(), LOCK_EX), 0);
    // What is not a journal of ours stays, whatever its name or age.
    WriteFileBytes(folder / "notes.journal", Text("not a journal"));
    fs::create_symlink(folder / names[4], folder / "link.journal");

    PruneJournals(folder, {30, 0});
    EXPECT_FALSE(fs::exists(folder / names[0]));
    EXPECT_TRUE(fs::exists(folder / names[1]));
    EXPECT_EQ(ListJournals(folder).size(), 4u);

    // Beyond a megabyte the oldest go until the rest fit, the one in use excepted.
    PruneJournals(folder, {0, 1});
    std::vector<std::string> left;
    for (const auto& journal : ListJournals(folder)) left.push_back(journal.Path.filename().string());
    EXPECT_EQ(left, (std::vector<std::string>{names[1], names[4]}));
    EXPECT_TRUE(fs::exists(folder / "notes.journal"));
    EXPECT_TRUE(fs::is_symlink(folder / "link.journal"));

    // A journal folder that is a link leads elsewhere: nothing there is pruned, however old.
    fs::create_directory_symlink(folder, dir / "linked");
    PruneJournals(dir / "linked", {1, 0});
    EXPECT_TRUE(fs::exists(folder / names[4]));
    EXPECT_TRUE(ListJournals(dir / "linked").empty());
}

}  // namespace
}  // namespace sleevit::test
