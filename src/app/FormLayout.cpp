// The window's controls: a fixed client area with the header, the page control of the two
// picture sources and the lower area (file list, picture, bottom bar); the three panels that
// are laid over the middle of a region; tab order and the handler bindings.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "app/Icons.h"
#include "app/LibraryTab.h"
#include "app/PreviewBox.h"
#include "app/RowsModel.h"
#include "app/Tmainform.h"
#include "platform/ProgramIdentity.h"
#include "window/PictureTypes.h"

namespace sleevit {
namespace {

// The client area and its three bands. The width leaves room for the wider fonts of this
// platform (the layout was drawn for MS Sans Serif) and for German and French captions.
constexpr int kClientWidth = 640;
// The height has two lines more than the layout was drawn with: one for the picture type's label,
// one for the player-safe check box below the resize check box.
constexpr int kClientHeight = 591;
// The three bands add up to the client height, 49 + 201 + 341 = 591, so a change to one needs the
// same change in kClientHeight. The bottom bar's 46 pixels lie inside the lower band.
constexpr int kHeaderHeight = 49;
constexpr int kPagesHeight = 201;
constexpr int kLowerHeight = 341;
constexpr int kBottomBarHeight = 46;
// The side of the covers' thumbnails in the lists.
constexpr int kThumbnailSide = 24;
// The window's text size; the header's title is larger.
constexpr int kFontPixels = 11;
constexpr int kTitlePixels = 19;
// Light yellow of the panels laid over the window, and the red of titles.
const QColor kPanelColour(0xFF, 0xFF, 0xE1);
const QColor kTitleRed(0xFF, 0x00, 0x00);

// Keeps a panel in the middle of the widget it lies over, whatever size either takes.
class CentredOverlay : public QObject {
public:
    // The filter is a child of the panel and is deleted with it, so callers keep no pointer. The
    // panel must already have its parent and its layout, since both are used here.
    explicit CentredOverlay(QWidget* panel) : QObject(panel), panel_(panel) {
        // Ties the panel's size to its layout's size hint: when a label inside is shown, hidden or
        // given a longer text, the panel resizes itself, and that Resize event centres it again.
        panel->layout()->setSizeConstraint(QLayout::SetFixedSize);
        panel->installEventFilter(this);
        // The parent is watched as well, because a larger window moves the middle without changing
        // the panel's own size.
        panel->parentWidget()->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
            const QRect area = panel_->parentWidget()->rect();
            // In a parent 640 wide the centre is at x = 319, and in a panel 300 wide at 149, so
            // the panel moves to x = 170 and leaves 170 pixels on either side.
            panel_->move(area.center() - panel_->rect().center());
            panel_->raise();
        }
        // Returning false lets the watched widget handle the event too; this filter just adds the
        // move.
        return false;
    }

private:
    QWidget* panel_;
};

// Creates a widget or action with the given constructor arguments and an object name by which
// findChild can look it up. Unless a parent is among the arguments, the result has no owner yet,
// so the caller must put it into a layout, tab or splitter that takes it over.
template <typename Widget, typename... Args>
Widget* Named(const char* name, Args&&... args) {
    auto* widget = new Widget(std::forward<Args>(args)...);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QPushButton* Button(const char* name, const char* themeIcon, QStyle::StandardPixmap icon) {
    auto* button = Named<QPushButton>(name);
    button->setIcon(ThemeIcon(themeIcon, icon));
    return button;
}

// Setting the colour alone would not show on a child widget, which by default lets its parent's
// background through; filling the background turns the painting on.
void Paint(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

QLabel* Title(const char* name) {
    auto* label = Named<QLabel>(name);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, kTitleRed);
    label->setPalette(palette);
    return label;
}

QLabel* PanelIcon(const char* name, const char* themeIcon, QStyle::StandardPixmap icon) {
    auto* label = Named<QLabel>(name);
    label->setPixmap(ThemeIcon(themeIcon, icon).pixmap(32, 32));
    label->setAlignment(Qt::AlignTop);
    return label;
}

// The panel is a child of the widget it covers but is not put into that widget's layout, so it
// floats above the other controls and takes no room. The caller adds a layout and then a
// CentredOverlay, in that order.
QFrame* OverlayPanel(const char* name, QWidget* over) {
    auto* panel = Named<QFrame>(name, over);
    panel->setFrameShape(QFrame::Box);
    Paint(panel, kPanelColour);
    panel->hide();
    return panel;
}

// A report-style list over the model: grid lines, whole rows, one selected row at a time; the
// columns take the widths given.
QTableView* ReportList(const char* name, RowsModel* model, std::initializer_list<int> widths) {
    auto* list = Named<QTableView>(name);
    // The model comes first, because the header has sections only for a model's columns; widths
    // and resize modes set before it would have nothing to apply to. Setting the model also
    // creates the selection model that ConnectItemSelected listens to.
    list->setModel(model);
    list->setShowGrid(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setWordWrap(false);
    // Tab leaves the list instead of going from cell to cell, so the order set in SetTabOrder can
    // go on past it.
    list->setTabKeyNavigation(false);
    list->verticalHeader()->hide();
    list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 4);
    list->horizontalHeader()->setHighlightSections(false);
    list->horizontalHeader()->setStretchLastSection(false);
    int column = 0;
    // Widths go to the columns from 0 on: {270, 65} gives column 0 270 pixels and column 1 65. The
    // stretching set below then overrides the first one, and columns without an entry keep the
    // header's default width.
    for (const int width : widths) list->setColumnWidth(column++, width);
    // The first column takes what the others leave, so no blank strip remains at the right.
    list->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    return list;
}

// The picture files that can be dropped or pasted as the picture.
bool IsPictureFileName(const QString& name) {
    // Goes by the ending alone, in any letter case: Front.JPG passes, cover.gif does not. The
    // file's content is not looked at here.
    return name.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive) ||
           name.endsWith(QLatin1String(".jpeg"), Qt::CaseInsensitive) ||
           name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive);
}

