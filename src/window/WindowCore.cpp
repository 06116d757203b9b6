/*
 * Holds the state behind the window (file list, chosen picture, search results, folder images) and
 * tells the listener after a change what to redraw. Folder walks, cover reads, embedding runs and
 * searches work in the background on copies of what they need and hand results back through Post,
 * so the lists are changed on the window's thread. A result can arrive late: file rows are
 * therefore found again by id, and walks and searches carry a generation number that is compared
 * before their results are used. During a run the file list is frozen, because the run reports by
 * row index.
 */
#include "window/WindowCore.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "embed/JpegFiles.h"
#include "imaging/ImagePreparation.h"
#include "imaging/JpegCodec.h"
#include "imaging/PlayerSafePicture.h"
#include "imaging/PngCodec.h"
#include "jobs/Mp3Files.h"
#include "jobs/ProcessingJob.h"
#include "library/Undo.h"
#include "platform/Errors.h"
#include "platform/Exceptions.h"
#include "platform/Messages.h"
#include "platform/ReplacementFile.h"
#include "platform/StrToInt.h"
#include "platform/TempFolder.h"
#include "platform/Text.h"
#include "platform/UnicodeFileUtils.h"
#include "readers/ArtistAlbum.h"
#include "window/PictureTypes.h"

namespace sleevit {
namespace fs = std::filesystem;

namespace {

// Rows a walk hands over at a time, and how long it gathers them at most: the list fills
// steadily without a redraw per file.
constexpr std::size_t kWalkBatch = 256;
constexpr auto kWalkBatchTime = std::chrono::milliseconds(100);
// Files whose covers one job reads before it hands them over.
constexpr std::size_t kCoverBatch = 16;
// The name a pasted picture, or a picture converted to JPEG, is kept under in the temp folder.
constexpr std::string_view kPastedPictureName = "pasted.jpg";

// The error_code overload keeps a missing or unreadable path from throwing; it simply counts as no
// folder.
bool IsFolder(const std::string& path) {
    std::error_code error;
    return !path.empty() && fs::is_directory(path, error);
}

UIText StatusTextOf(FileState state) {
    switch (state) {
        case FileState::Finished:
            return UIText::status2;
        case FileState::Failed:
            return UIText::status3;
        case FileState::Skipped:
            return UIText::status4;
        case FileState::Waiting:
            break;
    }
    return UIText::status1;
}

}  // namespace

// The parameters have been moved from by the time the search is built, so its settings are taken
// from the members, which must be initialised before it.
WindowCore::WindowCore(SettingsRecord settings, WindowPlaces places, WindowListener& listener, TaskPoster& ui)
    : settings_(std::move(settings)),
      places_(std::move(places)),
      listener_(listener),
      ui_(ui),
      language_(places_.LanguageFolders),
      search_(std::make_unique<CoverSearch>(CoverSearchSettings(settings_, places_.TempFolder))) {}

WindowCore::~WindowCore() = default;

// Tasks capture a bare pointer to the core and may still be queued when it is gone. The weak
// pointer is tested when the task runs, so a late task does nothing; this holds as long as the
// core is destroyed on the thread that runs the tasks.
void WindowCore::Post(std::function<void()> task) {
    ui_.Post([alive = std::weak_ptr<bool>(alive_), task = std::move(task)] {
        if (alive.lock()) task();
    });
}

void WindowCore::LoadLanguage(std::string_view name) {
    language_.LoadLanguage(name);
    // Every message the window shows, also from its threads, comes in that language.
    UseMessageTexts(language_.MessageTexts());
}

// --- the file list

void WindowCore::AddFiles(const std::vector<std::string>& paths) {
    // The search words come last because they are read from the first row of the whole list, which
    // may be one of the files just added.
    AppendFiles(paths);
    if (!paths.empty() && settings_.sameFolder)
        listener_.ShowFolder(fs::path(paths.front()).parent_path().string());
    ReadSearchWords();
}

// Ids are handed out in ascending order and not reused when rows go, which RowOf depends on. The
// views hear of the new rows before their covers are requested, so a cover's Changed notice refers
// to a row they know. Two files added to a list of three are reported as Inserted, First 3, Count
// 2.
void WindowCore::AppendFiles(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    const std::size_t first = files_.size();
    for (const std::string& path : paths)
        files_.push_back({nextFileId_++, path, FileState::Waiting, Text(UIText::status1), {}, {}, {}});
    listener_.FileRowsChanged({RowsChange::Kind::Inserted, first, paths.size()});
    ReadCovers(first, paths.size());
}

void WindowCore::ReadSearchWords() {
    if (files_.empty()) return;
    const std::string& firstFile = files_.front().Path;
    listener_.SearchWordsRead(ReadArtist(id3v2Reader_, id3v1Reader_, firstFile),
                              ReadAlbum(id3v2Reader_, id3v1Reader_, firstFile));
    // Set directly, without its setter, because the call below notifies the listener once for both
    // flags.
    if (!chosenPicture_.empty()) startWanted_ = true;
    SetListButtonsWanted(true);
}

void WindowCore::AddDropped(std::vector<fs::path> dropped, NamedFiles named) {
    if (running_) return;
    // Raised here and lowered by the walk's last posted task, which is sent even when the walk was
    // stopped, so the count comes back to its old value.
    ++walksUnderWay_;
    listener_.ControlsChanged();
    // Captured now and compared in each posted task: ClearFiles raises the number, and batches of
    // an older walk are then dropped instead of filling the new list.
    const uint64_t generation = listGeneration_;
    walks_.Add([this, generation, named, dropped = std::move(dropped)](std::stop_token stop) {
        std::vector<std::string> batch;
        auto handedOver = std::chrono::steady_clock::now();
        const auto handOver = [&] {
            // The exchange moves the batch into the task and leaves an empty vector to gather on.
            Post([this, generation, paths = std::exchange(batch, {})] {
                if (generation == listGeneration_) AppendFiles(paths);
            });
            handedOver = std::chrono::steady_clock::now();
        };
        // A walk that waited while the list was emptied walks nowhere; it still reports its end.
        std::stop_source emptied;
        // A token that is already stopped replaces the walk's own one, so the code below still
        // runs in full and posts its end.
        emptied.request_stop();
        if (generation != listGeneration_) stop = emptied.get_token();
        WalkMp3Files(
            dropped,
            [&](std::string path) {
                batch.push_back(std::move(path));
                // The time is looked at only when a file is found. 600 files found quickly arrive
                // as 256, 256 and, from the call after the walk, the remaining 88.
                if (batch.size() >= kWalkBatch ||
                    std::chrono::steady_clock::now() - handedOver >= kWalkBatchTime)
                    handOver();
            },
            stop, named);
        handOver();
        // Tasks run in the order posted, so the batches are in the list before the search words
        // are read from its first row.
        Post([this, generation, first = dropped.empty() ? std::string() : dropped.front().string()] {
            --walksUnderWay_;
            if (generation == listGeneration_) {
                if (settings_.sameFolder && !first.empty())
                    listener_.ShowFolder(IsFolder(first) ? first : fs::path(first).parent_path().string());
                ReadSearchWords();
            }
            listener_.ControlsChanged();
        });
    });
}

void WindowCore::RereadCovers() { ReadCovers(0, files_.size()); }

// Splits the rows into jobs of kCoverBatch files: 40 rows become jobs of 16, 16 and 8. A job takes
// ids and paths along, not row numbers, because rows may be removed before its covers arrive; a
// cover whose id is no longer listed is dropped.
void WindowCore::ReadCovers(std::size_t first, std::size_t count) {
    for (std::size_t from = first; from < first + count; from += kCoverBatch) {
        std::vector<std::pair<uint64_t, std::string>> files;
        for (std::size_t row = from; row < std::min(first + count, from + kCoverBatch); ++row)
            files.emplace_back(files_[row].Id, files_[row].Path);
        coverReads_.Add([this, files = std::move(files)](std::stop_token stop) {
            std::vector<std::pair<uint64_t, CoverCell>> cells;
            for (const auto& [id, path] : files) {
                // A stopped job gives up the cells it has read so far too, as nothing is posted.
                if (stop.stop_requested()) return;
                cells.emplace_back(id, ReadCoverCell(path));
            }
            Post([this, cells = std::move(cells)]() mutable {
                for (auto& [id, cell] : cells)
                    if (const auto row = RowOf(id)) {
                        files_[*row].Cover = std::move(cell);
                        listener_.FileRowsChanged({RowsChange::Kind::Changed, *row, 1});
                    }
            });
        });
    }
}

std::optional<std::size_t> WindowCore::RowOf(uint64_t id) const {
    // Rows keep the order of their ids: they are only ever appended or removed.
    const auto found = std::lower_bound(files_.begin(), files_.end(), id,
                                        [](const FileRow& row, uint64_t wanted) { return row.Id < wanted; });
    // The search yields the first id not below the wanted one. With ids 4, 6 and 9, looking for 7
    // lands on 9, so equality must be tested to recognise a removed row.
    if (found == files_.end() || found->Id != id) return std::nullopt;
    return static_cast<std::size_t>(found - files_.begin());
}

void WindowCore::RemoveFile(std::size_t row) {
    // Refused during a run: its outcomes name files by row index, and a removal would shift them
    // onto other rows.
    if (running_ || row >= files_.size()) return;
    files_.erase(files_.begin() + static_cast<std::ptrdiff_t>(row));
    listener_.FileRowsChanged({RowsChange::Kind::Removed, row, 1});
    if (!files_.empty()) return;
    startWanted_ = false;
    SetListButtonsWanted(false);
}

// Raising the generation voids walk results that are already posted. Cover results already posted
// need no such number, since their ids are not found in the emptied list.
void WindowCore::ClearFiles() {
    if (running_) return;
    // The walks under way and waiting belonged to the list that is emptied.
    ++listGeneration_;
    walks_.StopCurrent();
    coverReads_.Clear();
    files_.clear();
    listener_.FileRowsChanged({});
    startWanted_ = false;
    SetListButtonsWanted(false);
}

// Removing pictures needs only files in the list, while adding one also needs a chosen picture, so
// unticking can take the permission to start away again.
void WindowCore::SetRemoveAll(bool removeAll) {
    removeAll_ = removeAll;
    const bool listed = !files_.empty();
    SetStartWanted(listed && (removeAll || !chosenPicture_.empty()));
}

// The entry is stored as given but turned into a type only when it is in the list: entry 1 gives
// type 3, the front cover, while -1 gives type 0. RestorePictureType checks the stored entry again
// and reports -1 for one that is not offered.
void WindowCore::ChoosePictureType(int entry) {
    pictureType_ = IsPictureTypeEntry(entry) ? PictureTypeOfEntry(entry) : 0;
    settings_.TypeIndex = entry;
}

int WindowCore::RestorePictureType() {
    if (!IsPictureTypeEntry(settings_.TypeIndex)) return -1;
    pictureType_ = PictureTypeOfEntry(settings_.TypeIndex);
    return settings_.TypeIndex;
}

void WindowCore::SetStartWanted(bool wanted) {
    startWanted_ = wanted;
    listener_.ControlsChanged();
}

void WindowCore::SetListButtonsWanted(bool wanted) {
    listButtonsWanted_ = wanted;
    listener_.ControlsChanged();
}

void WindowCore::SetFileState(std::size_t row, FileState state) {
    files_[row].State = state;
    files_[row].StatusText = Text(StatusTextOf(state));
    listener_.FileRowsChanged({RowsChange::Kind::Changed, row, 1});
}

// Builds the whole request from the present settings and moves it into the run's thread, so later
// changes of the settings or the chosen picture do not touch a run under way. The thread reports
// each file through FileDone and its end through RunEnded; running_ stays set until then and keeps
// a second run out.
void WindowCore::Start() {
    if (files_.empty() || running_) return;
    JobRequest request;
    request.Action = removeAll_ ? JobAction::RemoveAllPictures : JobAction::AddPicture;
    // The Start rule allows no run that would add a picture before one is chosen.
    if (request.Action == JobAction::AddPicture && chosenPicture_.empty()) return;
    request.PictureFile = chosenPicture_;
    request.PictureType = pictureType_;
    if (settings_.PlayerSafe) request.PlayerSafe = PlayerSafeSettings(settings_);
    request.Replace = onlyMissing_ ? ReplaceRule::IfMissing : ReplaceRule::Always;
    request.OnFailure = FailurePolicy::StopRun;
    // Each file is its own chunk: its row turns "Finished" as soon as it is safe on disk, and a
    // failure ends the run at that file.
    request.Chunks.MaxFiles = 1;
    request.Probe = jobProbe_;
    // Clears what an earlier run left in the rows, since RunEnded looks for a failed row and
    // FinishText gathers the notes.
    for (FileRow& row : files_) {
        request.Files.push_back(row.Path);
        row.State = FileState::Waiting;
        row.StatusText = Text(UIText::status1);
        row.Error.clear();
        row.Note.clear();
    }
    listener_.FileRowsChanged({RowsChange::Kind::Changed, 0, files_.size()});
    progress_ = {true, 0, files_.size()};
    running_ = true;
    listener_.ControlsChanged();

    runThread_ = std::jthread([this, request = std::move(request), folder = places_.JournalFolder,
                               retention = RetentionOf(settings_),
                               command = removeAll_ ? "strip" : "embed"](std::stop_token stop) mutable {
        std::optional<std::string> failure;
        JobSummary summary;
        std::vector<std::string> journalNotes;
        // Declared outside the try block because the request keeps a pointer to it while the job
        // runs. That pointer is set only after the journal has begun, so resetting the journal on
        // an error leaves nothing pointing at it.
        std::optional<Journal> journal;
        if (!folder.empty()) {
            journal.emplace(folder, command);
            try {
                journalNotes = BeginRunJournal(folder, *journal, retention, request.Files);
                request.Journal = &*journal;
            } catch (const EStreamError& error) {
                // Covers go in all the same; only this run cannot be undone.
                journalNotes.push_back(error.what());
                journal.reset();
            }
        }
        try {
            summary = RunProcessingJob(
                imager_, request,
                [this](const FileOutcome& outcome) {
                    // An error outranks a skip. The detail text is picked in the same order, with
                    // a warning last, so a finished file can still carry a note.
                    const FileState state = outcome.Error     ? FileState::Failed
                                            : outcome.Skipped ? FileState::Skipped
                                                              : FileState::Finished;
                    std::string detail =
                        outcome.Error.value_or(outcome.Skipped.value_or(outcome.Warning.value_or("")));
                    Post([this, row = outcome.Index, state, detail = std::move(detail)] {
                        FileDone(row, state, detail);
                    });
                },
                stop);
        } catch (const std::exception& pictureError) {
            // An exception leaving the thread's function would end the program, so its text is
            // carried to RunEnded instead.
            failure = pictureError.what();
        }
        std::optional<LastRun> run;
        // Reached after a failed or stopped run as well, so the files processed until then are
        // journalled too.
        if (journal) {
            try {
                journal->Finish();
                run = LastRunOf(*journal, 0, summary.Processed);
            } catch (const EStreamError& error) {
                journalNotes.push_back(error.what());
            }
        }
        // Posted after the file outcomes, so the rows have their final states when RunEnded looks
        // at them.
        Post([this, failure, stopped = summary.StopRequested, run = std::move(run),
              journalNotes = std::move(journalNotes)]() mutable {
            // Before the message at the end, which may wait for its user.
            if (run) listener_.RunJournalled(*run);
            RunEnded(failure, stopped, std::move(journalNotes));
        });
    });
}

void WindowCore::FileDone(std::size_t row, FileState state, const std::string& detail) {
    if (row >= files_.size()) return;
    (state == FileState::Failed ? files_[row].Error : files_[row].Note) = detail;
    SetFileState(row, state);
    // A failed file does not count as done: if the fourth file fails, the progress stays at 3.
    if (state != FileState::Failed) progress_.Done = row + 1;
    listener_.ControlsChanged();
    // The column shows the cover the run put in, or that it took out.
    if (state != FileState::Skipped) ReadCovers(row, 1);
}

// Runs as the thread's last posted task, so the join waits at most for the thread to return.
// Controls are updated before a message is shown, so the window is already usable again behind it.
// A stopped run without a failure ends without a message.
void WindowCore::RunEnded(const std::optional<std::string>& failure, bool stopped,
                          std::vector<std::string> journalNotes) {
    runThread_.join();
    running_ = false;
    journalNotes_ = std::move(journalNotes);
    const auto failed = std::find_if(files_.begin(), files_.end(),
                                     [](const FileRow& row) { return row.State == FileState::Failed; });
    // The failed row's own error is preferred; the job's exception text serves only when no row
    // failed.
    const std::optional<std::string> message =
        failed != files_.end() ? std::optional(failed->Error) : failure;
    // After a failure or a stop the progress stays visible and shows how far the run came.
    if (!message && !stopped) progress_.Visible = false;
    listener_.ControlsChanged();
    if (message) {
        Warn(*message);
    } else if (!stopped) {
        // The text equals the plain finish message only when no file or journal note was added;
        // otherwise it is shown as a warning.
        const std::string text = FinishText();
        listener_.ShowMessage(
            text, text == Text(UIText::msg_finish) ? MessageKind::Information : MessageKind::Warning);
    }
}

std::string WindowCore::FinishText() const {
    std::string text = Text(UIText::msg_finish);
    for (const FileRow& row : files_)
        if (row.State == FileState::Finished && !row.Note.empty())
            text += "\n\n" + ReadablePath(row.Path) + ": " + row.Note;
    for (const std::string& note : journalNotes_) text += "\n\n" + note;
    return text;
}

void WindowCore::StopRun() {
    // Only asks the thread to stop; the run counts as running until RunEnded has joined it.
    if (running_) runThread_.request_stop();
}

// --- the chosen picture

void WindowCore::SelectPicture(const std::string& folder, const std::string& fileName) {
    if (folder.empty()) return;
    const fs::path path = fs::path(folder) / fileName;
    std::error_code error;
    bool chosen = false;
    if (fs::exists(path, error) && IsJpegFileName(fileName)) {
        try {
            // Decoded before the path is taken over: a file that cannot be decoded throws here and
            // leaves both the old preview and the old choice.
            ShowInPreview(path);
        } catch (const std::exception& failure) {
            // The picture that was chosen before stays chosen, and stays as it was prepared.
            Warn(failure.what());
            return;
        }
        chosenPicture_ = path.string();
        chosen = true;
    }
    if (!files_.empty() && !chosenPicture_.empty()) SetStartWanted(true);
    // Works on the chosen picture, which is the earlier one when the file just named was missing
    // or no JPEG.
    const ScaleDecision decision = DecideScaling(
        {settings_.EnableScale, settings_.ResizeWidth, settings_.ResizeHeight}, !chosenPicture_.empty());
    if (decision.Scale) {
        // A maximum of -1 is kept as 1000 from now on; the panel's fields show it at the next start.
        settings_.ResizeWidth = decision.ResizeWidth;
        settings_.ResizeHeight = decision.ResizeHeight;
        // The call stands left of the || so that it runs even when chosen is already true.
        chosen = ScalePicture(decision.ResizeWidth, decision.ResizeHeight) || chosen;
    }
    // Measured once, after the scaling: making a large picture player-safe takes a while.
    if (!chosen) return;
    MeasureChosenPicture();
    listener_.PictureChanged();
}

// Returns true only when a scaled copy has become the chosen picture. No copy, meaning nothing had
// to be scaled, and an error both give false and leave the choice alone. The path changes only
// after the copy could be shown.
bool WindowCore::ScalePicture(int32_t maxWidth, int32_t maxHeight) {
    std::optional<fs::path> scaled;
    try {
        scaled = sleevit::ScalePicture(chosenPicture_, maxWidth, maxHeight, settings_.JpegQuality,
                                       places_.TempFolder);
        if (!scaled) return false;
        ShowInPreview(*scaled);
    } catch (const std::exception& failure) {
        // The selected file stays the chosen picture, as it is.
        Warn(failure.what());
        return false;
    }
    chosenPicture_ = scaled->string();
    return true;
}

void WindowCore::ShowInPreview(const fs::path& picture) { preview_ = DecodeForBox(picture, previewPixels_); }

// Expects preview_ to hold the chosen picture, as its size is the starting value. With player-safe
// on, the conversion is carried out just to learn the size it would give, and its result is
// dropped.
void WindowCore::MeasureChosenPicture() {
    previewShowsChosen_ = true;
    shownSize_ = preview_.Size;
    if (!settings_.PlayerSafe) return;
    try {
        const PlayerSafePicture safe =
            MakePlayerSafe(ReadPictureFile(chosenPicture_), PlayerSafeSettings(settings_), chosenPicture_);
        shownSize_ = {safe.Width, safe.Height};
    } catch (const std::exception&) {
        // The label keeps the picture's own size; Start tells what keeps it from being embedded.
    }
}

void WindowCore::SetPlayerSafe(bool playerSafe) {
    settings_.PlayerSafe = playerSafe;
    // While a file's cover is shown, the label describes that cover, so only the setting is
    // stored.
    if (!previewShowsChosen_) return;
    MeasureChosenPicture();
    listener_.PictureChanged();
}

// The height is parsed only after a valid width, so one warning covers both fields. With "800" and
// "abc" the width 800 is kept, the rest stays unchanged and false is returned. Scaling is switched
// on only when both are numbers.
bool WindowCore::SaveResize(std::string_view width, std::string_view height, int32_t jpegQuality) {
    const auto maxWidth = TryStrToInt(width);
    if (maxWidth) settings_.ResizeWidth = *maxWidth;
    const auto maxHeight = maxWidth ? TryStrToInt(height) : std::nullopt;
    if (!maxWidth || !maxHeight) {
        Warn(Text(UIText::msg_resize));
        return false;
    }
    settings_.ResizeHeight = *maxHeight;
    settings_.JpegQuality = jpegQuality;
    settings_.EnableScale = true;
    return true;
}

// Unticking switches scaling off at once, whereas ticking does not switch it on; SaveResize does
// that. True means the box was ticked while scaling is still off.
bool WindowCore::ResizeTicked(bool ticked) {
    if (!ticked) settings_.EnableScale = false;
    return ticked && !settings_.EnableScale;
}

// A JPEG is recognised by its name and used where it lies. Any other file is judged by its bytes,
// and a PNG is converted to a JPEG in the temp folder by way of ChoosePastedPicture.
void WindowCore::ChoosePictureFile(const fs::path& picture) {
    const std::string name = picture.filename().string();
    if (IsJpegFileName(name)) {
        SelectPicture(picture.parent_path().string(), name);
        return;
    }
    try {
        const std::vector<uint8_t> bytes = ReadPictureFile(picture);
        if (!IsPng(bytes)) {
            Warn(Format(Msg::err_picture_format, {ReadablePath(picture.string())}));
            return;
        }
        ChoosePastedPicture(DecodePng(bytes, picture.string()));
    } catch (const std::exception& failure) {
        Warn(failure.what());
    }
}

void WindowCore::ChoosePastedPicture(const TBitmap32& picture) {
    try {
        SaveJpegFile(picture, settings_.JpegQuality,
                     FileInTempFolder(places_.TempFolder, kPastedPictureName));
    } catch (const std::exception& failure) {
        Warn(failure.what());
        return;
    }
    // From here on the picture is treated like a selected file, including scaling and measuring.
    SelectPicture(places_.TempFolder.string(), std::string(kPastedPictureName));
}

// Changes the preview only. The chosen picture stays, so Start still embeds that one. The flag
// tells SetPlayerSafe that the preview shows something else.
void WindowCore::ShowFileCover(std::size_t row) {
    if (row >= files_.size()) return;
    try {
        const auto cover = ReadFrontCover(files_[row].Path);
        if (!cover) return;
        preview_ = DecodeForBox(cover->Bytes, files_[row].Path, previewPixels_);
        shownSize_ = preview_.Size;
        previewShowsChosen_ = false;
    } catch (const std::exception& failure) {
        Warn(failure.what());
        return;
    }
    listener_.PictureChanged();
}

bool WindowCore::SaveFileCover(std::size_t row, const fs::path& target, bool replace) {
    if (row >= files_.size()) return false;
    try {
        const auto cover = ReadFrontCover(files_[row].Path);
        if (!cover) return false;
        // The bytes go to a replacement file first and reach the target on commit. Without
        // permission to replace, an existing target makes CommitAsNew return false, which becomes
        // an error reported by the handler below.
        ReplacementFile file = ReplacementFile::Create(WidePath(target.string()));
        file.OpenStream()->WriteBuffer(cover->Bytes);
        if (replace)
            file.Commit();
        else if (!file.CommitAsNew())
            throw EFCreateError(WithCause(Format(Msg::err_create, {ReadablePath(target.string())}),
                                          std::make_error_code(std::errc::file_exists)));
    } catch (const std::exception& failure) {
        Warn(failure.what());
        return false;
    }
    return true;
}

// --- the online search

void WindowCore::Search(std::string_view artist, std::string_view album, int storeIndex) {
    if (searchState_ == SearchState::Running) return;
    // A cancelled search is Idle but its thread may still be working, so it is joined before the
    // search object is used again.
    EndSearchThread();
    if (std::exchange(pagingReset_, false)) search_->ResetPaging();
    // Page 1 means a fresh search and empties the results; further pages are appended to them.
    if (search_->SearchPage() == 1) {
        results_.clear();
        lastResultIndex_ = -1;
        listener_.ResultRowsChanged({});
    }
    searchState_ = SearchState::Running;
    searchError_.clear();
    searchCancelled_ = false;
    listener_.ControlsChanged();
    // Each search converts covers at the quality set now.
    search_->SetJpegQuality(settings_.JpegQuality);
    // Results of an earlier search that are still queued carry a lower number and are ignored.
    const uint64_t search = ++searchGeneration_;
    // The store list's index goes as a byte: no selection (-1) is entry 255, which names no source.
    searchThread_ = std::jthread([this, search, artist = std::string(artist), album = std::string(album),
                                  store = static_cast<uint8_t>(storeIndex)](std::stop_token stop) {
        SearchOutcome outcome;
        std::string failure;
        try {
            // Called on the search thread, so the thumbnail is decoded there and the window's
            // thread receives a finished row.
            outcome = search_->Search(artist, album, store, stop, [this, search](const CoverRow& found) {
                ResultRow row{found.Title, found.EAN, found.CoverPath, found.CoverError, {}};
                try {
                    if (!found.CoverPath.empty()) row.Cover = DecodeForBox(found.CoverPath, kThumbnailPixels);
                } catch (const std::exception&) {
                    // Picking the row says what is wrong with its cover.
                }
                Post([this, search, row = std::move(row)]() mutable { ResultFound(search, std::move(row)); });
            });
        } catch (const std::exception& error) {
            // A cover that cannot be saved at all: the rows found so far stay listed.
            failure = error.what();
        }
        Post([this, search, outcome, failure] { SearchEnded(search, outcome, failure); });
    });
}

void WindowCore::ResultFound(uint64_t search, ResultRow row) {
    if (search != searchGeneration_) return;
    results_.push_back(std::move(row));
    listener_.ResultRowsChanged({RowsChange::Kind::Inserted, results_.size() - 1, 1});
}

void WindowCore::SearchEnded(uint64_t search, const SearchOutcome& outcome, const std::string& failure) {
    if (search != searchGeneration_) return;
    // Once the thread is joined, the search object can be touched here, which the delayed paging
    // reset needs.
    EndSearchThread();
    if (std::exchange(pagingReset_, false)) {
        search_->ResetPaging();
        showsMore_ = false;
    } else if (!results_.empty()) {
        showsMore_ = true;
    }
    if (searchCancelled_ || outcome) {
        searchState_ = SearchState::Idle;
    } else {
        searchState_ = SearchState::Failed;
        searchError_ = outcome.Error;
    }
    listener_.ControlsChanged();
    if (!failure.empty()) Warn(failure);
}

// Shows Idle at once without waiting for the thread. The generation stays the same, so rows it
// still finds are listed until the next search begins.
void WindowCore::CancelSearch() {
    if (searchState_ != SearchState::Running) return;
    searchThread_.request_stop();
    searchCancelled_ = true;
    searchState_ = SearchState::Idle;
    listener_.ControlsChanged();
}

// Blocks until the thread has ended but does not ask it to stop; a caller in a hurry calls
// CancelSearch first.
void WindowCore::EndSearchThread() {
    if (searchThread_.joinable()) searchThread_.join();
}

void WindowCore::ResetPaging() {
    // The search thread has the search until it ends; the reset waits for it.
    if (searchThread_.joinable())
        pagingReset_ = true;
    else
        search_->ResetPaging();
    showsMore_ = false;
    listener_.ControlsChanged();
}

void WindowCore::DismissSearchError() {
    searchState_ = SearchState::Idle;
    searchError_.clear();
    listener_.ControlsChanged();
}

void WindowCore::SelectResult(std::size_t row) {
    if (row >= results_.size()) return;
    // Picking the row handled last does nothing, so its picture is not decoded and scaled again.
    if (static_cast<int32_t>(row) != lastResultIndex_) {
        const fs::path& cover = results_[row].CoverPath;
        // A row whose cover could not be downloaded has no folder, and nothing happens.
        SelectPicture(cover.empty() ? std::string() : cover.parent_path().string(),
                      cover.filename().string());
    }
    lastResultIndex_ = static_cast<int32_t>(row);
}

void WindowCore::ChooseStore(int index) {
    settings_.AmazonIndex = index;
    ResetPaging();
}

ProxyOutcome WindowCore::ApplyProxy(const std::string& server, const std::string& port,
                                    const std::string& user, const std::string& password) {
    // The search thread's client is not changed under it.
    CancelSearch();
    // Order matters: cancelling only requests the stop, and the join makes sure the thread is out
    // of the search before the proxy changes.
    EndSearchThread();
    const ProxyOutcome outcome = search_->ApplyProxy(server, port, user, password);
    if (outcome == ProxyOutcome::InvalidPort) Warn(Text(UIText::msg_error));
    return outcome;
}

void WindowCore::ClearProxy() { ApplyProxy({}, {}, {}, {}); }

// --- the local image browser

void WindowCore::ListFolder(const std::string& folder) {
    images_.clear();
    lastImageIndex_ = -1;
    listedFolder_ = folder;
    if (!folder.empty()) {
        images_ = ListJpegFiles(fs::path(folder) / "*.*");
        std::sort(images_.begin(), images_.end());
    }
    listener_.ImageRowsChanged({});
    // An empty folder clears the list but leaves the remembered folder as it was.
    if (folder.empty()) return;
    settings_.prevDirectory = folder;
    if (settings_.sameFolder) addDialogFolder_ = folder;
}

void WindowCore::SelectImage(std::size_t row) {
    if (row >= images_.size()) return;
    if (static_cast<int32_t>(row) != lastImageIndex_) SelectPicture(listedFolder_, images_[row]);
    lastImageIndex_ = static_cast<int32_t>(row);
}

void WindowCore::SetSameFolder(bool sameFolder) {
    // Clearing the box does not take the dialog's start folder back.
    if (IsFolder(settings_.prevDirectory)) addDialogFolder_ = settings_.prevDirectory;
    settings_.sameFolder = sameFolder;
}

std::string WindowCore::StartLocalBrowser() {
    if (!IsFolder(settings_.prevDirectory)) return {};
    if (settings_.sameFolder) addDialogFolder_ = settings_.prevDirectory;
    return settings_.prevDirectory;
}

// With both set to -1, picking the same row again loads its picture anew.
void WindowCore::ForgetHandledRows() {
    lastResultIndex_ = -1;
    lastImageIndex_ = -1;
}

void WindowCore::Warn(const std::string& text) { listener_.ShowMessage(text, MessageKind::Warning); }

}  // namespace sleevit
