/*
 * Shows a library's albums in a sorted, filtered table beside a strip of candidate covers for the
 * selected album, and forwards clicks, drops and choices to LibraryCore. The core reports back
 * through the listener methods near the end, which refresh the table, the strip, the buttons and
 * the progress bar. The core counts albums by source row, so a row of the sorted view is mapped
 * back before it is passed on. The constructor builds the controls, ApplyTexts gives them their
 * words, and Start creates the core, which the handlers need before they can run.
 */
#include "app/LibraryTab.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "app/Dialogs.h"
#include "app/PreviewBox.h"
#include "app/RowsModel.h"

namespace sleevit {
namespace {

// The order is shared by the headers in ApplyTexts and the cases in AlbumCell. kColumns stays
// last, since its value, 6, is the number of columns.
enum Column { kCover, kArtist, kAlbum, kFiles, kState, kAction, kColumns };
// What the table sorts by: numbers as numbers, the rest by their text.
constexpr int kSortRole = Qt::UserRole + 1;
// The filter's entries before the single states.
enum FilterEntry { kAllButOk, kAll, kFirstState };

// The ratio sets how many picture pixels make one logical pixel: a picture 48 pixels wide with
// ratio 2 is drawn 24 wide, and stays sharp on a dense screen.
QPixmap Pixmap(const PreviewPicture& picture, qreal ratio) {
    QPixmap pixmap = QPixmap::fromImage(ToImage(picture.Pixels));
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

// The parent owns the control and deletes it with itself, so the tab keeps plain pointers.
template <typename Control>
Control* Named(QWidget* parent, const char* name) {
    auto* control = new Control(parent);
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

// The table's rows as the core's filter shows them, sorted by the sort role.
class AlbumsView : public QSortFilterProxyModel {
public:
    AlbumsView(std::function<bool(std::size_t)> shows, QObject* parent)
        : QSortFilterProxyModel(parent), shows_(std::move(shows)) {}

protected:
    // The row is the source model's, the same number the core uses, so it needs no mapping. The
    // parent index is ignored because the table is flat.
    bool filterAcceptsRow(int row, const QModelIndex&) const override {
        return shows_(static_cast<std::size_t>(row));
    }

private:
    std::function<bool(std::size_t)> shows_;
};

// decodeName turns the file system's bytes into text; encodeName is its counterpart on the way
// back to the core.
QString Native(const std::filesystem::path& path) { return QFile::decodeName(path.string().c_str()); }

}  // namespace

// The dialogs are kept by reference and must outlive the tab. There is no core yet, so what is
// built here has to work while core_ is null.
LibraryTab::LibraryTab(Texts texts, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent), texts_(std::move(texts)), dialogs_(dialogs) {
    setObjectName(QStringLiteral("tab_library"));
    CreateControls();
}

LibraryTab::~LibraryTab() = default;

// The settings are kept by pointer and also handed to the core, so they must outlive the tab. The
// tab passes itself twice: as the listener for changes and as the poster that brings tasks to its
// thread.
void LibraryTab::Start(SettingsRecord& settings, LibraryPlaces places) {
    settings_ = &settings;
    core_ = std::make_unique<LibraryCore>(settings, std::move(places), static_cast<LibraryListener&>(*this),
                                          static_cast<TaskPoster&>(*this));
    edt_libFolder->setText(QFile::decodeName(settings.LibraryFolder.c_str()));
    // The core has to exist by now, as this sets its filter. The entry matches the one ApplyTexts
    // selects the first time.
    cbx_libFilterChange(kAllButOk);
    LibraryControlsChanged();
}

void LibraryTab::CreateControls() {
    lbl_libFolder = Named<QLabel>(this, "lbl_libFolder");
    edt_libFolder = Named<QLineEdit>(this, "edt_libFolder");
    lbl_libFolder->setBuddy(edt_libFolder);
    btn_libChoose = Named<QPushButton>(this, "btn_libChoose");
    btn_libScan = Named<QPushButton>(this, "btn_libScan");
    lbl_libShow = Named<QLabel>(this, "lbl_libShow");
    cbx_libFilter = Named<QComboBox>(this, "cbx_libFilter");
    lbl_libShow->setBuddy(cbx_libFilter);
    lbl_libCount = Named<QLabel>(this, "lbl_libCount");
    prg_library = Named<QProgressBar>(this, "prg_library");
    prg_library->setTextVisible(false);
    prg_library->setMaximumHeight(10);

    // The model holds no rows but asks the core for them. Before Start the count is 0, so there is
    // no valid row for the cell function, which uses core_ directly. The six headers stay empty
    // until ApplyTexts sets them.
    albumsModel_ = new RowsModel(
        [this] { return core_ ? core_->Rows().size() : 0; },
        [this](std::size_t row, int column, int role) { return AlbumCell(core_->Rows()[row], column, role); },
        QStringList(kColumns, QString()), this);
    // The filter only asks the core, so a change of the core's filter or of an album's state shows
    // up after the view is invalidated.
    albumsView_ = new AlbumsView([this](std::size_t row) { return core_ && core_->Shows(row); }, this);
    albumsView_->setSourceModel(albumsModel_);
    albumsView_->setSortRole(kSortRole);
    // With an interval of 0 the timer fires once control is back in the event loop. Starting it
    // again before that only restarts it, so many starts in a row end in one timeout.
    refilter_ = new QTimer(this);
    refilter_->setSingleShot(true);
    refilter_->setInterval(0);
    connect(refilter_, &QTimer::timeout, albumsView_, &QSortFilterProxyModel::invalidate);
    lst_albums = Named<QTableView>(this, "lst_albums");
    // Setting a model gives the table a new selection model, so this has to come before the
    // connection to currentRowChanged below, which would otherwise hang on the old one.
    lst_albums->setModel(albumsView_);
    lst_albums->setSortingEnabled(true);
    lst_albums->sortByColumn(kArtist, Qt::AscendingOrder);
    lst_albums->setSelectionBehavior(QAbstractItemView::SelectRows);
    lst_albums->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lst_albums->verticalHeader()->hide();
    lst_albums->verticalHeader()->setDefaultSectionSize(26);
    lst_albums->horizontalHeader()->setStretchLastSection(true);
    // The short columns as wide as their words in the language loaded; names take the rest.
    for (int column : {kCover, kFiles, kState})
        lst_albums->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    lst_albums->setIconSize({24, 24});

    lbl_candidates = Named<QLabel>(this, "lbl_candidates");
    lst_candidates = Named<QListWidget>(this, "lst_candidates");
    lst_candidates->setViewMode(QListView::IconMode);
    lst_candidates->setFlow(QListView::TopToBottom);
    lst_candidates->setWrapping(false);
    lst_candidates->setSpacing(2);
    lst_candidates->setIconSize({48, 48});
    // Static keeps the tiles from being dragged about, so a tile stays where its candidate's index
    // puts it.
    lst_candidates->setMovement(QListView::Static);
    lst_candidates->setFixedWidth(150);
    lst_candidates->setAcceptDrops(true);
    lst_candidates->viewport()->setAcceptDrops(true);
    // Drag and drop events of a scrolling view go to its viewport, not to the list itself, so
    // eventFilter must watch the viewport to see them.
    lst_candidates->viewport()->installEventFilter(this);
    lbl_candidates->setBuddy(lst_candidates);

    btn_findCovers = Named<QPushButton>(this, "btn_findCovers");
    btn_libApply = Named<QPushButton>(this, "btn_libApply");
    btn_libStop = Named<QPushButton>(this, "btn_libStop");
    btn_libUndo = Named<QPushButton>(this, "btn_libUndo");

    auto* top = new QHBoxLayout;
    top->addWidget(lbl_libFolder);
    top->addWidget(edt_libFolder, 1);
    top->addWidget(btn_libChoose);
    top->addWidget(btn_libScan);
    top->addWidget(lbl_libShow);
    top->addWidget(cbx_libFilter);
    auto* status = new QHBoxLayout;
    status->addWidget(lbl_libCount);
    status->addWidget(prg_library, 1);
    auto* table = new QVBoxLayout;
    table->addLayout(status);
    table->addWidget(lst_albums, 1);
    auto* strip = new QVBoxLayout;
    strip->addWidget(lbl_candidates);
    strip->addWidget(lst_candidates, 1);
    auto* middle = new QHBoxLayout;
    middle->addLayout(table, 1);
    middle->addLayout(strip);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btn_findCovers);
    buttons->addWidget(btn_libApply);
    buttons->addWidget(btn_libStop);
    buttons->addStretch(1);
    buttons->addWidget(btn_libUndo);
    // Built with the tab as parent, this becomes the tab's layout. The inner layouts get their
    // owner when they are added to another one.
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(4, 4, 4, 4);
    page->setSpacing(3);
    page->addLayout(top);
    page->addLayout(middle, 1);
    page->addLayout(buttons);

    connect(btn_libChoose, &QPushButton::clicked, this, [this] { btn_libChooseClick(); });
    connect(btn_libScan, &QPushButton::clicked, this, [this] { btn_libScanClick(); });
    connect(edt_libFolder, &QLineEdit::returnPressed, this, [this] { btn_libScanClick(); });
    connect(btn_findCovers, &QPushButton::clicked, this, [this] { btn_findCoversClick(); });
    connect(btn_libApply, &QPushButton::clicked, this, [this] { btn_libApplyClick(); });
    connect(btn_libStop, &QPushButton::clicked, this, [this] { btn_libStopClick(); });
    connect(btn_libUndo, &QPushButton::clicked, this, [this] { btn_libUndoClick(); });
    // The activated signal comes from the user's choice alone. Refilling the box in ApplyTexts
    // changes its index without it, and so leaves the core's filter as it is.
    connect(cbx_libFilter, &QComboBox::activated, this, [this](int index) { cbx_libFilterChange(index); });
    connect(lst_albums->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { lst_albumsSelect(); });
    connect(lst_albums, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { lst_albumsDoubleClick(index); });
    connect(lst_candidates, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { lst_candidatesClick(lst_candidates->row(item)); });
}

// Can run again for another language, before or after Start. Texts that depend on albums are
// refreshed at the end, and only when there is a core.
void LibraryTab::ApplyTexts() {
    lbl_libFolder->setText(texts_(UIText::lib_folder));
    btn_libChoose->setText(texts_(UIText::lib_choose));
    btn_libScan->setText(texts_(UIText::lib_scan));
    lbl_libShow->setText(texts_(UIText::lib_show));
    // Clearing the box loses its index, so it is kept and put back. In the first call the box is
    // empty and gives -1, which becomes 0, the entry for all but the ok albums.
    const int filter = cbx_libFilter->currentIndex();
    cbx_libFilter->clear();
    cbx_libFilter->addItem(texts_(UIText::lib_allButOk));
    cbx_libFilter->addItem(texts_(UIText::lib_all));
    // The states follow in the order of kAlbumStates, which cbx_libFilterChange relies on to turn
    // an index back into a state.
    for (AlbumState state : kAlbumStates) cbx_libFilter->addItem(StateText(state));
    cbx_libFilter->setCurrentIndex(std::max(filter, 0));
    albumsModel_->SetHeaders({texts_(UIText::lib_cover), texts_(UIText::lib_artist),
                              texts_(UIText::lib_album), texts_(UIText::lib_files), texts_(UIText::lib_state),
                              texts_(UIText::lib_action)});
    lbl_candidates->setText(texts_(UIText::lib_candidates));
    btn_findCovers->setText(texts_(UIText::lib_findCovers));
    btn_libApply->setText(texts_(UIText::lib_apply));
    btn_libStop->setText(texts_(UIText::StopWork));
    // Every control is named for assistive technology by its caption; the others by their label.
    for (QWidget* control : std::initializer_list<QWidget*>{btn_libChoose, btn_libScan, btn_findCovers,
                                                            btn_libApply, btn_libStop, btn_libUndo})
        control->setAccessibleName(static_cast<QPushButton*>(control)->text().remove(QLatin1Char('.')));
    // The label's colon is dropped, so a caption such as "Folder:" is read out as "Folder".
    edt_libFolder->setAccessibleName(texts_(UIText::lib_folder).remove(QLatin1Char(':')).trimmed());
    cbx_libFilter->setAccessibleName(texts_(UIText::lib_show).remove(QLatin1Char(':')).trimmed());
    lst_albums->setAccessibleName(texts_(UIText::tab_library));
    lst_candidates->setAccessibleName(texts_(UIText::lib_candidates));
    prg_library->setAccessibleName(texts_(UIText::tab_library));
    lbl_libCount->setAccessibleName(texts_(UIText::tab_library));
    if (core_) {
        LibraryControlsChanged();
        // State and action words are made when a cell is asked for, so announcing all rows as
        // changed is enough to show them in the new language.
        albumsModel_->Show({RowsChange::Kind::Changed, 0, core_->Rows().size()});
        ShowCandidates();
    }
}

// --- the handlers

void LibraryTab::btn_libChooseClick() {
    const QString folder =
        QFileDialog::getExistingDirectory(this, texts_(UIText::lib_folder), edt_libFolder->text());
    // An empty name means the dialog was cancelled; the folder in the field and the table then
    // stay as they were.
    if (folder.isEmpty()) return;
    edt_libFolder->setText(folder);
    btn_libScanClick();
}

// The field is the source of the folder, whether typed, chosen or loaded from the settings. Its
// text goes back to the file system's encoding, the reverse of decodeName in Start.
void LibraryTab::btn_libScanClick() { core_->Scan(QFile::encodeName(edt_libFolder->text()).toStdString()); }

void LibraryTab::btn_findCoversClick() { core_->FindCovers(); }

void LibraryTab::btn_libApplyClick() {
    // More than one album selected: those; otherwise every sure album.
    std::vector<std::size_t> selected = SelectedAlbums();
    // A click that merely shows an album's candidates also leaves one row selected, so one row
    // does not count as a choice. With 0 or 1 selected the core gets an empty list; with 3 it gets
    // those 3.
    if (selected.size() < 2) selected.clear();
    core_->Apply(selected, settings_->PlayerSafe);
}

void LibraryTab::btn_libStopClick() { core_->Stop(); }

void LibraryTab::btn_libUndoClick() { core_->UndoLastRun(); }

// Index 0 sets AllButOk, index 1 leaves the filter at its defaults, and from 2 on a single state
// is picked: index 4 gives kAlbumStates[2]. The core is told first, because the view asks it about
// the rows as it filters anew.
void LibraryTab::cbx_libFilterChange(int index) {
    StateFilter filter;
    filter.AllButOk = index == kAllButOk;
    if (index >= kFirstState) filter.Only = kAlbumStates[static_cast<std::size_t>(index - kFirstState)];
    core_->SetFilter(filter);
    albumsView_->invalidate();
}

void LibraryTab::lst_albumsSelect() { core_->SelectAlbum(CurrentAlbum()); }

void LibraryTab::lst_albumsDoubleClick(const QModelIndex& index) {
    // FilesWanted is set from outside and may be empty; a double click then does nothing.
    if (!index.isValid() || !FilesWanted) return;
    FilesWanted(core_->FilesOf(static_cast<std::size_t>(albumsView_->mapToSource(index).row())));
}

// The index is the tile's position in the strip, which equals the candidate's position in the plan
// because ShowCandidates adds one tile per candidate in order.
void LibraryTab::lst_candidatesClick(int candidate) {
    if (const auto album = core_->SelectedAlbum(); album && candidate >= 0)
        core_->ChooseCandidate(*album, static_cast<std::size_t>(candidate));
}

// Lets a picture file be dropped on the strip as the selected album's cover. Returning true keeps
// the event from the list, whose own drag handling would otherwise take part; other events pass
// through.
bool LibraryTab::eventFilter(QObject* watched, QEvent* event) {
    if (watched != lst_candidates->viewport()) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
        // The enter and move events both derive from QDropEvent, so one cast serves the two. A
        // drag has to be accepted here for a drop to follow, so without an album or URLs nothing
        // can be dropped.
        auto* drag = static_cast<QDropEvent*>(event);
        if (drag->mimeData()->hasUrls() && core_->SelectedAlbum()) drag->acceptProposedAction();
        return true;
    }
    if (event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        const auto album = core_->SelectedAlbum();
        const QList<QUrl> urls = drop->mimeData()->urls();
        // Only the first URL counts, even when several files are dropped, and it must name a local
        // file. Web addresses are left unaccepted.
        if (album && !urls.isEmpty() && urls.front().isLocalFile()) {
            core_->ChoosePicture(*album, QFile::encodeName(urls.front().toLocalFile()).toStdString());
            drop->acceptProposedAction();
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Gives the current row, which is a single one even when several are selected. It is empty when
// nothing is current, and the core then gets no album in lst_albumsSelect.
std::optional<std::size_t> LibraryTab::CurrentAlbum() const {
    const QModelIndex current = lst_albums->selectionModel()->currentIndex();
    if (!current.isValid()) return std::nullopt;
    return static_cast<std::size_t>(albumsView_->mapToSource(current).row());
}

// selectedRows gives one index per row rather than one per cell, so no album appears twice. The
// numbers need not be in ascending order.
std::vector<std::size_t> LibraryTab::SelectedAlbums() const {
    std::vector<std::size_t> rows;
    for (const QModelIndex& index : lst_albums->selectionModel()->selectedRows())
        rows.push_back(static_cast<std::size_t>(albumsView_->mapToSource(index).row()));
    return rows;
}

// --- what the table shows

QString LibraryTab::StateText(AlbumState state) const {
    // Indexed by the state's numeric value, so the entries must keep the order of AlbumState, and
    // a new state needs its text at the same place.
    static constexpr UIText kTexts[] = {
        UIText::state_ok,    UIText::state_missing,       UIText::state_partial,   UIText::state_differs,
        UIText::state_small, UIText::state_notPlayerSafe, UIText::state_folderOnly};
    return texts_(kTexts[static_cast<std::size_t>(state)]);
}

// The tests run from the most final answer down: a finished album says so even if it still has a
// plan, and one without a plan shows nothing. Only a plan to fill with a chosen candidate gets as
// far as the source and size, such as 1000 × 1000 after the source's name.
QString LibraryTab::ActionText(const AlbumRow& row) const {
    if (row.Done) return texts_(UIText::act_done);
    if (!row.Plan) return {};
    const AlbumPlan& plan = *row.Plan;
    if (plan.Action == PlanAction::Unsure) return texts_(UIText::act_unsure);
    if (plan.Action != PlanAction::Fill || !plan.Chosen) return texts_(UIText::act_skip);
    const Candidate& chosen = plan.Candidates[*plan.Chosen];
    return QStringLiteral("%1 %2 \u00D7 %3")
        .arg(QString::fromUtf8(SourceName(chosen.Source).data(),
                               static_cast<qsizetype>(SourceName(chosen.Source).size())))
        .arg(chosen.Width())
        .arg(chosen.Height());
}

// Answers the model for one cell and one role. An empty QVariant means there is nothing to show
// for that role, and Qt then uses its default.
QVariant LibraryTab::AlbumCell(const AlbumRow& row, int column, int role) const {
    const Album& album = row.Scanned;
    // Sort keys are settled first, for all columns. Files compare as numbers, so 9 comes before
    // 10, where text would put 10 first. An album without a cover counts as 0, and states go by
    // their numeric order rather than by their translated words.
    if (role == kSortRole) {
        switch (column) {
            case kCover:
                return album.Covers.empty() ? 0 : album.Covers.front().LongestEdge();
            case kFiles:
                return static_cast<qulonglong>(album.Files.size());
            case kState:
                return static_cast<int>(album.State);
            default:
                // Artist, album and action sort by what they display, in lower case so that
                // capitals make no difference. The inner call asks for the display role and so
                // cannot come back here.
                return AlbumCell(row, column, Qt::DisplayRole).toString().toLower();
        }
    }
    switch (column) {
        case kCover:
            if (role == Qt::DecorationRole && row.Cover.Pixels.Width() > 0)
                return Pixmap(row.Cover, std::max(2.0, devicePixelRatioF()));
            if (role == Qt::DisplayRole && album.Covers.empty()) return QStringLiteral("\u2013");
            if (role == Qt::ToolTipRole && !album.Covers.empty() && album.Covers.front().Info)
                return QStringLiteral("%1 \u00D7 %2")
                    .arg(album.Covers.front().Info->Width)
                    .arg(album.Covers.front().Info->Height);
            break;
        case kArtist:
            if (role == Qt::DisplayRole) return QString::fromStdString(album.Artist);
            break;
        case kAlbum:
            if (role == Qt::DisplayRole) return QString::fromStdString(album.Title);
            if (role == Qt::ToolTipRole) return Native(album.Folder);
            break;
        case kFiles:
            if (role == Qt::DisplayRole) return static_cast<qulonglong>(album.Files.size());
            break;
        case kState:
            if (role == Qt::DisplayRole) return StateText(album.State);
            break;
        case kAction:
            if (role == Qt::DisplayRole) return ActionText(row);
            if (role == Qt::ToolTipRole && row.Plan) return QString::fromStdString(row.Plan->Why);
            break;
        default:
            break;
    }
    return {};
}

// Rebuilds the whole strip from the selected album's plan. It is cleared first, so it ends up
// empty when no album is selected or the album has no plan.
void LibraryTab::ShowCandidates() {
    lst_candidates->clear();
    const auto album = core_->SelectedAlbum();
    if (!album || !core_->Rows()[*album].Plan) return;
    const AlbumPlan& plan = *core_->Rows()[*album].Plan;
    const std::vector<CandidateTile>& tiles = core_->Tiles();
    for (std::size_t i = 0; i < plan.Candidates.size(); ++i) {
        const Candidate& candidate = plan.Candidates[i];
        const QString source = QString::fromUtf8(SourceName(candidate.Source).data(),
                                                 static_cast<qsizetype>(SourceName(candidate.Source).size()));
        const QString text = QStringLiteral("%1\n%2 \u00D7 %3\n%4 KB")
                                 .arg(source)
                                 .arg(candidate.Width())
                                 .arg(candidate.Height())
                                 .arg((candidate.Bytes + 1023) / 1024);
        // Given the list as parent, the item adds itself at the end and belongs to the list.
        auto* item = new QListWidgetItem(text, lst_candidates);
        // Tiles match candidates by index, but there may be fewer of them or some without pixels;
        // such a candidate is shown by its text alone.
        if (i < tiles.size() && tiles[i].Picture.Pixels.Width() > 0)
            item->setIcon(QIcon(Pixmap(tiles[i].Picture, std::max(1.0, devicePixelRatioF()))));
        // For a rejected candidate the tooltip gives the reason in place of the title.
        item->setToolTip(
            QString::fromStdString(candidate.Rejected.empty() ? candidate.Title : candidate.Rejected));
        // Chosen is optional, and an empty one equals no index, so without a choice no tile is
        // marked.
        if (plan.Chosen == i) {
            QFont bold = item->font();
            bold.setBold(true);
            item->setFont(bold);
            item->setSelected(true);
        }
    }
}

QString LibraryTab::UndoText() const {
    const auto& run = core_->UndoableRun();
    if (!run) return texts_(UIText::lib_undo);
    const QString started = QString::fromStdString(run->Started);
    // A run that counts no albums gets a text with just its start and its number of files.
    if (run->Albums == 0) return texts_(UIText::lib_undoFiles).arg(started).arg(run->Files);
    return texts_(UIText::lib_undoRun).arg(started).arg(run->Albums).arg(run->Files);
}

// --- what the core changed

void LibraryTab::AlbumRowsChanged(const RowsChange& change) {
    albumsModel_->Show(change);
    // Sorted and filtered once after a burst of changes (a plan posts one per album), not per row.
    if (change.What == RowsChange::Kind::Changed) refilter_->start();
}

// Takes the enabled states and figures afresh from the core, so it can be called at any time once
// the core exists.
void LibraryTab::LibraryControlsChanged() {
    btn_libScan->setEnabled(core_->ScanEnabled());
    btn_libChoose->setEnabled(core_->ScanEnabled());
    btn_findCovers->setEnabled(core_->FindEnabled());
    btn_libApply->setEnabled(core_->ApplyEnabled());
    btn_libStop->setEnabled(core_->StopEnabled());
    btn_libUndo->setEnabled(core_->UndoEnabled());
    btn_libUndo->setText(UndoText());
    btn_libUndo->setAccessibleName(UndoText());
    lbl_libCount->setText(
        texts_(UIText::lib_count).arg(core_->Rows().size()).arg(static_cast<qulonglong>(core_->FileCount())));
    const bool working = core_->Work() != LibraryWork::Idle;
    prg_library->setVisible(working);
    // The maximum goes first, because the bar ignores a value beyond it: after a run of 10, a
    // value of 150 would be lost if the new total of 200 were not yet set. A total of 0 makes the
    // bar show plain activity without a measure.
    prg_library->setMaximum(static_cast<int>(core_->ProgressTotal()));
    prg_library->setValue(static_cast<int>(core_->ProgressDone()));
}

void LibraryTab::CandidatesChanged() { ShowCandidates(); }

void LibraryTab::LibraryMessage(const std::string& text) {
    dialogs_.ShowMessage(this, QString::fromStdString(text), MessageKind::Warning);
}

void LibraryTab::LibraryRunEnded(const LibraryRunEnd& end) {
    // Whoever set FilesWritten hears of the run before the message is shown, after an undo as well
    // as after an apply.
    if (FilesWritten) FilesWritten();
    // Only the undo text takes the number of files left, so its words need three places and those
    // for an apply two.
    QString text = end.Undo ? texts_(UIText::lib_undone).arg(end.Written).arg(end.Left).arg(end.Failed)
                            : texts_(UIText::lib_applied).arg(end.Written).arg(end.Failed);
    for (const std::string& error : end.Errors) text += QLatin1Char('\n') + QString::fromStdString(error);
    dialogs_.ShowMessage(this, text, end.Failed > 0 ? MessageKind::Warning : MessageKind::Information);
}

// The task runs later, from the event loop of the tab's thread, even when posted from that same
// thread. This lets work elsewhere hand over tasks that touch widgets. A task still waiting when
// the tab is destroyed is dropped.
void LibraryTab::Post(std::function<void()> task) {
    QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

}  // namespace sleevit