// Puts the pairs into rows from 0 on, label left and field right. The buddy link lets a label's
// mnemonic key move the focus to its field. The grid has no parent yet, so the caller must install
// it in a widget or another layout.
QGridLayout* LabelledFields(std::initializer_list<std::pair<QLabel*, QWidget*>> rows) {
    auto* grid = new QGridLayout;
    int row = 0;
    for (const auto& [label, field] : rows) {
        label->setBuddy(field);
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1);
        ++row;
    }
    return grid;
}

}  // namespace

// Runs a handler and shows a std::exception thrown from it as a warning. Exceptions must not
// travel through Qt's event loop, so code called from a signal or an event goes through here if it
// can throw. Other thrown types are not caught.
template <typename Handler>
void Tmainform::Guarded(Handler&& handler) {
    try {
        handler();
    } catch (const std::exception& failure) {
        ShowMessage(failure.what(), MessageKind::Warning);
    }
}

// Builds the whole window, in an order the steps depend on: the lists need their models when they
// are made, the overlay panels need the widgets they cover, and the tab order and the handlers
// need all the controls to exist.
void Tmainform::CreateControls() {
    QFont base = font();
    base.setPixelSize(kFontPixels);
    setFont(base);
    // The window opens at its drawn size and may be made larger, never smaller.
    setMinimumSize(kClientWidth, kClientHeight);
    resize(kClientWidth, kClientHeight);
    // A picture file may be dropped anywhere; the file list takes MP3 files and folders.
    setAcceptDrops(true);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setWindowIcon(ProgramIcon());
    setWindowTitle(Caption());
    CreateModels();

    // The layout installs itself on the window, and widgets added to it become the window's
    // children, which Qt deletes along with it. That is why the controls made here are not deleted
    // by hand.
    auto* window = new QVBoxLayout(this);
    window->setContentsMargins(0, 0, 0, 0);
    window->setSpacing(0);
    window->addWidget(CreateHeader());

    Panel2 = Named<QWidget>("Panel2");
    auto* panel2 = new QVBoxLayout(Panel2);
    panel2->setContentsMargins(4, 2, 4, 0);
    panel2->setSpacing(0);
    pg_top = Named<QTabWidget>("pg_top");
    pg_top->tabBar()->setElideMode(Qt::ElideNone);
    // Extra height goes to the result list and the folder tree above, and to the file list below.
    pg_top->setMinimumHeight(kPagesHeight - 2);
    // Hidden while all pictures are removed; the lower area stays where it is.
    QSizePolicy keepPlace = pg_top->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    pg_top->setSizePolicy(keepPlace);
    pg_top->addTab(CreateOnlineTab(), QString());
    pg_top->addTab(CreateLocalTab(), QString());
    // The tab is given a function for its texts, not the texts themselves, so a lookup goes to the
    // window's Text at the time of the call.
    tab_library = new LibraryTab([this](UIText id) { return Text(id); }, *dialogs_, pg_top);
    // Its files go into the per-file list, for work by hand.
    tab_library->FilesWanted = [this](const std::vector<std::string>& files) {
        // The error of a failed add is shown here and does not travel back into the tab that made
        // the call.
        Guarded([&] { core_->AddFiles(files); });
    };
    tab_library->FilesWritten = [this] { core_->RereadCovers(); };
    pg_top->addTab(tab_library, QString());
    // Both parts have stretch 1, so height beyond what they need is shared between the tabs and
    // the lower area.
    panel2->addWidget(pg_top, 1);
    panel2->addWidget(CreateLowerArea(), 1);
    window->addWidget(Panel2);

    // The first two panels are children of the online page, so they are out of sight while another
    // tab is chosen. The resize panel belongs to the lower area and does not depend on the chosen
    // tab.
    CreateProxyPanel(tab_online);
    CreateWaitPanel(tab_online);
    CreateResizePanel(Panel3);
    SetTabOrder();
    ConnectHandlers();
}

QWidget* Tmainform::CreateHeader() {
    Panel1 = Named<QFrame>("Panel1");
    Panel1->setFixedHeight(kHeaderHeight);
    Paint(Panel1, Qt::white);
    Label1 = Named<QLabel>("Label1", QStringLiteral("Sleevit Pro 1.13"));
    // A font set on the label itself takes the place of the window's 11 pixel font, which the
    // label would otherwise inherit.
    QFont title(QStringLiteral("Arial"));
    title.setPixelSize(kTitlePixels);
    Label1->setFont(title);
    QPalette red = Label1->palette();
    red.setColor(QPalette::WindowText, kTitleRed);
    Label1->setPalette(red);
    lbl_lang = Named<QLabel>("lbl_lang");
    cbx_lang = Named<QComboBox>("cbx_lang");
    cbx_lang->setFixedWidth(163);
    lbl_lang->setBuddy(cbx_lang);

    auto* language = new QVBoxLayout;
    language->setSpacing(1);
    language->addWidget(lbl_lang);
    language->addWidget(cbx_lang);
    auto* header = new QHBoxLayout(Panel1);
    header->setContentsMargins(8, 3, 8, 3);
    header->addWidget(Label1);
    // The stretch takes the spare width, which keeps the title at the left and the language box at
    // the right in a wider window.
    header->addStretch();
    header->addLayout(language);
    return Panel1;
}

