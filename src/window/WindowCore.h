#pragma once
// The window's state and rules without its controls: the file rows, the chosen picture and its
// type, the result rows of the online search, the picture names of the local browser, the rules
// that enable Start and the list buttons, paging, the guards that let a row be handled once, and
// the calls into the processing job and the cover search. The window's handlers read their
// controls, make one call here and redraw from what the core holds; the core tells them what
// changed through a WindowListener.
//
// Long work runs on threads of the core's own: the search and its cover downloads, the processing
// run, the walk through dropped folders and the reading of the covers files hold. Their results
// come back through a TaskPoster, so the core's state only ever changes on the window's thread.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "embed/TagImager.h"
#include "jobs/Mp3Files.h"
#include "jobs/ProcessingJob.h"
#include "readers/ID3v1.h"
#include "readers/ID3v2.h"
#include "search/CoverSearch.h"
#include "settings/Language.h"
#include "settings/Settings.h"
#include "window/PreviewPicture.h"
#include "window/TaskPoster.h"
#include "window/WindowListener.h"
#include "window/WindowRows.h"
#include "window/WorkQueue.h"

namespace sleevit {

// Where the window keeps its files.
struct WindowPlaces {
    // Where the language files are looked up; a file in an earlier folder wins.
    std::vector<std::filesystem::path> LanguageFolders;
    // The window's own temp folder: downloaded covers and the scaled picture.
    std::filesystem::path TempFolder;
    // Where a run keeps its journal, so that Undo last run can put its files back; without one a
    // run keeps none.
    std::filesystem::path JournalFolder;
};

enum class SearchState {
    Idle,
    Running,
    Failed,  // the waiting panel shows the connection error until it is dismissed
};

struct RunProgress {
    bool Visible = false;
    std::size_t Done = 0;
    std::size_t Total = 0;
};

class WindowCore {
public:
    WindowCore(SettingsRecord settings, WindowPlaces places, WindowListener& listener, TaskPoster& ui);
    // Stops the work under way and waits for it; a file being written is finished first.
    ~WindowCore();
    WindowCore(const WindowCore&) = delete;
    WindowCore& operator=(const WindowCore&) = delete;

    // --- settings and texts
    SettingsRecord& Settings() { return settings_; }
    const SettingsRecord& Settings() const { return settings_; }
    const std::string& Text(UIText id) const { return language_.Text(id); }
    const Language& Texts() const { return language_; }
    // Loads the language's texts; rows keep the status words they were given.
    void LoadLanguage(std::string_view name);

    // --- the file list
    const std::vector<FileRow>& Files() const { return files_; }
    // Appends a row per path, then, when the list holds rows, reads the first row's artist and
    // album for the search fields and applies the Start and list-button rules. With no paths
    // (a cancelled dialog) the search fields are still refilled from the first row.
    void AddFiles(const std::vector<std::string>& paths);
    // Adds the MP3 files of dropped files and folders (CollectMp3Files) as they are found, on a
    // thread of its own, then does what AddFiles does after its rows. A drop during a walk waits
    // for it.
    void AddDropped(std::vector<std::filesystem::path> dropped, NamedFiles named = NamedFiles::Mp3Only);
    // A walk through dropped folders is under way.
    bool Walking() const { return walksUnderWay_ > 0; }
    void RemoveFile(std::size_t row);
    void ClearFiles();
    // The remove-all check box.
    void SetRemoveAll(bool removeAll);
    bool RemoveAll() const { return removeAll_; }
    // The only-missing check box: a run leaves files that hold a picture of the chosen type as
    // they were, and their rows turn "Skipped".
    void SetOnlyMissing(bool onlyMissing) { onlyMissing_ = onlyMissing; }
    bool OnlyMissing() const { return onlyMissing_; }
    // The user picks an entry of the picture-type list; it is remembered as TypeIndex.
    void ChoosePictureType(int entry);
    // The entry of the remembered TypeIndex, which also sets the type; -1 (type 0) when the list
    // has no such entry.
    int RestorePictureType();
    int32_t PictureType() const { return pictureType_; }
    // Starts the processing job over the listed files; does nothing with an empty list, during a
    // run, or when a picture is to be added but none is chosen. Rows turn "Finished" (or
    // "Skipped") one by one; the first file that fails turns "Failed" and ends the run. The end
    // message also tells what the user should know about tags that were written.
    void Start();
    // Asks a run to stop between two files; the files done stay done.
    void StopRun();
    // For tests: watches the steps of the runs started from now on.
    void SetJobProbe(JobProbe* probe) { jobProbe_ = probe; }
    bool Running() const { return running_; }
    const RunProgress& Progress() const { return progress_; }

