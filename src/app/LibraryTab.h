#pragma once
// The library tab: a music folder scanned into a table of albums with their states, the covers
// proposed for them, and the runs that fill them and undo the last fill. The handlers read the
// controls, make one call into the library core (LibraryCore) and redraw from what it holds.
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "settings/Language.h"
#include "window/LibraryCore.h"
#include "window/TaskPoster.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class QTimer;

namespace sleevit {

class Dialogs;
class RowsModel;

class LibraryTab : public QWidget, private LibraryListener, private TaskPoster {
    Q_OBJECT

public:
    using Texts = std::function<QString(UIText)>;

    LibraryTab(Texts texts, Dialogs& dialogs, QWidget* parent);
    ~LibraryTab() override;

    // Makes the core over the window's settings; the folder field shows LibraryFolder.
    void Start(SettingsRecord& settings, LibraryPlaces places);
    void ApplyTexts();
    LibraryCore& Core() { return *core_; }

    // Double-click on an album: its files, for the per-file list.
    std::function<void(const std::vector<std::string>& files)> FilesWanted;
    // A fill or an undo ended: files of the per-file list may have changed.
    std::function<void()> FilesWritten;

protected:
    // A picture file dropped on the candidates strip.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void btn_libChooseClick();
    void btn_libScanClick();
    void btn_findCoversClick();
    void btn_libApplyClick();
    void btn_libStopClick();
    void btn_libUndoClick();
    void cbx_libFilterChange(int index);
    void lst_albumsSelect();
    void lst_albumsDoubleClick(const QModelIndex& index);
    void lst_candidatesClick(int candidate);
    // The album row of the table's current row; nothing when none is selected.
    std::optional<std::size_t> CurrentAlbum() const;
    std::vector<std::size_t> SelectedAlbums() const;
    QVariant AlbumCell(const AlbumRow& row, int column, int role) const;
    QString StateText(AlbumState state) const;
    QString ActionText(const AlbumRow& row) const;
    void ShowCandidates();
    QString UndoText() const;

    // --- LibraryListener
    void AlbumRowsChanged(const RowsChange& change) override;
    void LibraryControlsChanged() override;
    void CandidatesChanged() override;
    void LibraryMessage(const std::string& text) override;
    void LibraryRunEnded(const LibraryRunEnd& end) override;
    // --- TaskPoster
    void Post(std::function<void()> task) override;

    Texts texts_;
    Dialogs& dialogs_;
    SettingsRecord* settings_ = nullptr;
    std::unique_ptr<LibraryCore> core_;

    QLabel* lbl_libFolder = nullptr;
    QLineEdit* edt_libFolder = nullptr;
    QPushButton* btn_libChoose = nullptr;
    QPushButton* btn_libScan = nullptr;
    QLabel* lbl_libShow = nullptr;
    QComboBox* cbx_libFilter = nullptr;
    QLabel* lbl_libCount = nullptr;
    QProgressBar* prg_library = nullptr;
    QTableView* lst_albums = nullptr;
    RowsModel* albumsModel_ = nullptr;
    QSortFilterProxyModel* albumsView_ = nullptr;
    QTimer* refilter_ = nullptr;
    QLabel* lbl_candidates = nullptr;
    QListWidget* lst_candidates = nullptr;
    QPushButton* btn_findCovers = nullptr;
    QPushButton* btn_libApply = nullptr;
    QPushButton* btn_libStop = nullptr;
    QPushButton* btn_libUndo = nullptr;
};

}  // namespace sleevit