// Builds the page without a parent; adding it to pg_top in CreateControls hands it over. The
// search group keeps a fixed width, and the result list takes the rest.
QWidget* Tmainform::CreateOnlineTab() {
    tab_online = Named<QWidget>("tab_online");
    grp_search = Named<QGroupBox>("grp_search");
    lbl_source = Named<QLabel>("lbl_source");
    cmb_amazon = Named<QComboBox>("cmb_amazon");
    lbl_artist = Named<QLabel>("lbl_artist");
    edt_artist = Named<QLineEdit>("edt_artist");
    lbl_album = Named<QLabel>("lbl_album");
    edt_album = Named<QLineEdit>("edt_album");
    btn_search = Button("btn_search", "edit-find", QStyle::SP_FileDialogContentsView);
    btn_more = Button("btn_more", "go-down", QStyle::SP_ArrowDown);
    btn_more->hide();
    cbx_proxy = Named<QCheckBox>("cbx_proxy");
    FillStoreList();

    auto* search =
        LabelledFields({{lbl_source, cmb_amazon}, {lbl_artist, edt_artist}, {lbl_album, edt_album}});
    search->setVerticalSpacing(4);
    // Search and Search more take turns in one place.
    search->addWidget(btn_search, 3, 1);
    search->addWidget(btn_more, 3, 1);
    search->addWidget(cbx_proxy, 4, 0, 1, 2);
    // Row 5 holds nothing and takes the spare height, so the rows above stay close together at the
    // top of the group.
    search->setRowStretch(5, 1);
    grp_search->setLayout(search);
    grp_search->setFixedWidth(280);

    grp_result = Named<QGroupBox>("grp_result");
    lst_result = ReportList("lst_result", resultsModel_, {230, 95});
    // Replaces the row height ReportList took from the font: 24 + 2 = 26 pixels leave a thumbnail
    // one pixel above and one below.
    lst_result->verticalHeader()->setDefaultSectionSize(kThumbnailSide + 2);
    lst_result->setIconSize(QSize(kThumbnailSide, kThumbnailSide));
    // Room for the thirteen digits of an EAN in this platform's font.
    const int eanWidth = lst_result->fontMetrics().horizontalAdvance(QStringLiteral("0000000000000")) + 14;
    // The width is measured, with 95 pixels as the floor: digits 7 pixels wide give 13 * 7 + 14 =
    // 105, which is used, while digits of 6 give 92 and the column stays at 95.
    lst_result->setColumnWidth(1, std::max(95, eanWidth));
    // A title may be edited in place; the edit is only shown.
    lst_result->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    auto* results = new QVBoxLayout(grp_result);
    results->setContentsMargins(4, 2, 4, 4);
    results->addWidget(lst_result);

    auto* page = new QHBoxLayout(tab_online);
    page->setContentsMargins(4, 4, 4, 4);
    page->addWidget(grp_search);
    page->addWidget(grp_result, 1);
    return tab_online;
}

QWidget* Tmainform::CreateLocalTab() {
    tab_local = Named<QWidget>("tab_local");
    grp_local = Named<QGroupBox>("grp_local");
    Panel5 = Named<QWidget>("Panel5");
    Splitter1 = Named<QSplitter>("Splitter1", Qt::Horizontal);
    Splitter1->setHandleWidth(3);
    Splitter1->setChildrenCollapsible(false);

    folderModel_ = new QFileSystemModel(this);
    // The tree shows folders and drives but no files, and leaves out the entries for the folder
    // itself and its parent.
    folderModel_->setFilter(QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot);
    // QFileSystemModel reads folders in the background, so rows can appear long after this call.
    // ConnectHandlers therefore listens to its row signals to keep a revealed folder in view.
    folderModel_->setRootPath(QStringLiteral("/"));
    lst_folder = Named<QTreeView>("lst_folder");
    lst_folder->setModel(folderModel_);
    // Column 0 holds the folder's name; the model's other columns, such as size and date, are
    // hidden.
    for (int column = 1; column < folderModel_->columnCount(); ++column) lst_folder->hideColumn(column);
    lst_folder->setHeaderHidden(true);
    lst_folder->setIndentation(19);
    lst_folder->setRootIsDecorated(false);
    lst_folder->setSelectionMode(QAbstractItemView::SingleSelection);
    lst_folder->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lst_folder->setDragDropMode(QAbstractItemView::NoDragDrop);
    // Once the user scrolls, clicks or types in the tree, it stays where the user puts it.
    lst_folder->viewport()->installEventFilter(this);
    // The tree needs two filters because mouse and wheel events arrive at its viewport, while key
    // presses arrive at the tree itself.
    lst_folder->installEventFilter(this);

    lst_images = ReportList("lst_images", imagesModel_, {175});
    Splitter1->addWidget(lst_folder);
    Splitter1->addWidget(lst_images);
    // With factors 1 and 0 the tree takes the extra width when the window grows, and the image
    // list keeps the width it has.
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    Splitter1->setSizes({360, 201});
    auto* panel5 = new QHBoxLayout(Panel5);
    panel5->setContentsMargins(0, 0, 0, 0);
    panel5->addWidget(Splitter1);

    cbx_sameFolder = Named<QCheckBox>("cbx_sameFolder");
    auto* group = new QVBoxLayout(grp_local);
    group->setContentsMargins(4, 2, 4, 4);
    group->setSpacing(3);
    group->addWidget(Panel5, 1);
    group->addWidget(cbx_sameFolder);
    auto* page = new QVBoxLayout(tab_local);
    page->setContentsMargins(4, 4, 4, 4);
    page->addWidget(grp_local);
    return tab_local;
}