    // What the buttons should be now.
    // Start, and during a run Stop.
    bool StartEnabled() const { return startWanted_ || running_; }
    bool ListButtonsEnabled() const { return listButtonsWanted_ && !running_; }
    bool AddEnabled() const { return !running_; }

    // --- the chosen picture
    const std::string& ChosenPicture() const { return chosenPicture_; }
    const PreviewPicture& Preview() const { return preview_; }
    // The size the preview's label tells: for the chosen picture the size it is embedded at (with
    // player-safe covers on, that of its player-safe form), for a file's cover its own size.
    const PictureSize& ShownSize() const { return shownSize_; }
    // The player-safe check box (PlayerSafe): the chosen picture goes in as a player-safe cover.
    void SetPlayerSafe(bool playerSafe);
    // The preview box's side in the screen's pixels: how large a picture is decoded for it.
    void SetPreviewPixels(int pixels) { previewPixels_ = pixels; }
    // Makes the JPEG file folder/fileName the chosen picture, shows it and, with scaling on,
    // scales it down into the temp folder. An empty folder does nothing.
    void SelectPicture(const std::string& folder, const std::string& fileName);
    // The resize panel's Save: false (with the message shown) when the width or height is no
    // integer; a width that converted is kept even then.
    bool SaveResize(std::string_view width, std::string_view height, int32_t jpegQuality);
    // The resize check box: false when it is cleared, which switches scaling off; true when the
    // panel should open (ticked while scaling is off).
    bool ResizeTicked(bool ticked);
    // A picture file from anywhere (dropped, pasted as a file): a JPEG file is selected as it is;
    // a PNG file is kept as JPEG at JpegQuality in the temp folder and selected. Other files are
    // refused with a message.
    void ChoosePictureFile(const std::filesystem::path& picture);
    // A picture pasted as pixels: kept as JPEG at JpegQuality in the temp folder and selected.
    void ChoosePastedPicture(const TBitmap32& picture);
    // The front cover file `row` holds, shown in the preview at its size; the chosen picture
    // stays. Nothing happens when it holds none.
    void ShowFileCover(std::size_t row);
    // Writes the front cover file `row` holds to `target`, replacing a file there only when
    // `replace` is set. False, with the message shown, when it could not be written.
    bool SaveFileCover(std::size_t row, const std::filesystem::path& target, bool replace);

    // --- the online search
    const std::vector<ResultRow>& Results() const { return results_; }
    // The search click: on the first page the rows are emptied first; a search that leaves rows
    // listed moves on to the next page. The search runs on a thread of its own; its rows are
    // listed as their covers arrive. Nothing happens while a search runs.
    void Search(std::string_view artist, std::string_view album, int storeIndex);
    // Stops a running search at once; the rows listed so far stay.
    void CancelSearch();
    void ResetPaging();
    // Search more is shown in the place of Search.
    bool ShowsMore() const { return showsMore_; }
    SearchState SearchStatus() const { return searchState_; }
    // Why the last search failed.
    const std::string& SearchError() const { return searchError_; }
    void DismissSearchError();
    void SelectResult(std::size_t row);
    // The store list's choice, remembered as AmazonIndex; paging starts over.
    void ChooseStore(int index);
    ProxyOutcome ApplyProxy(const std::string& server, const std::string& port, const std::string& user,
                            const std::string& password);
    void ClearProxy();

