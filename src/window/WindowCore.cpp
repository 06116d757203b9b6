#include "window/WindowCore.h"

#include <optional>
#include <utility>

#include "embed/ImagePreparation.h"
#include "embed/TempFolder.h"
#include "jobs/ProcessingJob.h"
#include "platform/StrToInt.h"
#include "readers/ArtistAlbum.h"
#include "window/PictureTypes.h"

namespace sleevit {
namespace fs = std::filesystem;

namespace {

bool IsFolder(const std::string& path) {
    std::error_code error;
    return !path.empty() && fs::is_directory(path, error);
}

UIText StatusTextOf(FileState state) {
    return state == FileState::Finished ? UIText::status2 : UIText::status1;
}

}  // namespace

WindowCore::WindowCore(SettingsRecord settings, WindowPlaces places, WindowListener& listener)
    : settings_(std::move(settings)),
      places_(std::move(places)),
      listener_(listener),
      language_(places_.LanguageFolders),
      search_(std::make_unique<CoverSearch>(CoverSearchSettings(settings_, places_.TempFolder))) {}

WindowCore::~WindowCore() = default;

void WindowCore::LoadLanguage(std::string_view name) { language_.LoadLanguage(name); }

// --- the file list

void WindowCore::AddFiles(const std::vector<std::string>& paths) {
    const std::size_t first = files_.size();
    for (const std::string& path : paths) files_.push_back({path, FileState::Waiting, Text(UIText::status1)});
    if (files_.size() > first)
        listener_.FileRowsChanged({RowsChange::Kind::Inserted, first, files_.size() - first});
    if (files_.empty()) return;
    const std::string& firstFile = files_.front().Path;
    listener_.SearchWordsRead(ReadArtist(id3v2Reader_, id3v1Reader_, firstFile),
                              ReadAlbum(id3v2Reader_, id3v1Reader_, firstFile));
    if (!chosenPicture_.empty()) startWanted_ = true;
    SetListButtonsWanted(true);
}

void WindowCore::RemoveFile(std::size_t row) {
    if (running_ || row >= files_.size()) return;
    files_.erase(files_.begin() + static_cast<std::ptrdiff_t>(row));
    listener_.FileRowsChanged({RowsChange::Kind::Removed, row, 1});
    if (!files_.empty()) return;
    startWanted_ = false;
    SetListButtonsWanted(false);
}

void WindowCore::ClearFiles() {
    if (running_) return;
    files_.clear();
    listener_.FileRowsChanged({});
    startWanted_ = false;
    SetListButtonsWanted(false);
}

void WindowCore::SetRemoveAll(bool removeAll) {
    removeAll_ = removeAll;
    const bool listed = !files_.empty();
    SetStartWanted(listed && (removeAll || !chosenPicture_.empty()));
}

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

void WindowCore::Start() {
    if (files_.empty() || running_) return;
    JobRequest request;
    request.Action = removeAll_ ? JobAction::RemoveAllPictures : JobAction::AddPicture;
    // The Start rule allows no run that would add a picture before one is chosen.
    if (request.Action == JobAction::AddPicture && chosenPicture_.empty()) return;
    request.PictureFile = chosenPicture_;
    request.PictureType = pictureType_;
    request.OnFailure = FailurePolicy::StopRun;
    // Each file is its own chunk: its row turns "Finished" as soon as it is safe on disk, and a
    // failure ends the run at that file.
    request.Chunks.MaxFiles = 1;
    for (std::size_t row = 0; row < files_.size(); ++row) {
        request.Files.push_back(files_[row].Path);
        files_[row].State = FileState::Waiting;
        files_[row].StatusText = Text(UIText::status1);
    }
    listener_.FileRowsChanged({RowsChange::Kind::Changed, 0, files_.size()});
    progress_ = {true, 0, files_.size()};
    running_ = true;
    stopRun_ = std::stop_source();
    listener_.ControlsChanged();

    std::optional<std::string> failure;
    JobSummary summary;
    try {
        summary = RunProcessingJob(
            imager_, request,
            [&](const FileOutcome& outcome) {
                if (outcome.Error) {
                    failure = outcome.Error;
                    return;
                }
                SetFileState(outcome.Index, FileState::Finished);
                progress_.Done = outcome.Index + 1;
                listener_.ControlsChanged();
                listener_.LetEventsRun();
            },
            stopRun_.get_token());
    } catch (const std::exception& pictureError) {
        failure = pictureError.what();
    }
    running_ = false;
    if (!failure && !summary.StopRequested) progress_.Visible = false;
    listener_.ControlsChanged();
    if (failure)
        Warn(*failure);
    else if (!summary.StopRequested)
        listener_.ShowMessage(Text(UIText::msg_finish), MessageKind::Information);
}

void WindowCore::StopRun() { stopRun_.request_stop(); }

// --- the chosen picture

void WindowCore::SelectPicture(const std::string& folder, const std::string& fileName) {
    if (folder.empty()) return;
    const fs::path path = fs::path(folder) / fileName;
    std::error_code error;
    if (fs::exists(path, error) && IsJpegFileName(fileName)) {
        try {
            ShowInPreview(path);
        } catch (const std::exception& failure) {
            // The picture that was chosen before stays chosen, and stays as it was prepared.
            Warn(failure.what());
            return;
        }
        chosenPicture_ = path.string();
        listener_.PictureChanged();
    }
    if (!files_.empty() && !chosenPicture_.empty()) SetStartWanted(true);
    const ScaleDecision decision = DecideScaling(
        {settings_.EnableScale, settings_.ResizeWidth, settings_.ResizeHeight}, !chosenPicture_.empty());
    if (!decision.Scale) return;
    // A maximum of -1 is kept as 1000 from now on; the panel's fields show it at the next start.
    settings_.ResizeWidth = decision.ResizeWidth;
    settings_.ResizeHeight = decision.ResizeHeight;
    ScalePicture(decision.ResizeWidth, decision.ResizeHeight);
}

void WindowCore::ScalePicture(int32_t maxWidth, int32_t maxHeight) {
    std::optional<fs::path> scaled;
    try {
        scaled = sleevit::ScalePicture(chosenPicture_, maxWidth, maxHeight, settings_.JpegQuality,
                                       places_.TempFolder);
        if (!scaled) return;
        ShowInPreview(*scaled);
    } catch (const std::exception& failure) {
        // The selected file stays the chosen picture, as it is.
        Warn(failure.what());
        return;
    }
    chosenPicture_ = scaled->string();
    listener_.PictureChanged();
}

void WindowCore::ShowInPreview(const fs::path& picture) { preview_ = DecodeForBox(picture, previewPixels_); }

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

bool WindowCore::ResizeTicked(bool ticked) {
    if (!ticked) settings_.EnableScale = false;
    return ticked && !settings_.EnableScale;
}

// --- the online search

void WindowCore::Search(std::string_view artist, std::string_view album, int storeIndex) {
    if (search_->SearchPage() == 1) {
        results_.clear();
        lastResultIndex_ = -1;
        listener_.ResultRowsChanged({});
    }
    searchState_ = SearchState::Running;
    searchError_.clear();
    listener_.ControlsChanged();
    const std::size_t before = results_.size();
    std::optional<SearchOutcome> outcome;
    std::string failure;
    try {
        // The store list's index goes as a byte: no selection (-1) is entry 255, which names no source.
        outcome = search_->Search(artist, album, static_cast<uint8_t>(storeIndex));
    } catch (const std::exception& error) {
        // A cover that cannot be saved at all: the rows found so far stay listed.
        failure = error.what();
    }
    const auto& rows = search_->Rows();
    for (std::size_t i = results_.size(); i < rows.size(); ++i)
        results_.push_back({rows[i].Title, rows[i].EAN, rows[i].CoverPath, rows[i].CoverError});
    if (results_.size() > before)
        listener_.ResultRowsChanged({RowsChange::Kind::Inserted, before, results_.size() - before});
    if (outcome && !*outcome) {
        searchState_ = SearchState::Failed;
        searchError_ = outcome->Error;
    } else {
        searchState_ = SearchState::Idle;
    }
    if (!results_.empty()) showsMore_ = true;
    listener_.ControlsChanged();
    if (!failure.empty()) Warn(failure);
}

void WindowCore::ResetPaging() {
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
    const ProxyOutcome outcome = search_->ApplyProxy(server, port, user, password);
    if (outcome == ProxyOutcome::InvalidPort) Warn(Text(UIText::msg_error));
    return outcome;
}

void WindowCore::ClearProxy() { search_->ApplyProxy({}, {}, {}, {}); }

// --- the local image browser

void WindowCore::ListFolder(const std::string& folder) {
    images_.clear();
    lastImageIndex_ = -1;
    listedFolder_ = folder;
    if (!folder.empty()) images_ = ListJpegFiles(fs::path(folder) / "*.*");
    listener_.ImageRowsChanged({});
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

void WindowCore::ForgetHandledRows() {
    lastResultIndex_ = -1;
    lastImageIndex_ = -1;
}

void WindowCore::Warn(const std::string& text) { listener_.ShowMessage(text, MessageKind::Warning); }

}  // namespace sleevit