QWidget* Tmainform::CreateLowerArea() {
    Panel3 = Named<QWidget>("Panel3");
    // The minimum covers the file list, the picture and the bottom bar together. The row above the
    // bar has the stretch, so added height goes there while the bar keeps its fixed height.
    Panel3->setMinimumHeight(kLowerHeight);
    auto* work = new QHBoxLayout;
    work->setContentsMargins(0, 3, 0, 2);
    work->addWidget(CreateFileListGroup(), 1);
    work->addWidget(CreatePictureArea());
    auto* lower = new QVBoxLayout(Panel3);
    lower->setContentsMargins(0, 0, 0, 0);
    lower->setSpacing(0);
    lower->addLayout(work, 1);
    lower->addWidget(CreateBottomBar());
    return Panel3;
}

QWidget* Tmainform::CreateFileListGroup() {
    grp_filelist = Named<QGroupBox>("grp_filelist");
    lst_files = ReportList("lst_files", filesModel_, {270, 65});
    // Drops on a table arrive at its viewport, so the viewport must accept them and is the object
    // to watch. eventFilter answers them there, apart from the window's own handling of dropped
    // pictures.
    lst_files->viewport()->setAcceptDrops(true);
    lst_files->viewport()->installEventFilter(this);
    // Room for the covers' thumbnails.
    lst_files->verticalHeader()->setDefaultSectionSize(kThumbnailSide + 2);
    lst_files->setIconSize(QSize(kThumbnailSide, kThumbnailSide));
    // The third column is not in the widths passed to ReportList and gets 24 + 60 = 84 pixels
    // here.
    lst_files->setColumnWidth(2, kThumbnailSide + 60);
    act_saveCover = Named<QAction>("act_saveCover", this);
    act_showCover = Named<QAction>("act_showCover", this);
    // Under ActionsContextMenu the list's actions themselves form the right-click menu, in the
    // order they are added: show first, then save.
    lst_files->addAction(act_showCover);
    lst_files->addAction(act_saveCover);
    lst_files->setContextMenuPolicy(Qt::ActionsContextMenu);
    btn_addFiles = Button("btn_addFiles", "list-add", QStyle::SP_DialogOpenButton);
    btn_delFiles = Button("btn_delFiles", "list-remove", QStyle::SP_TrashIcon);
    btn_clearList = Button("btn_clearList", "edit-clear-all", QStyle::SP_DialogResetButton);
    cbx_delpics = Named<QCheckBox>("cbx_delpics");
    cbx_onlyMissing = Named<QCheckBox>("cbx_onlyMissing");
    // Both start disabled, which fits an empty list, until ControlsChanged takes their state from
    // the core.
    btn_delFiles->setEnabled(false);
    btn_clearList->setEnabled(false);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    buttons->addWidget(btn_addFiles);
    buttons->addWidget(btn_delFiles);
    buttons->addWidget(btn_clearList);
    buttons->addStretch();
    auto* group = new QVBoxLayout(grp_filelist);
    group->setContentsMargins(4, 2, 4, 4);
    group->setSpacing(4);
    group->addWidget(lst_files, 1);
    group->addLayout(buttons);
    group->addWidget(cbx_delpics);
    group->addWidget(cbx_onlyMissing);
    return grp_filelist;
}

QWidget* Tmainform::CreatePictureArea() {
    auto* area = Named<QWidget>("pnl_picture");
    lbl_image = Named<QLabel>("lbl_image");
    Label2 = Named<QLabel>("Label2");
    Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    pnl_pic = Named<QFrame>("pnl_pic");
    pnl_pic->setFrameShape(QFrame::Box);
    pnl_pic->setFixedSize(183, 183);
    img_local = Named<PreviewBox>("img_local", pnl_pic);
    // The preview is placed by hand, as the frame has no layout. An even border of 2 pixels leaves
    // 183 - 4 = 179 for the picture.
    img_local->move(2, 2);
    lbl_type = Named<QLabel>("lbl_type");
    cbx_type = Named<QComboBox>("cbx_type");
    lbl_type->setBuddy(cbx_type);
    // The position of an entry is what cbx_typeChange passes to the core, so the order of
    // kPictureTypeEntries carries meaning and must not be changed for looks. The length is passed
    // along because a string_view need not end in a null character.
    for (const std::string_view entry : kPictureTypeEntries)
        cbx_type->addItem(QString::fromLatin1(entry.data(), static_cast<qsizetype>(entry.size())));
    // The closed box asks for room for 12 characters, not for its longest entry, so a long entry
    // does not press against the area's fixed width of 220.
    cbx_type->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbx_type->setMinimumContentsLength(12);
    // The opened list is sized apart from the box, by its longest entry plus 8 pixels, so entries
    // cut short in the box can be read in full there.
    cbx_type->view()->setMinimumWidth(cbx_type->view()->sizeHintForColumn(0) + 8);
    cbx_resize = Named<QCheckBox>("cbx_resize");
    cbx_playerSafe = Named<QCheckBox>("cbx_playerSafe");

    auto* caption = new QHBoxLayout;
    caption->addWidget(lbl_image);
    caption->addStretch();
    caption->addWidget(Label2);
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(4, 2, 4, 0);
    column->setSpacing(3);
    column->addLayout(caption);
    column->addWidget(pnl_pic, 0, Qt::AlignHCenter);
    column->addWidget(lbl_type);
    column->addWidget(cbx_type);
    column->addWidget(cbx_resize);
    column->addWidget(cbx_playerSafe);
    column->addStretch();
    area->setFixedWidth(220);
    return area;
}

