#pragma once
// Tmainform: the Sleevit window. One class, implemented in one file per part:
//   MainForm.cpp     creation, showing, closing, languages and texts, tab change, proxy panel
//   FormLayout.cpp   the controls, their layout, tab order and signal connections
//   FileList.cpp     the file list, the picture type and the processing run
//   OnlineSearch.cpp the online cover search (every call into CoverSearch)
//   LocalBrowser.cpp the folder tree and the JPEG files of the chosen folder
//   Picture.cpp      the chosen picture, its preview, the resize panel and the temp folder
// The handlers read the controls, make one call into the window core (WindowCore) and redraw
// from what it holds; the core tells the window what changed through WindowListener.
#include <QString>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "app/Dialogs.h"
#include "platform/ProcessTempFolder.h"
#include "settings/Language.h"
#include "settings/Settings.h"
#include "window/TaskPoster.h"
#include "window/WindowCore.h"
#include "window/WindowListener.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollBar;
class QSplitter;
class QTabWidget;
class QTableView;
class QTreeView;

namespace sleevit {

class LibraryTab;
class PreviewBox;
class RowsModel;

// Where the window keeps its files.
struct ProgramFiles {
    std::filesystem::path SettingsFile;
    // The key that protects the stored proxy password.
    std::filesystem::path KeyFile;
    // Where the language files are looked up; a file in an earlier folder wins. The language list
    // creates the first one when missing.
    std::vector<std::filesystem::path> LanguageFolders;
    // Holds one folder per running window: the window's temp folder lies in it.
    TempRoot TempFolders;
    // Where the journals of the library tab's runs are kept.
    std::filesystem::path JournalFolder;

    // The running program's places, beside the executable for a portable copy and in the user's
    // folders for an installed one (ChooseFileLayout), with the key in the user's configuration
    // folder.
    static ProgramFiles OfThisProgram();
};

class Tmainform : public QWidget, private WindowListener, private TaskPoster {
    Q_OBJECT

public:
    Tmainform(ProgramFiles files, std::unique_ptr<Dialogs> dialogs, QWidget* parent = nullptr);
    ~Tmainform() override;

    // The caption of the window and the application title of the task bar.
    static QString Caption();
    static QString ApplicationTitle();

    // The files and folders named on the command line, added to the file list as the add-files
    // dialog adds files: each file as it is named, in the order given, and, as a drop brings
    // them, the MP3 files of each folder. A name that leads to neither is told in a message.
    void AddFilesFromCommandLine(const std::vector<std::string>& arguments);

    // The window's state and rules, for tests and benchmarks that watch them.
    WindowCore& Core() { return *core_; }
    LibraryTab& Library() { return *tab_library; }

protected:
    // FormShow runs the first time the window is shown; FormClose when it closes.
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Files dropped on the file list; the user taking over the folder tree.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Ctrl+V where no control takes it.
    void keyPressEvent(QKeyEvent* event) override;
    // A picture file dropped anywhere but on the file list.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // --- MainForm.cpp
    void FormCreate();
    void FormShow();
    void FormClose();
    void btn_closeClick();
    void cbx_langChange(int index);
    void pg_topChange(int index);
    void cbx_proxyClick(bool checked);
    void btn_saveClick();
    void btn_cancelClick();
    void ListLanguages();
    void ApplyTexts();
    void ApplyAccessibleNames();
    QString Text(UIText id) const;
    SettingsRecord& Settings() { return core_->Settings(); }
    // Runs a handler; a failure no handler catches is shown with its own text and the program goes on.
    template <typename Handler>
    void Guarded(Handler&& handler);

    // --- FormLayout.cpp
    void CreateControls();
    QWidget* CreateHeader();
    QWidget* CreateOnlineTab();
    QWidget* CreateLocalTab();
    QWidget* CreateLowerArea();
    QWidget* CreateFileListGroup();
    QWidget* CreatePictureArea();
    QWidget* CreateBottomBar();
    void CreateProxyPanel(QWidget* over);
    void CreateWaitPanel(QWidget* over);
    void CreateResizePanel(QWidget* over);
    void SetTabOrder();
    void ConnectHandlers();
    void CreateShortcuts();

