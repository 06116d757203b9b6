/*
 * Scans a collection, plans covers for its albums, fills them and undoes a run, each as a job on
 * one worker thread, with thumbnails read through a separate queue. Jobs work on copies of the
 * rows they need and hand results back through Post, whose tasks change the rows on the window's
 * thread. A scan makes the rows, FindCovers gives them plans, and Apply writes the chosen
 * candidates and keeps the journal UndoLastRun reads. A job starts only from Idle, and its last
 * posted task brings Idle back. Generation counters drop pictures meant for rows or tiles since
 * replaced.
 */
#include "window/LibraryCore.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "imaging/PictureInfo.h"
#include "library/ApplyFill.h"
#include "library/JournalFile.h"
#include "library/OnlineCovers.h"
#include "library/Scan.h"
#include "library/Undo.h"
#include "window/FileCovers.h"

namespace sleevit {
namespace fs = std::filesystem;

namespace {

// The first files' messages shown when many fail; the rest are counted.
constexpr std::size_t kErrorsShown = 10;

// The cover the Cover column shows: the one most files carry, else the picture beside them.
PreviewPicture CoverThumbnail(const Album& album) {
    if (album.Covers.empty()) return {};
    const AlbumCover& cover = album.Covers.front();
    // A failure with an embedded cover ends as an empty picture inside ReadCoverCell; what reading
    // or decoding a picture file raises is left to ReadCover to catch.
    if (cover.Origin == CoverOrigin::Embedded) return ReadCoverCell(cover.Path.string()).Picture;
    return DecodeForBox(ReadPictureFile(cover.Path), cover.Path.string(), kThumbnailPixels);
}

// Counts each failure but keeps the text of the first ones: 12 failures with Errors empty at the
// start give Failed 12 and 10 messages. Messages already in Errors take up the same room.
void KeepError(LibraryRunEnd& end, const FileOutcome& file) {
    if (!file.Error) return;
    ++end.Failed;
    if (end.Errors.size() < kErrorsShown) end.Errors.push_back(*file.Error);
}

}  // namespace

LibraryCore::LibraryCore(SettingsRecord& settings, LibraryPlaces places, LibraryListener& listener,
                         TaskPoster& ui)
    : settings_(settings), places_(std::move(places)), listener_(listener), ui_(ui) {}

LibraryCore::~LibraryCore() {
    pictures_.Clear();
    // Only asks. The wait comes after this body, when the destructor of worker_ joins the thread
    // while the other members still exist.
    worker_.request_stop();
}

void LibraryCore::Post(std::function<void()> task) {
    // A task may still be queued when the core is gone; alive_ has then expired and the task does
    // nothing. This relies on the core being destroyed on the thread that runs the tasks, since
    // lock() keeps the flag alive and not the core.
    ui_.Post([alive = std::weak_ptr<bool>(alive_), task = std::move(task)] {
        if (alive.lock()) task();
    });
}

// Callers check for Idle first: with a job still running, the join below would hold the window's
// thread until that job ended.
void LibraryCore::StartWork(LibraryWork work, std::size_t total, std::function<void(std::stop_token)> job) {
    // The thread of the last work has posted its end and is leaving.
    if (worker_.joinable()) worker_.join();
    work_ = work;
    progressDone_ = 0;
    progressTotal_ = total;
    listener_.LibraryControlsChanged();
    // The jthread passes its own stop token to the job, so request_stop on worker_ reaches it.
    worker_ = std::jthread(std::move(job));
}

// Called from a job's last posted task, so work_ changes on the window's thread and new work is
// refused until the results before it have been handed over.
void LibraryCore::EndWork() {
    work_ = LibraryWork::Idle;
    listener_.LibraryControlsChanged();
}

void LibraryCore::Stop() {
    // work_ stays as it is until the job notices the request and posts its end.
    if (StopEnabled()) worker_.request_stop();
}

bool LibraryCore::Shows(std::size_t row) const {
    const AlbumState state = rows_[row].Scanned.State;
    // AllButOk goes before Only: with both set and Only being Ok, an ok album is still hidden. The
    // row must exist, as it is not checked here.
    if (filter_.AllButOk) return state != AlbumState::Ok;
    return !filter_.Only || state == *filter_.Only;
}

void LibraryCore::RowChanged(std::size_t row) {
    listener_.AlbumRowsChanged({RowsChange::Kind::Changed, row, 1});
}

// --- the scan

void LibraryCore::Scan(const fs::path& folder) {
    if (!ScanEnabled() || folder.empty()) return;
    settings_.LibraryFolder = folder.string();
    pictures_.Clear();
    // Covers still being read belong to the old rows; with the new number their results are
    // dropped when they arrive.
    ++scanGeneration_;
    rows_.clear();
    fileCount_ = 0;
    // Empties the strip as well, whose tiles belonged to a row just removed.
    SelectAlbum(std::nullopt);
    listener_.AlbumRowsChanged({});
    ScanOptions options;
    options.Folders = {folder};
    // Read from the settings here, on the window's thread; the job gets a copy of the options.
    options.PlayerSafeCheck = PlayerSafeFileCheck(PlayerSafeSettings(settings_));
    StartWork(LibraryWork::Scanning, 0, [this, options](std::stop_token stop) {
        ScanCallbacks callbacks;
        callbacks.AlbumFound = [this](const Album& album) {
            // The task runs after the callback has returned, so it carries its own copy of the
            // album.
            Post([this, album]() mutable { AlbumFound(std::move(album)); });
        };
        callbacks.FilesRead = [this](std::size_t read, std::size_t total) {
            Post([this, read, total] {
                progressDone_ = read;
                progressTotal_ = total;
                listener_.LibraryControlsChanged();
            });
        };
        ScanResult result = ScanCollection(options, callbacks, stop);
        Post([this, unread = std::move(result.Unread)] {
            // Comes before the message, so that the listener finds the work Idle when it is told.
            EndWork();
            if (unread.empty()) return;
            std::string text;
            // With 12 unread entries the message has ten lines and then "...".
            for (std::size_t i = 0; i < std::min(unread.size(), kErrorsShown); ++i)
                text += (i ? "\n" : "") + unread[i].Error;
            if (unread.size() > kErrorsShown) text += "\n...";
            listener_.LibraryMessage(text);
        });
    });
}

void LibraryCore::AlbumFound(Album album) {
    // Rows are appended by a scan and removed only by the next one, which needs Idle. A row's
    // index can therefore stand for its album throughout a plan or a fill.
    const std::size_t row = rows_.size();
    // Counted before the move below takes the album's files away.
    fileCount_ += album.Files.size();
    rows_.push_back({std::move(album), {}, {}, false});
    listener_.AlbumRowsChanged({RowsChange::Kind::Inserted, row, 1});
    listener_.LibraryControlsChanged();
    ReadCover(row);
}

void LibraryCore::ReadCover(std::size_t row) {
    if (rows_[row].Scanned.Covers.empty()) return;
    pictures_.Add([this, row, generation = scanGeneration_, album = rows_[row].Scanned](std::stop_token) {
        PreviewPicture cover;
        try {
            cover = CoverThumbnail(album);
        } catch (const std::exception&) {
            // A cover that cannot be read shows the empty mark; the state says the rest.
            return;
        }
        Post([this, row, generation, cover = std::move(cover)]() mutable {
            // After a new scan the same index may mean another album or no row at all. A cover
            // begun in scan 1 arrives with generation 1, finds 2 and is dropped.
            if (generation != scanGeneration_) return;
            rows_[row].Cover = std::move(cover);
            RowChanged(row);
        });
    });
}

// --- the plan

void LibraryCore::FindCovers() {
    if (!FindEnabled()) return;
    ScanResult shown;
    // Leads from an album's place in `shown` back to its row: when rows 0, 2 and 5 are taken, plan
    // album 1 belongs to row 2.
    std::vector<std::size_t> rowOf;
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        if (!Shows(row) || rows_[row].Done) continue;
        shown.Albums.push_back(rows_[row].Scanned);
        rowOf.push_back(row);
    }
    if (shown.Albums.empty()) return;
    // Rows left out of this plan may still point to pictures of an earlier one, so that folder is
    // not used again.
    const fs::path folder = places_.TempFolder / ("library-plan-" + std::to_string(++plans_));
    std::optional<ProxySettings> proxy;
    // Both calls can raise, ProxyOf for a port that is no number. They come before StartWork, so a
    // failure leaves the work Idle and the old plans in place.
    try {
        fs::create_directories(folder);
        proxy = ProxyOf(settings_);
    } catch (const std::exception& error) {
        listener_.LibraryMessage(error.what());
        return;
    }
    PlanOptions options;
    options.CandidateFolder = folder;
    CoverSearchConfig config = CoverSearchSettings(settings_, folder);
    StartWork(LibraryWork::Planning, shown.Albums.size(),
              [this, shown = std::move(shown), rowOf = std::move(rowOf), options, config = std::move(config),
               proxy, folder](std::stop_token stop) {
                  OnlineCovers online(config, proxy, folder);
                  PlanFill(
                      shown, options, &online,
                      [&](const AlbumPlan& plan) {
                          Post([this, row = rowOf[plan.Album], plan] { Planned(row, plan); });
                      },
                      stop);
                  Post([this] { EndWork(); });
              });
}