QWidget* Tmainform::CreateBottomBar() {
    Panel4 = Named<QFrame>("Panel4");
    Panel4->setFrameShape(QFrame::Panel);
    Panel4->setFrameShadow(QFrame::Sunken);
    Panel4->setFixedHeight(kBottomBarHeight);
    btn_start = Button("btn_start", "media-playback-start", QStyle::SP_MediaPlay);
    btn_start->setEnabled(false);
    btn_close = Button("btn_close", "window-close", QStyle::SP_DialogCloseButton);
    ProgressBar1 = Named<QProgressBar>("ProgressBar1");
    // This is a starting range; ShowProgress replaces the maximum with the run's total.
    ProgressBar1->setRange(0, 100);
    ProgressBar1->hide();
    auto* bar = new QHBoxLayout(Panel4);
    bar->setContentsMargins(8, 6, 8, 6);
    bar->addWidget(btn_start);
    bar->addWidget(btn_close);
    bar->addSpacing(12);
    // While visible, the bar with its stretch of 1 takes the spare width ahead of the plain
    // stretch after it. While hidden, it takes no part in the layout, and that stretch keeps the
    // buttons at the left.
    bar->addWidget(ProgressBar1, 1);
    // The progress bar takes its place only while it is shown.
    bar->addStretch();
    return Panel4;
}

void Tmainform::CreateProxyPanel(QWidget* over) {
    pnl_proxy = OverlayPanel("pnl_proxy", over);
    lbl_proxySettings = Title("lbl_proxySettings");
    lbl_server = Named<QLabel>("lbl_server");
    edt_server = Named<QLineEdit>("edt_server");
    lbl_port = Named<QLabel>("lbl_port");
    edt_port = Named<QLineEdit>("edt_port");
    lbl_user = Named<QLabel>("lbl_user");
    edt_user = Named<QLineEdit>("edt_user");
    lbl_password = Named<QLabel>("lbl_password");
    edt_password = Named<QLineEdit>("edt_password");
    edt_password->setEchoMode(QLineEdit::Password);
    btn_save = Button("btn_save", "document-save", QStyle::SP_DialogSaveButton);
    btn_cancel = Button("btn_cancel", "dialog-cancel", QStyle::SP_DialogCancelButton);

    auto* fields = new QGridLayout;
    fields->setVerticalSpacing(4);
    // The order of this array decides both the place in the grid and the pairing of label and
    // field, as the loop below works from the index alone.
    const std::pair<QLabel*, QLineEdit*> rows[] = {
        {lbl_server, edt_server}, {lbl_port, edt_port}, {lbl_user, edt_user}, {lbl_password, edt_password}};
    // Two fields a row: server and port, user and password.
    for (int i = 0; i < 4; ++i) {
        rows[i].first->setBuddy(rows[i].second);
        // Row i / 2 and column (i % 2) * 2 put port (i = 1) in row 0, columns 2 and 3, and
        // password (i = 3) in row 1, columns 2 and 3.
        fields->addWidget(rows[i].first, i / 2, (i % 2) * 2);
        fields->addWidget(rows[i].second, i / 2, (i % 2) * 2 + 1);
    }
    edt_server->setMinimumWidth(120);
    edt_user->setMinimumWidth(120);
    edt_port->setMinimumWidth(70);
    edt_password->setMinimumWidth(70);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn_save);
    buttons->addWidget(btn_cancel);
    auto* content = new QVBoxLayout;
    content->addWidget(lbl_proxySettings);
    content->addLayout(fields);
    content->addLayout(buttons);
    auto* panel = new QHBoxLayout(pnl_proxy);
    panel->setContentsMargins(8, 6, 8, 6);
    panel->addWidget(PanelIcon("img_proxy", "network-server", QStyle::SP_DriveNetIcon));
    panel->addLayout(content, 1);
    // Comes after the layout is installed, because the constructor reads it. The panel owns the
    // object, so the pointer is not kept.
    new CentredOverlay(pnl_proxy);
}

