#pragma once
// The library tab's state and rules without its controls: the albums of the last scan as rows,
// the filter by state, each album's plan with its candidates, and the runs that fill albums and
// undo the last fill. The scan, the planning, the fill and the undo are the library core's; they
// run on a thread of this core's own, one at a time, and their results come back through the
// TaskPoster, so the rows only ever change on the window's thread.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "library/Album.h"
#include "library/FillPlan.h"
#include "settings/Settings.h"
#include "window/LastRun.h"
#include "window/PreviewPicture.h"
#include "window/RowsChange.h"
#include "window/TaskPoster.h"
#include "window/WorkQueue.h"

namespace sleevit {

enum class LibraryWork { Idle, Scanning, Planning, Applying, Undoing };

// Which albums the table shows.
struct StateFilter {
    // Every album but those that are ok, else only those in `Only`, else all.
    bool AllButOk = true;
    std::optional<AlbumState> Only;
};

struct AlbumRow {
    Album Scanned;
    // The album's cover as the Cover column shows it; empty when it has none or it cannot be read.
    PreviewPicture Cover;
    // Set once Find covers has planned the album.
    std::optional<AlbumPlan> Plan;
    // A run filled the album.
    bool Done = false;
};

// A candidate of the selected album as the strip shows it.
struct CandidateTile {
    PreviewPicture Picture;
    bool Read = false;
};

struct LibraryPlaces {
    // Candidates downloaded or taken out of files live in a folder below it while the window runs.
    std::filesystem::path TempFolder;
    // Where the runs' journals are kept.
    std::filesystem::path JournalFolder;
};

// What a fill or an undo did, for the message at its end.
struct LibraryRunEnd {
    bool Undo = false;
    std::size_t Written = 0;
    // Files the undo left as they are (changed since, or as they were).
    std::size_t Left = 0;
    std::size_t Failed = 0;
    // The failures' messages, each naming its file.
    std::vector<std::string> Errors;
};

class LibraryListener {
public:
    virtual ~LibraryListener() = default;
    virtual void AlbumRowsChanged(const RowsChange& change) = 0;
    // Buttons, the count and the progress bar.
    virtual void LibraryControlsChanged() = 0;
    // The selected album's candidates, or their pictures.
    virtual void CandidatesChanged() = 0;
    virtual void LibraryMessage(const std::string& text) = 0;
    virtual void LibraryRunEnded(const LibraryRunEnd& end) = 0;
};

class LibraryCore {
public:
    // `settings` is the window's record: LibraryFolder is kept there, and the fill takes its
    // addresses, proxy, journal limits and player-safe limits from it.
    LibraryCore(SettingsRecord& settings, LibraryPlaces places, LibraryListener& listener, TaskPoster& ui);
    // Stops the work under way and waits for it; an album being written is finished first.
    ~LibraryCore();
    LibraryCore(const LibraryCore&) = delete;
    LibraryCore& operator=(const LibraryCore&) = delete;

    const std::vector<AlbumRow>& Rows() const { return rows_; }
    std::size_t FileCount() const { return fileCount_; }
    LibraryWork Work() const { return work_; }
    // Files read by the scan, or albums planned or filled, so far, of how many.
    std::size_t ProgressDone() const { return progressDone_; }
    std::size_t ProgressTotal() const { return progressTotal_; }

    // --- the scan
    // Forgets the rows and scans the folder, remembered as LibraryFolder; albums are listed as
    // they are found. Nothing happens while other work runs or with an empty folder.
    void Scan(const std::filesystem::path& folder);
    // Asks the work under way to stop: the scan between folders, the planning between albums,
    // a fill between albums.
    void Stop();

    // --- the filter
    const StateFilter& Filter() const { return filter_; }
    void SetFilter(StateFilter filter) { filter_ = filter; }
    bool Shows(std::size_t row) const;

    // --- the plan
    // Plans the albums the filter shows that are not done, with the folder images and the
    // online sources; each row shows its plan as it is made.
    void FindCovers();
    // The user takes candidate `candidate` for the album of `row`: the album is then filled with it.
    void ChooseCandidate(std::size_t row, std::size_t candidate);
    // A picture file of the user's own (dropped on the strip) becomes the album's chosen candidate.
    void ChoosePicture(std::size_t row, const std::filesystem::path& picture);
    // The album whose candidates the strip shows; their pictures are read on a thread.
    void SelectAlbum(std::optional<std::size_t> row);
    std::optional<std::size_t> SelectedAlbum() const { return selected_; }
    const std::vector<CandidateTile>& Tiles() const { return tiles_; }

    // --- the runs
    // Fills the albums of `rows` that have a chosen candidate, or with no rows every album the plan
    // fills, one album after the other, keeping a journal. With `playerSafe` the pictures are
    // embedded player-safe within the settings' limits. Rows turn done one album at a time.
    void Apply(const std::vector<std::size_t>& rows, bool playerSafe);
    // The last run of this window that wrote files: a fill, or a run over the file list.
    const std::optional<LastRun>& UndoableRun() const { return lastRun_; }
    // A run over the file list kept `run`: it becomes the one Undo last run puts back.
    void TakeLastRun(LastRun run);
    // Puts back every file of the last run through its journal.
    void UndoLastRun();

    // What the buttons should be now.
    bool ScanEnabled() const { return work_ == LibraryWork::Idle; }
    bool FindEnabled() const { return work_ == LibraryWork::Idle && !rows_.empty(); }
    bool ApplyEnabled() const;
    bool UndoEnabled() const { return work_ == LibraryWork::Idle && lastRun_.has_value(); }
    bool StopEnabled() const { return work_ != LibraryWork::Idle && work_ != LibraryWork::Undoing; }

    // The files of the album of `row`, for the per-file list.
    std::vector<std::string> FilesOf(std::size_t row) const;

    // For tests: called on the fill's thread after each album is done, before the next begins.
    void SetAlbumProbe(std::function<void(std::size_t row)> probe) { albumProbe_ = std::move(probe); }

private:
    void Post(std::function<void()> task);
    void StartWork(LibraryWork work, std::size_t total, std::function<void(std::stop_token)> job);
    void EndWork();
    void AlbumFound(Album album);
    void Planned(std::size_t row, AlbumPlan plan);
    void ReadCover(std::size_t row);
    void RowChanged(std::size_t row);
    void RunEnded(const LibraryRunEnd& end, std::optional<LastRun> run);

    SettingsRecord& settings_;
    LibraryPlaces places_;
    LibraryListener& listener_;
    TaskPoster& ui_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    std::vector<AlbumRow> rows_;
    std::size_t fileCount_ = 0;
    // Counts scans; covers read for an earlier scan's rows are dropped.
    uint64_t scanGeneration_ = 0;
    StateFilter filter_;
    LibraryWork work_ = LibraryWork::Idle;
    std::size_t progressDone_ = 0;
    std::size_t progressTotal_ = 0;
    std::optional<std::size_t> selected_;
    std::vector<CandidateTile> tiles_;
    uint64_t tilesGeneration_ = 0;
    std::optional<LastRun> lastRun_;
    // Counts the plans made; each keeps its candidates in a folder of its own.
    std::size_t plans_ = 0;
    std::function<void(std::size_t)> albumProbe_;

    // Declared last, so that they stop before the state they report into goes.
    WorkQueue pictures_;
    std::jthread worker_;
};

}  // namespace sleevit