void LibraryCore::Planned(std::size_t row, AlbumPlan plan) {
    // PlanFill numbered the album within the list it was given; in the rows it carries the row's
    // index.
    plan.Album = row;
    rows_[row].Plan = std::move(plan);
    ++progressDone_;
    RowChanged(row);
    listener_.LibraryControlsChanged();
    // Selecting the row again rebuilds the strip from the new plan's candidates.
    if (selected_ == row) SelectAlbum(row);
}

void LibraryCore::ChooseCandidate(std::size_t row, std::size_t candidate) {
    if (row >= rows_.size() || !rows_[row].Plan || candidate >= rows_[row].Plan->Candidates.size()) return;
    // The qualified name reaches the library's function; the plain one would find this method.
    sleevit::ChooseCandidate(*rows_[row].Plan, candidate);
    RowChanged(row);
    listener_.CandidatesChanged();
    listener_.LibraryControlsChanged();
}

void LibraryCore::ChoosePicture(std::size_t row, const fs::path& picture) {
    if (row >= rows_.size()) return;
    Candidate candidate;
    candidate.Source = CandidateSource::Folder;
    // The user's file serves as both the source and the picture to show, so nothing is copied to
    // the candidate folder.
    candidate.Path = candidate.Picture = picture;
    try {
        const std::vector<uint8_t> bytes = ReadPictureFile(picture);
        candidate.Info = ReadPictureInfo(bytes);
        candidate.Bytes = static_cast<int64_t>(bytes.size());
    } catch (const std::exception& error) {
        listener_.LibraryMessage(error.what());
        return;
    }
    if (!candidate.Info) {
        listener_.LibraryMessage(picture.string() + ": no JPEG or PNG picture");
        return;
    }
    AlbumRow& album = rows_[row];
    // An album Find covers has not planned gets a plan without candidates, so that the picture has
    // a list to join.
    if (!album.Plan) album.Plan = AlbumPlan{row, PlanAction::Skip, std::nullopt, {}, {}};
    album.Plan->Candidates.push_back(std::move(candidate));
    ChooseCandidate(row, album.Plan->Candidates.size() - 1);
    // Selects the album and sizes the tiles anew, now with one for the added picture.
    SelectAlbum(row);
}