// One panel serves both for waiting and for a failed connection. The error title, the cause and
// both buttons start hidden, and since the panel follows its layout's size, it grows when they are
// shown.
void Tmainform::CreateWaitPanel(QWidget* over) {
    pnl_wait = OverlayPanel("pnl_wait", over);
    lbl_wait = Named<QLabel>("lbl_wait");
    QFont large(QStringLiteral("Arial"));
    large.setPixelSize(kTitlePixels);
    lbl_wait->setFont(large);
    lbl_wait->setWordWrap(true);
    // With a fixed size, a new wait text of another length does not make the panel jump.
    lbl_wait->setFixedSize(345, 63);
    lbl_wait->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lbl_conError = Title("lbl_conError");
    lbl_conError->hide();
    lbl_conCause = Named<QLabel>("lbl_conCause");
    lbl_conCause->setWordWrap(true);
    // Just the width is fixed here, so a long cause wraps and takes more lines. Its text can be
    // selected, which lets the user copy it.
    lbl_conCause->setFixedWidth(345);
    lbl_conCause->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lbl_conCause->hide();
    btn_conError = Button("btn_conError", "window-close", QStyle::SP_DialogCloseButton);
    btn_conError->hide();
    btn_stopSearch = Button("btn_stopSearch", "process-stop", QStyle::SP_DialogCancelButton);
    btn_stopSearch->hide();

    auto* error = new QHBoxLayout;
    error->addWidget(lbl_conError);
    error->addStretch();
    error->addWidget(btn_conError);
    error->addWidget(btn_stopSearch);
    auto* content = new QVBoxLayout;
    content->addWidget(lbl_wait);
    content->addLayout(error);
    content->addWidget(lbl_conCause);
    auto* panel = new QHBoxLayout(pnl_wait);
    panel->setContentsMargins(8, 6, 8, 6);
    img_wait = PanelIcon("img_wait", "dialog-information", QStyle::SP_MessageBoxInformation);
    panel->addWidget(img_wait);
    panel->addLayout(content, 1);
    new CentredOverlay(pnl_wait);
}

void Tmainform::CreateResizePanel(QWidget* over) {
    pnl_resize = OverlayPanel("pnl_resize", over);
    lbl_resize = Title("lbl_resize");
    lbl_maxWidth = Named<QLabel>("lbl_maxWidth");
    edt_maxWidth = Named<QLineEdit>("edt_maxWidth");
    lbl_maxHeight = Named<QLabel>("lbl_maxHeight");
    edt_maxHeight = Named<QLineEdit>("edt_maxHeight");
    edt_maxWidth->setFixedWidth(70);
    edt_maxHeight->setFixedWidth(70);
    lbl_jpeg = Named<QLabel>("lbl_jpeg");
    scr_jpeg = Named<QScrollBar>("scr_jpeg", Qt::Horizontal);
    // The handler for this bar is connected later, in ConnectHandlers, so the range and the
    // starting value set here do not run scr_jpegChange.
    scr_jpeg->setRange(1, 100);
    // With a page step of 0 the page keys do not move the value; arrow keys still move it by
    // single steps.
    scr_jpeg->setPageStep(0);
    scr_jpeg->setValue(1);
    // A scroll bar takes no keyboard focus by default, and without this its place in SetTabOrder
    // would have no effect.
    scr_jpeg->setFocusPolicy(Qt::StrongFocus);
    btn_save2 = Button("btn_save2", "document-save", QStyle::SP_DialogSaveButton);
    btn_cancel2 = Button("btn_cancel2", "dialog-cancel", QStyle::SP_DialogCancelButton);

    auto* fields = LabelledFields({{lbl_maxWidth, edt_maxWidth}, {lbl_maxHeight, edt_maxHeight}});
    fields->setColumnStretch(2, 1);
    lbl_jpeg->setBuddy(scr_jpeg);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn_save2);
    buttons->addWidget(btn_cancel2);
    auto* content = new QVBoxLayout;
    content->addWidget(lbl_resize);
    content->addLayout(fields);
    content->addWidget(lbl_jpeg);
    content->addWidget(scr_jpeg);
    content->addLayout(buttons);
    auto* panel = new QHBoxLayout(pnl_resize);
    panel->setContentsMargins(8, 6, 8, 6);
    panel->addWidget(PanelIcon("img_resize", "image-x-generic", QStyle::SP_DesktopIcon));
    panel->addLayout(content, 1);
    new CentredOverlay(pnl_resize);
}

void Tmainform::SetTabOrder() {
    // Top to bottom, left to right; the overlay panels' fields come after the controls they cover.
    QWidget* const order[] = {
        cbx_lang,      pg_top,          cmb_amazon, edt_artist,   edt_album,      btn_search,
        btn_more,      cbx_proxy,       lst_result, edt_server,   edt_port,       edt_user,
        edt_password,  btn_save,        btn_cancel, btn_conError, btn_stopSearch, lst_folder,
        lst_images,    cbx_sameFolder,  lst_files,  btn_addFiles, btn_delFiles,   btn_clearList,
        cbx_delpics,   cbx_onlyMissing, cbx_type,   cbx_resize,   cbx_playerSafe, edt_maxWidth,
        edt_maxHeight, scr_jpeg,        btn_save2,  btn_cancel2,  btn_start,      btn_close};
    // Links neighbouring pairs, so the array is one unbroken chain. The controls must already be
    // in the same window when this runs, and a control added to the window needs a place in the
    // array to be reached in order.
    for (size_t i = 1; i < std::size(order); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

// Turns the list's selection signals into calls of handler(row, selected). The connection is to
// the present selection model, so giving the list another model later would cut it.
void Tmainform::ConnectItemSelected(QTableView* list, void (Tmainform::*handler)(int, bool)) {
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this, handler](const QItemSelection& selected, const QItemSelection& deselected) {
                // The signal reports cells, so a selected row of three columns comes as three
                // indexes; the test for column 0 makes that one call. Deselected rows go first:
                // moving from row 2 to row 5 gives (2, false), then (5, true).
                for (const QModelIndex& index : deselected.indexes())
                    if (index.column() == 0) Guarded([&] { (this->*handler)(index.row(), false); });
                for (const QModelIndex& index : selected.indexes())
                    if (index.column() == 0) Guarded([&] { (this->*handler)(index.row(), true); });
            });
    // Picking the row that is already selected, by click or Enter, picks it again.
    connect(list, &QAbstractItemView::activated, this, [this, list, handler](const QModelIndex& index) {
        // A click on a new row first changes the selection and then arrives as a click, so the
        // handler is called twice with true for that row. Handlers bound here must bear such
        // repeats.
        if (list->selectionModel()->isRowSelected(index.row(), {}))
            Guarded([&] { (this->*handler)(index.row(), true); });
    });
    connect(list, &QAbstractItemView::clicked, this, [this, list, handler](const QModelIndex& index) {
        if (list->selectionModel()->isRowSelected(index.row(), {}))
            Guarded([&] { (this->*handler)(index.row(), true); });
    });
}