    // --- FileList.cpp
    void btn_addfilesClick();
    void btn_delfilesClick();
    void btn_clearlistClick();
    void btn_startClick();
    void cbx_typeChange(int index);
    void cbx_delpicsClick(bool checked);
    void cbx_onlyMissingClick(bool checked);
    // The status column as wide as its longest word in the current language.
    void FitStatusColumn();
    // The file list's context menu.
    void act_saveCoverClick();
    void act_showCoverClick();
    // The row the context menu acts on; nothing when no row is selected.
    std::optional<std::size_t> SelectedFile() const;
    QString FilesCaption() const;
    void DropFiles(const std::vector<std::filesystem::path>& dropped);
    void ShowFileRows(const RowsChange& change);
    void ShowProgress();

    // --- WindowListener: what the core changed
    void FileRowsChanged(const RowsChange& change) override;
    void ResultRowsChanged(const RowsChange& change) override;
    void ImageRowsChanged(const RowsChange& change) override;
    void ControlsChanged() override;
    void PictureChanged() override;
    void SearchWordsRead(const std::string& artist, const std::string& album) override;
    void ShowMessage(const std::string& text, MessageKind kind) override;
    void ShowFolder(const std::string& folder) override;
    void RunJournalled(const LastRun& run) override;

    // --- TaskPoster: work of the core's threads comes back through the event loop.
    void Post(std::function<void()> task) override;

    // --- OnlineSearch.cpp
    void FillStoreList();
    void btn_searchClick();
    void lst_resultSelectItem(int row, bool selected);
    void cmb_amazonChange(int index);
    void edt_artistChange();
    void edt_albumChange();
    void btn_conErrorClick();
    void btn_stopSearchClick();
    void ResetPaging();
    bool ApplyProxy(const std::string& server, const std::string& port, const std::string& user,
                    const std::string& password);
    void ShowResultRows(const RowsChange& change);
    void ShowSearchState();
    QString ResultCaption() const;

    // --- LocalBrowser.cpp
    void StartLocalBrowser();
    void lst_folderFolderSelected(const std::string& folder);
    void lst_imagesSelectItem(int row, bool selected);
    void cbx_sameFolderClick(bool checked);
    void OpenStartFolder();
    // Opens the tree down to the folder and keeps it in view while the model lists the folders
    // on the way (it lists them in the background), until the user takes over the tree.
    void RevealFolder(const QString& folder);
    void KeepRevealedFolderInView();

    // --- Picture.cpp
    void ShowPicture();
    QString SizeText() const;
    // Ctrl+V: a picture, or a picture file, from the clipboard.
    void PastePicture();
    void EmptyTempFolder();
    void cbx_resizeClick(bool checked);
    void cbx_playerSafeClick(bool checked);
    void btn_save2Click();
    void btn_cancel2Click();
    void scr_jpegChange(int position);
    QString QualityText() const;
    std::filesystem::path TempFolder() const;

    // Reports selections of a row list to a handler taking (row, selected), the VCL way: the row
    // losing the selection first, then the row gaining it; a click on the selected row counts too.
    void ConnectItemSelected(QTableView* list, void (Tmainform::*handler)(int, bool));
    // The three lists' models over the core's rows.
    void CreateModels();
    QVariant FileCell(const FileRow& file, int column, int role) const;
    // "600 × 600", or "none".
    QString CoverSizeText(const CoverCell& cover) const;
    // A thumbnail as a list draws it; nothing for an empty one.
    QVariant Thumbnail(const PreviewPicture& picture) const;