void LibraryCore::SelectAlbum(std::optional<std::size_t> row) {
    // Raised even when the same row is selected again, as its tiles are rebuilt and pictures under
    // way were meant for the old ones.
    ++tilesGeneration_;
    selected_ = row;
    tiles_.clear();
    if (row && rows_[*row].Plan) {
        const std::vector<Candidate>& candidates = rows_[*row].Plan->Candidates;
        // All tiles exist at once, with Read false, and each picture fills its place by index in
        // whatever order it arrives.
        tiles_.resize(candidates.size());
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            pictures_.Add([this, i, generation = tilesGeneration_,
                           picture = candidates[i].Picture](std::stop_token) {
                PreviewPicture decoded;
                try {
                    if (!picture.empty())
                        decoded =
                            DecodeForBox(ReadPictureFile(picture), picture.string(), kThumbnailPixels * 2);
                } catch (const std::exception&) {
                    // Shown without its picture.
                }
                Post([this, i, generation, decoded = std::move(decoded)]() mutable {
                    if (generation != tilesGeneration_) return;
                    // Read turns true after a failure too, which tells a tile without a picture
                    // from one still waiting.
                    tiles_[i] = {std::move(decoded), true};
                    listener_.CandidatesChanged();
                });
            });
        }
    }
    listener_.CandidatesChanged();
}