// Binds the signals to the handlers, for the most part through three small helpers that add
// Guarded. It runs after the controls have their starting values, so setting those does not call a
// handler.
void Tmainform::ConnectHandlers() {
    // A handler bound to a signal whose arguments it ignores.
    auto on = [this](auto* sender, auto signal, void (Tmainform::*handler)()) {
        // The window and the handler are copied into the connection, because the helper's own
        // parameters are gone by the time the signal comes.
        connect(sender, signal, this, [this, handler] { Guarded([&] { (this->*handler)(); }); });
    };
    // Check boxes: the handler runs whenever the state changes, by the user or the program.
    auto onToggled = [this](QCheckBox* box, void (Tmainform::*handler)(bool)) {
        connect(box, &QCheckBox::toggled, this,
                [this, handler](bool checked) { Guarded([&] { (this->*handler)(checked); }); });
    };
    // Combo boxes: only the user's choice runs the handler.
    auto onChosen = [this](QComboBox* box, void (Tmainform::*handler)(int)) {
        connect(box, &QComboBox::activated, this,
                [this, handler](int index) { Guarded([&] { (this->*handler)(index); }); });
    };

    onChosen(cbx_lang, &Tmainform::cbx_langChange);
    // Unlike the combo boxes, this signal also comes when the program changes the page.
    connect(pg_top, &QTabWidget::currentChanged, this,
            [this](int index) { Guarded([&] { pg_topChange(index); }); });
    onToggled(cbx_proxy, &Tmainform::cbx_proxyClick);
    on(btn_save, &QPushButton::clicked, &Tmainform::btn_saveClick);
    on(btn_cancel, &QPushButton::clicked, &Tmainform::btn_cancelClick);
    on(btn_close, &QPushButton::clicked, &Tmainform::btn_closeClick);
    on(btn_addFiles, &QPushButton::clicked, &Tmainform::btn_addfilesClick);
    on(btn_delFiles, &QPushButton::clicked, &Tmainform::btn_delfilesClick);
    on(btn_clearList, &QPushButton::clicked, &Tmainform::btn_clearlistClick);
    on(btn_start, &QPushButton::clicked, &Tmainform::btn_startClick);
    onChosen(cbx_type, &Tmainform::cbx_typeChange);
    onToggled(cbx_delpics, &Tmainform::cbx_delpicsClick);
    onToggled(cbx_resize, &Tmainform::cbx_resizeClick);
    onToggled(cbx_playerSafe, &Tmainform::cbx_playerSafeClick);
    onToggled(cbx_onlyMissing, &Tmainform::cbx_onlyMissingClick);
    on(btn_save2, &QPushButton::clicked, &Tmainform::btn_save2Click);
    on(btn_cancel2, &QPushButton::clicked, &Tmainform::btn_cancel2Click);
    connect(scr_jpeg, &QScrollBar::valueChanged, this,
            [this](int position) { Guarded([&] { scr_jpegChange(position); }); });
    onChosen(cmb_amazon, &Tmainform::cmb_amazonChange);
    // textChanged also reports text set by the program, so both handlers run too when
    // SearchWordsRead fills the fields.
    on(edt_artist, &QLineEdit::textChanged, &Tmainform::edt_artistChange);
    on(edt_album, &QLineEdit::textChanged, &Tmainform::edt_albumChange);
    on(btn_search, &QPushButton::clicked, &Tmainform::btn_searchClick);
    // Both buttons lead to one handler, which is not told which of them was pressed.
    on(btn_more, &QPushButton::clicked, &Tmainform::btn_searchClick);
    ConnectItemSelected(lst_result, &Tmainform::lst_resultSelectItem);
    on(btn_conError, &QPushButton::clicked, &Tmainform::btn_conErrorClick);
    on(btn_stopSearch, &QPushButton::clicked, &Tmainform::btn_stopSearchClick);
    on(act_saveCover, &QAction::triggered, &Tmainform::act_saveCoverClick);
    on(act_showCover, &QAction::triggered, &Tmainform::act_showCoverClick);
    // The current index also changes with the arrow keys and through ShowFolder, so those ways of
    // choosing a folder end in the same handler as a click.
    connect(
        lst_folder->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex& current) {
            Guarded([&] {
                lst_folderFolderSelected(QFile::encodeName(folderModel_->filePath(current)).toStdString());
            });
        });
    // Rows that arrive or go while the model reads folders shift the tree and could push a
    // revealed folder out of sight. The two row signals share one signature and fit in a loop;
    // layoutChanged has another and is connected by itself.
    for (const auto change : {&QFileSystemModel::rowsInserted, &QFileSystemModel::rowsRemoved})
        connect(folderModel_, change, this, &Tmainform::KeepRevealedFolderInView);
    connect(folderModel_, &QFileSystemModel::layoutChanged, this, &Tmainform::KeepRevealedFolderInView);
    ConnectItemSelected(lst_images, &Tmainform::lst_imagesSelectItem);
    onToggled(cbx_sameFolder, &Tmainform::cbx_sameFolderClick);

    CreateShortcuts();
}