    // --- the local image browser
    const std::vector<std::string>& Images() const { return images_; }
    const std::string& ListedFolder() const { return listedFolder_; }
    // The folder tree reports a folder: its JPEG files are listed and it is remembered. An empty
    // path (a folder without one) only empties the list.
    void ListFolder(const std::string& folder);
    void SelectImage(std::size_t row);
    // The same-folder check box.
    void SetSameFolder(bool sameFolder);
    // At start: the remembered folder when it still exists (the tree opens there), else empty;
    // in same-folder mode the add-files dialog starts there too.
    std::string StartLocalBrowser();
    // Where the add-files dialog starts; empty leaves the choice to the dialog.
    const std::string& AddDialogFolder() const { return addDialogFolder_; }

    // The tabs were switched: the row handled last in either list may be handled again.
    void ForgetHandledRows();
    // The listed files were written by other work (the library tab's runs): their Cover column is
    // read again.
    void RereadCovers();

private:
    // Runs the task on the window's thread unless the core has gone meanwhile.
    void Post(std::function<void()> task);
    void AppendFiles(const std::vector<std::string>& paths);
    void ReadSearchWords();
    void ReadCovers(std::size_t first, std::size_t count);
    // The row of that id; nothing when it is no longer listed.
    std::optional<std::size_t> RowOf(uint64_t id) const;
    void FileDone(std::size_t row, FileState state, const std::string& detail);
    void RunEnded(const std::optional<std::string>& failure, bool stopped,
                  std::vector<std::string> journalNotes);
    // The end-of-run message: the notes of the files written and of the run's journal, under the
    // finish text.
    std::string FinishText() const;
    void ResultFound(uint64_t search, ResultRow row);
    void SearchEnded(uint64_t search, const SearchOutcome& outcome, const std::string& failure);
    // Waits for a search thread that has ended or was stopped.
    void EndSearchThread();
    void SetStartWanted(bool wanted);
    void SetListButtonsWanted(bool wanted);
    void SetFileState(std::size_t row, FileState state);
    // True when the scaled copy became the chosen picture.
    bool ScalePicture(int32_t maxWidth, int32_t maxHeight);
    void ShowInPreview(const std::filesystem::path& picture);
    // The chosen picture went into the preview: its label's size is the one it is embedded at.
    void MeasureChosenPicture();
    void Warn(const std::string& text);

    SettingsRecord settings_;
    WindowPlaces places_;
    WindowListener& listener_;
    TaskPoster& ui_;
    // Posted tasks hold it weakly: a task whose core has gone does nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Language language_;
    TID3v1 id3v1Reader_;
    TID3v2 id3v2Reader_;
    Ttagimager imager_;
    std::unique_ptr<CoverSearch> search_;

    std::vector<FileRow> files_;
    uint64_t nextFileId_ = 1;
    // Counts list clears; a walk started before the last clear adds nothing. Walks read it.
    std::atomic<uint64_t> listGeneration_ = 0;
    int walksUnderWay_ = 0;
    bool removeAll_ = false;
    bool onlyMissing_ = false;
    int32_t pictureType_ = 0;
    bool startWanted_ = false;
    bool listButtonsWanted_ = false;
    bool running_ = false;
    // What the last run's journal had to say: why there is none, files it could not mend.
    std::vector<std::string> journalNotes_;
    RunProgress progress_;
    JobProbe* jobProbe_ = nullptr;

    std::string chosenPicture_;
    PreviewPicture preview_;
    PictureSize shownSize_;
    // The preview shows the chosen picture, not a file's cover.
    bool previewShowsChosen_ = false;
    int previewPixels_ = 179;

    std::vector<ResultRow> results_;
    bool showsMore_ = false;
    // Counts searches; rows of an earlier search that arrive late are not listed.
    uint64_t searchGeneration_ = 0;
    bool searchCancelled_ = false;
    // Paging was reset while the search thread had the search.
    bool pagingReset_ = false;
    SearchState searchState_ = SearchState::Idle;
    std::string searchError_;
    int32_t lastResultIndex_ = -1;

    std::vector<std::string> images_;
    std::string listedFolder_;
    int32_t lastImageIndex_ = -1;
    std::string addDialogFolder_;

    // Declared last, so that they stop before the state they report into goes.
    WorkQueue walks_;
    WorkQueue coverReads_;
    std::jthread searchThread_;
    std::jthread runThread_;
};

}  // namespace sleevit