// --- the runs

bool LibraryCore::ApplyEnabled() const {
    if (work_ != LibraryWork::Idle) return false;
    return std::any_of(rows_.begin(), rows_.end(), [](const AlbumRow& row) {
        return !row.Done && row.Plan && row.Plan->Action == PlanAction::Fill;
    });
}

void LibraryCore::Apply(const std::vector<std::size_t>& rows, bool playerSafe) {
    if (work_ != LibraryWork::Idle) return;
    ScanResult scan;
    FillPlan plan;
    std::vector<std::size_t> rowOf;
    std::size_t files = 0;
    // Takes over a row with a chosen candidate that is not done. An album whose action is not Fill
    // gets in only with `unsureToo`, which is set for rows the user named.
    const auto add = [&](std::size_t row, bool unsureToo) {
        const AlbumRow& album = rows_[row];
        if (album.Done || !album.Plan || !album.Plan->Chosen) return;
        if (album.Plan->Action != PlanAction::Fill && !unsureToo) return;
        // A copy, so the changed action and number below do not reach the row's own plan.
        AlbumPlan albumPlan = *album.Plan;
        // A selected album is filled with its chosen candidate, sure or not: the user looked at it.
        albumPlan.Action = PlanAction::Fill;
        // Taken before the push, this is the place the album is about to get: rows 4 and 7 become
        // albums 0 and 1, and rowOf leads back.
        albumPlan.Album = scan.Albums.size();
        scan.Albums.push_back(album.Scanned);
        plan.Albums.push_back(std::move(albumPlan));
        rowOf.push_back(row);
        files += album.Scanned.Files.size();
    };
    if (rows.empty())
        for (std::size_t row = 0; row < rows_.size(); ++row) add(row, false);
    else
        for (std::size_t row : rows)
            if (row < rows_.size()) add(row, true);
    if (plan.Albums.empty()) return;
    // Limits and retention are worked out before the job starts, as the settings record belongs to
    // the window.
    const std::optional<PlayerSafeLimits> limits =
        playerSafe ? std::optional(PlayerSafeSettings(settings_)) : std::nullopt;
    const JournalRetention retention = RetentionOf(settings_);
    StartWork(LibraryWork::Applying, plan.Albums.size(),
              [this, scan = std::move(scan), plan = std::move(plan), rowOf = std::move(rowOf), limits,
               retention, folder = places_.JournalFolder](std::stop_token stop) {
                  LibraryRunEnd end;
                  std::optional<LastRun> run;
                  try {
                      Journal journal(folder, "library fill");
                      std::vector<std::string> paths;
                      for (const Album& album : scan.Albums)
                          for (const TrackFile& file : album.Files) paths.push_back(file.Path.string());
                      // This assignment replaces the list, so it has to come before KeepError adds
                      // to it. These messages do not count in Failed.
                      end.Errors = BeginRunJournal(folder, journal, retention, paths);
                      SaveRunRequest request;
                      request.OnFailure = FailurePolicy::GoOnWithNext;
                      request.Journal = &journal;
                      std::size_t albums = 0;
                      const FillOutcome outcome = ApplyFill(
                          scan, plan, request, limits, [&](const FileOutcome& file) { KeepError(end, file); },
                          [&](const AlbumFilled& filled) {
                              if (!filled.Done) return;
                              ++albums;
                              const std::size_t row = rowOf[filled.Album];
                              // An album with a failed file counts as progress but is not marked
                              // done, so a later fill can take it again.
                              Post([this, row, failed = filled.Failed] {
                                  rows_[row].Done = failed == 0;
                                  ++progressDone_;
                                  RowChanged(row);
                                  listener_.LibraryControlsChanged();
                              });
                              // Called directly and not posted, so the row may not show as done
                              // yet.
                              if (albumProbe_) albumProbe_(row);
                          },
                          stop);
                      end.Written = outcome.Written;
                      journal.Finish();
                      // If anything above raises, `run` stays empty and RunEnded keeps the earlier
                      // run as the one to undo.
                      run = LastRunOf(journal, albums, outcome.Written);
                  } catch (const std::exception& error) {
                      end.Errors.push_back(error.what());
                      ++end.Failed;
                  }
                  Post([this, end = std::move(end), run = std::move(run)] { RunEnded(end, run); });
              });
}