void Tmainform::CreateShortcuts() {
    // The Delete key removes the selected file, as the button does.
    auto* remove = new QShortcut(QKeySequence::Delete, lst_files, nullptr, nullptr, Qt::WidgetShortcut);
    // The shortcut acts only while the file list itself has the focus, so Delete in a text field
    // still deletes text. Going through the button's click keeps one path for the removal.
    connect(remove, &QShortcut::activated, this, [this] {
        if (btn_delFiles->isEnabled()) btn_delFiles->click();
    });
    // A button's shortcut works wherever the focus is, while the button can be pressed.
    const auto press = [this](QKeySequence keys, QAbstractButton* button) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, [button] {
            // isVisible is false as well when a parent is hidden, so a key for a button on a
            // closed panel or another tab does nothing.
            if (button->isVisible() && button->isEnabled()) button->click();
        });
    };
    press(QKeySequence(Qt::CTRL | Qt::Key_O), btn_addFiles);
    press(QKeySequence(Qt::CTRL | Qt::Key_Return), btn_start);
    // Qt tells the main Return key and the keypad's Enter key apart, so both are bound to get the
    // same effect.
    press(QKeySequence(Qt::CTRL | Qt::Key_Enter), btn_start);
    // Escape stops a search while the stop button is on view; at other times the test in press
    // makes it do nothing.
    press(QKeySequence(Qt::Key_Escape), btn_stopSearch);

    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, [] {
        QDesktopServices::openUrl(
            QUrl(QString::fromUtf8(kProjectAddress.data(), static_cast<qsizetype>(kProjectAddress.size()))));
    });
}

void Tmainform::keyPressEvent(QKeyEvent* event) {
    // Ctrl+V in a text field pastes text there; any control that has no use for it passes it on
    // to the window, which pastes a picture.
    if (event->matches(QKeySequence::Paste)) {
        Guarded([this] { PastePicture(); });
        // The event stays accepted, as key events are by default, so the paste is not offered to
        // anyone else after this.
        return;
    }
    QWidget::keyPressEvent(event);
}

void Tmainform::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    // Takes exactly one local file with a picture's ending. A drop arrives only after an accepted
    // enter, so dropEvent does not look at the ending again.
    if (urls.size() == 1 && urls.front().isLocalFile() && IsPictureFileName(urls.front().fileName()))
        event->acceptProposedAction();
}

void Tmainform::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    // The empty test must come first, as front() needs at least one entry.
    if (urls.isEmpty() || !urls.front().isLocalFile()) return;
    event->acceptProposedAction();
    Guarded([&] { core_->ChoosePictureFile(QFile::encodeName(urls.front().toLocalFile()).toStdString()); });
}

bool Tmainform::eventFilter(QObject* watched, QEvent* event) {
    // The tree's case must stay ahead of the test on lst_files: the tree's filters are installed
    // while lst_files has not been made yet, and this branch returns before that pointer is used.
    if (watched == lst_folder || watched == lst_folder->viewport()) {
        const QEvent::Type type = event->type();
        // A press, a turn of the wheel or a key means the user has taken over, so the folder to be
        // kept in view is forgotten. The event itself still goes on to the tree.
        if (type == QEvent::MouseButtonPress || type == QEvent::Wheel || type == QEvent::KeyPress)
            revealFolder_.clear();
        return QWidget::eventFilter(watched, event);
    }
    if (watched != lst_files->viewport()) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // The enter and move events both derive from QDropEvent, so one cast serves the two
            // cases.
            auto* drag = static_cast<QDropEvent*>(event);
            // Files are taken only when the list can change, as the Add button says.
            if (drag->mimeData()->hasUrls() && core_->AddEnabled())
                drag->acceptProposedAction();
            else
                drag->ignore();
            // Returning true keeps the event from the table's own drag handling, which would
            // otherwise give its own answer after this one.
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            // Collects local files and skips other addresses: a file dropped together with a web
            // link gives one path. If none is local, the list passed on is empty.
            std::vector<std::filesystem::path> dropped;
            for (const QUrl& url : drop->mimeData()->urls())
                if (url.isLocalFile())
                    dropped.emplace_back(QFile::encodeName(url.toLocalFile()).toStdString());
            drop->acceptProposedAction();
            // DropFiles hands the paths to the core; Guarded is needed here as well, because an
            // event filter is called straight from the event loop.
            Guarded([&] { DropFiles(dropped); });
            return true;
        }
        default:
            return QWidget::eventFilter(watched, event);
    }
}

}  // namespace sleevit