    // Controls, named as the user-interface texts and tests know them.
    QFrame* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* lbl_lang = nullptr;
    QComboBox* cbx_lang = nullptr;
    QWidget* Panel2 = nullptr;
    QTabWidget* pg_top = nullptr;
    QWidget* tab_online = nullptr;
    QWidget* tab_local = nullptr;
    LibraryTab* tab_library = nullptr;
    QGroupBox* grp_search = nullptr;
    QLabel* lbl_source = nullptr;
    QComboBox* cmb_amazon = nullptr;
    QLabel* lbl_artist = nullptr;
    QLineEdit* edt_artist = nullptr;
    QLabel* lbl_album = nullptr;
    QLineEdit* edt_album = nullptr;
    QPushButton* btn_search = nullptr;
    QPushButton* btn_more = nullptr;
    QCheckBox* cbx_proxy = nullptr;
    QGroupBox* grp_result = nullptr;
    QTableView* lst_result = nullptr;
    RowsModel* resultsModel_ = nullptr;
    QFrame* pnl_proxy = nullptr;
    QLabel* lbl_proxySettings = nullptr;
    QLabel* lbl_server = nullptr;
    QLineEdit* edt_server = nullptr;
    QLabel* lbl_port = nullptr;
    QLineEdit* edt_port = nullptr;
    QLabel* lbl_user = nullptr;
    QLineEdit* edt_user = nullptr;
    QLabel* lbl_password = nullptr;
    QLineEdit* edt_password = nullptr;
    QPushButton* btn_save = nullptr;
    QPushButton* btn_cancel = nullptr;
    QFrame* pnl_wait = nullptr;
    QLabel* lbl_wait = nullptr;
    QLabel* lbl_conError = nullptr;
    // Why the last search failed, under the connection error.
    QLabel* lbl_conCause = nullptr;
    QPushButton* btn_conError = nullptr;
    QPushButton* btn_stopSearch = nullptr;
    // The waiting panel's sign: information while waiting, a warning after a failure.
    QLabel* img_wait = nullptr;
    QGroupBox* grp_local = nullptr;
    QWidget* Panel5 = nullptr;
    QSplitter* Splitter1 = nullptr;
    QTreeView* lst_folder = nullptr;
    QFileSystemModel* folderModel_ = nullptr;
    QTableView* lst_images = nullptr;
    RowsModel* imagesModel_ = nullptr;
    QCheckBox* cbx_sameFolder = nullptr;
    QWidget* Panel3 = nullptr;
    QGroupBox* grp_filelist = nullptr;
    QTableView* lst_files = nullptr;
    QAction* act_saveCover = nullptr;
    QAction* act_showCover = nullptr;
    RowsModel* filesModel_ = nullptr;
    QPushButton* btn_addFiles = nullptr;
    QPushButton* btn_delFiles = nullptr;
    QPushButton* btn_clearList = nullptr;
    QCheckBox* cbx_delpics = nullptr;
    QCheckBox* cbx_onlyMissing = nullptr;
    QLabel* lbl_image = nullptr;
    QLabel* Label2 = nullptr;
    QFrame* pnl_pic = nullptr;
    PreviewBox* img_local = nullptr;
    QLabel* lbl_type = nullptr;
    QComboBox* cbx_type = nullptr;
    QCheckBox* cbx_resize = nullptr;
    QCheckBox* cbx_playerSafe = nullptr;
    QFrame* pnl_resize = nullptr;
    QLabel* lbl_resize = nullptr;
    QLabel* lbl_maxWidth = nullptr;
    QLineEdit* edt_maxWidth = nullptr;
    QLabel* lbl_maxHeight = nullptr;
    QLineEdit* edt_maxHeight = nullptr;
    QLabel* lbl_jpeg = nullptr;
    QScrollBar* scr_jpeg = nullptr;
    QPushButton* btn_save2 = nullptr;
    QPushButton* btn_cancel2 = nullptr;
    QFrame* Panel4 = nullptr;
    QPushButton* btn_start = nullptr;
    QPushButton* btn_close = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    // The add-files dialog's settings; the dialog itself opens through dialogs_.
    OpenDialogOptions dlg_addfiles{QStringLiteral("Mp3 files (*.mp3 *.MP3)"), QStringLiteral("mp3"), {}};

    // The window's own state.
    ProgramFiles files_;
    std::unique_ptr<Dialogs> dialogs_;
    SettingsFile settingsFile_;
    // This window's own temp folder; made in FormCreate, removed with the window.
    std::unique_ptr<ProcessTempFolder> temp_;
    // The window's state and rules; made in FormCreate.
    std::unique_ptr<WindowCore> core_;
    bool shown_ = false;
    // The remembered folder the tree selects when the local tab is first opened.
    std::string startFolder_;
    // The folder the tree is to keep in view.
    QString revealFolder_;
    bool closeAfterRun_ = false;
    // The search state the waiting panel shows.
    SearchState shownSearchState_ = SearchState::Idle;
};

}  // namespace sleevit