void LibraryCore::UndoLastRun() {
    if (!UndoEnabled()) return;
    // The journal's path is copied into the job, which then does not touch lastRun_.
    StartWork(LibraryWork::Undoing, lastRun_->Files,
              [this, journalPath = lastRun_->Journal, folder = places_.JournalFolder](std::stop_token) {
                  LibraryRunEnd end;
                  end.Undo = true;
                  try {
                      const JournalFile journal(journalPath);
                      const UndoPlan plan = PlanUndo(journal);
                      // An undo is a run of its own, with a journal of its own.
                      Journal own(folder, "undo");
                      own.Open();
                      SaveRunRequest request;
                      request.OnFailure = FailurePolicy::GoOnWithNext;
                      request.Journal = &own;
                      // Not stoppable: a half-undone run is worse than a whole one.
                      ApplyUndo(journal, plan, request,
                                [&](const FileOutcome& file) { KeepError(end, file); });
                      own.Finish();
                      // Counts what the plan meant to do; failures are taken off next. With 10
                      // files to write, 3 to leave and 2 failed, Written ends at 8 and Left at 3.
                      for (const UndoFile& file : plan.Files) ++(file.Write ? end.Written : end.Left);
                      // The min keeps the unsigned count from wrapping below zero.
                      end.Written -= std::min(end.Written, end.Failed);
                  } catch (const std::exception& error) {
                      end.Errors.push_back(error.what());
                      ++end.Failed;
                  }
                  // No run is handed over, so an undo cannot itself be undone from here.
                  Post([this, end = std::move(end)] { RunEnded(end, std::nullopt); });
              });
}

void LibraryCore::TakeLastRun(LastRun run) {
    lastRun_ = std::move(run);
    listener_.LibraryControlsChanged();
}

void LibraryCore::RunEnded(const LibraryRunEnd& end, std::optional<LastRun> run) {
    if (end.Undo) {
        // Its albums are as before the fill: they may be filled again.
        for (AlbumRow& row : rows_) row.Done = false;
        lastRun_.reset();
        listener_.AlbumRowsChanged({RowsChange::Kind::Changed, 0, rows_.size()});
    } else if (run) {
        // A fill that kept no file comes without a run and leaves the earlier one undoable.
        lastRun_ = std::move(run);
    }
    // Follows the change of lastRun_, so the buttons refreshed here show the right undo state, and
    // precedes LibraryRunEnded, so the listener finds the work Idle.
    EndWork();
    listener_.LibraryRunEnded(end);
}

std::vector<std::string> LibraryCore::FilesOf(std::size_t row) const {
    std::vector<std::string> files;
    // A row that does not exist gives an empty list.
    if (row >= rows_.size()) return files;
    for (const TrackFile& file : rows_[row].Scanned.Files) files.push_back(file.Path.string());
    return files;
}

}  // namespace sleevit
