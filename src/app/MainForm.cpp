// Creation, showing and closing of the window, the language list and the texts on the
// controls, the tab change and the proxy panel.
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <algorithm>

#include "app/LibraryTab.h"
#include "app/PreviewBox.h"
#include "app/RowsModel.h"
#include "app/Tmainform.h"
#include "platform/AppPaths.h"
#include "platform/ProgramIdentity.h"
#include "settings/PasswordProtection.h"

namespace sleevit {

namespace {

// A label's text without the colon or dots that end it, for names read out by screen readers.
QString Spoken(QString text) {
    while (!text.isEmpty() && (text.endsWith(QLatin1Char(':')) || text.endsWith(QLatin1Char('.')) ||
                               text.endsWith(QLatin1Char(' '))))
        text.chop(1);
    return text;
}

}  // namespace

ProgramFiles ProgramFiles::OfThisProgram() {
    const ProgramPlaces places = ThisProgramsPlaces();
    return {places.SettingsFile, DefaultKeyFilePath(), places.LanguageFolders, places.TempFolder,
            places.JournalFolder};
}

Tmainform::Tmainform(ProgramFiles files, std::unique_ptr<Dialogs> dialogs, QWidget* parent)
    : QWidget(parent),
      files_(std::move(files)),
      dialogs_(std::move(dialogs)),
      settingsFile_(files_.SettingsFile, files_.KeyFile) {
    setObjectName(QStringLiteral("mainform"));
    CreateControls();
    FormCreate();
}

// The library tab's work stops before the settings it reads go with the window core.
Tmainform::~Tmainform() { delete tab_library; }

QString Tmainform::Caption() {
    return QStringLiteral("Sleevit Pro 1.13 [%1]")
        .arg(QString::fromUtf8(kProjectAddress.data(), static_cast<qsizetype>(kProjectAddress.size())));
}

QString Tmainform::ApplicationTitle() { return QStringLiteral("Sleevit Pro"); }

QVariant Tmainform::FileCell(const FileRow& file, int column, int role) const {
    enum { kName, kStatus, kCover };
    switch (column) {
        case kName:
            if (role == Qt::ToolTipRole) return QFile::decodeName(file.Path.c_str());
            if (role == Qt::DisplayRole)
                return QFile::decodeName(std::filesystem::path(file.Path).filename().string().c_str());
            break;
        case kStatus:
            // A file that failed says why; one that was skipped, or whose tag is large, says so.
            if (role == Qt::ToolTipRole || role == Qt::AccessibleDescriptionRole)
                return QString::fromStdString(file.Error.empty() ? file.Note : file.Error);
            if (role == Qt::DisplayRole) return QString::fromStdString(file.StatusText);
            break;
        case kCover:
            if (role == Qt::DecorationRole) return Thumbnail(file.Cover.Picture);
            if ((role == Qt::ToolTipRole || role == Qt::AccessibleTextRole) && file.Cover.Read)
                return CoverSizeText(file.Cover);
            break;
    }
    return {};
}

QString Tmainform::CoverSizeText(const CoverCell& cover) const {
    if (!cover.Present) return Text(UIText::cover_none);
    const PictureSize size = cover.Picture.Size;
    if (size.Width == 0) return QStringLiteral("?");
    return QStringLiteral("%1 \u00D7 %2").arg(QString::number(size.Width), QString::number(size.Height));
}

QVariant Tmainform::Thumbnail(const PreviewPicture& picture) const {
    if (picture.Pixels.Width() == 0) return {};
    QPixmap pixmap = QPixmap::fromImage(ToImage(picture.Pixels));
    // Drawn at half its pixels on an ordinary screen, whole on one of twice the density.
    pixmap.setDevicePixelRatio(std::max(2.0, devicePixelRatioF()));
    return pixmap;
}

void Tmainform::CreateModels() {
    // The file list's headers are the same in every language.
    filesModel_ = new RowsModel(
        [this] { return core_ ? core_->Files().size() : 0; },
        [this](std::size_t row, int column, int role) { return FileCell(core_->Files()[row], column, role); },
        {QStringLiteral("Filename"), QStringLiteral("Satus"), QStringLiteral("Cover")}, this);
    resultsModel_ = new RowsModel([this] { return core_ ? core_->Results().size() : 0; },
                                  [this](std::size_t row, int column, int role) -> QVariant {
                                      const ResultRow& result = core_->Results()[row];
                                      // A row whose cover could not be fetched says why when the pointer
                                      // rests on it.
                                      if (role == Qt::ToolTipRole)
                                          return QString::fromStdString(result.CoverError);
                                      // Each row shows its cover beside its title as soon as it has arrived.
                                      if (role == Qt::DecorationRole && column == 0)
                                          return Thumbnail(result.Cover);
                                      if (role != Qt::DisplayRole) return {};
                                      return QString::fromStdString(column == 0 ? result.Title : result.EAN);
                                  },
                                  {QStringLiteral("Name"), QStringLiteral("EAN")}, this);
    // A title may be edited in place; the edit is only shown.
    resultsModel_->SetEditableColumn(0);
    imagesModel_ = new RowsModel([this] { return core_ ? core_->Images().size() : 0; },
                                 [this](std::size_t row, int, int role) -> QVariant {
                                     if (role != Qt::DisplayRole) return {};
                                     return QFile::decodeName(core_->Images()[row].c_str());
                                 },
                                 {QStringLiteral("Filename")}, this);
}

void Tmainform::FormCreate() {
    // A temp folder outside its root is told once the window is shown.
    temp_ = std::make_unique<ProcessTempFolder>(files_.TempFolders);
    // An installed program's settings folder does not exist before the first start.
    CreatePrivateFolder(files_.SettingsFile.parent_path());
    cbx_type->setCurrentIndex(0);
    core_ =
        std::make_unique<WindowCore>(settingsFile_.LoadSettings(),
                                     WindowPlaces{files_.LanguageFolders, TempFolder(), files_.JournalFolder},
                                     static_cast<WindowListener&>(*this), static_cast<TaskPoster&>(*this));
    core_->SetPreviewPixels(qRound(img_local->width() * devicePixelRatioF()));
    tab_library->Start(Settings(), LibraryPlaces{TempFolder(), files_.JournalFolder});
    const SettingsRecord& settings = Settings();
    resize(std::max(settings.frmWidth, minimumWidth()), std::max(settings.frmHeight, minimumHeight()));
    if (settings.frmLeft < 0 || settings.frmTop < 0) {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        move(screen.center() - rect().center());
    } else {
        move(settings.frmLeft, settings.frmTop);
    }
}

void Tmainform::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shown_) return;
    shown_ = true;
    FormShow();
}

void Tmainform::FormShow() {
    SettingsRecord& settings = Settings();
    StartLocalBrowser();
    cmb_amazon->setCurrentIndex(
        settings.AmazonIndex >= 0 && settings.AmazonIndex < cmb_amazon->count() ? settings.AmazonIndex : -1);
    cbx_type->setCurrentIndex(core_->RestorePictureType());
    cbx_proxy->setChecked(settings.ProxyEnabled);
    edt_server->setText(QString::fromStdString(settings.Server));
    edt_port->setText(QString::fromStdString(settings.Port));
    edt_user->setText(QString::fromStdString(settings.User));
    edt_password->setText(QString::fromStdString(settings.Password));
    // No language is loaded yet, so a port message here is in English.
    if (settings.ProxyEnabled) ApplyProxy(settings.Server, settings.Port, settings.User, settings.Password);
    edt_maxWidth->setText(QString::number(settings.ResizeWidth));
    edt_maxHeight->setText(QString::number(settings.ResizeHeight));
    // A quality outside 1 to 100 is taken at the nearer end, so the bar, its label and the
    // encoder agree on it.
    settings.JpegQuality = std::clamp(settings.JpegQuality, scr_jpeg->minimum(), scr_jpeg->maximum());
    scr_jpeg->setValue(settings.JpegQuality);
    cbx_resize->setChecked(settings.EnableScale);
    cbx_playerSafe->setChecked(settings.PlayerSafe);

    ListLanguages();
    // A new user gets the language of the locale; a remembered language whose file has gone
    // falls back to English, in the list too.
    if (settings.LangIndex < 0)
        settings.LangIndex = std::max(0, cbx_lang->findText(QString::fromStdString(LanguageOfLocale())));
    if (cbx_lang->count() == 1 || settings.LangIndex >= cbx_lang->count()) settings.LangIndex = 0;
    core_->LoadLanguage(cbx_lang->itemText(settings.LangIndex).toStdString());
    cbx_lang->setCurrentIndex(settings.LangIndex);
    ApplyTexts();
    // Before anything is saved, and in the language just loaded: a settings link to a file not yet
    // made gets its file, or the user is told why not.
    std::string settingsNotice = settingsFile_.CreateLinkedFile();
    // Once the window stands, so that the message boxes have their window to sit on.
    QTimer::singleShot(0, this, [this, settingsNotice] {
        for (const std::string& notice : {temp_->Notice(), settingsNotice})
            if (!notice.empty()) ShowMessage(notice, MessageKind::Warning);
    });
}

void Tmainform::closeEvent(QCloseEvent* event) {
    // A search under way ends at once; its covers are removed with the temp folder.
    core_->CancelSearch();
    if (core_->Running()) {
        // The file being written is finished first; the run then ends and closes the window.
        closeAfterRun_ = true;
        core_->StopRun();
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

void Tmainform::FormClose() {
    Settings().frmLeft = x();
    Settings().frmTop = y();
    Settings().frmWidth = width();
    Settings().frmHeight = height();
    settingsFile_.SaveSettings(Settings());
    EmptyTempFolder();
}

void Tmainform::btn_closeClick() { close(); }

void Tmainform::ListLanguages() {
    cbx_lang->clear();
    for (const std::string& name : sleevit::ListLanguages(core_->Texts().Folders()))
        cbx_lang->addItem(QString::fromStdString(name));
}

void Tmainform::cbx_langChange(int index) {
    Settings().LangIndex = index;
    core_->LoadLanguage(cbx_lang->itemText(index).toStdString());
    ApplyTexts();
}

QString Tmainform::Text(UIText id) const { return QString::fromStdString(core_->Text(id)); }

void Tmainform::RunJournalled(const LastRun& run) { tab_library->Core().TakeLastRun(run); }

void Tmainform::ShowMessage(const std::string& text, MessageKind kind) {
    dialogs_->ShowMessage(this, QString::fromStdString(text), kind);
}

void Tmainform::Post(std::function<void()> task) {
    QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

void Tmainform::ApplyTexts() {
    lbl_lang->setText(Text(UIText::langchoose));
    pg_top->setTabText(pg_top->indexOf(tab_online), Text(UIText::tab_online));
    pg_top->setTabText(pg_top->indexOf(tab_local), Text(UIText::tab_local));
    pg_top->setTabText(pg_top->indexOf(tab_library), Text(UIText::tab_library));
    tab_library->ApplyTexts();
    grp_search->setTitle(Text(UIText::grp_search));
    grp_result->setTitle(ResultCaption());
    grp_local->setTitle(Text(UIText::grp_local));
    lbl_source->setText(Text(UIText::lbl_source));
    lbl_artist->setText(Text(UIText::lbl_artist));
    lbl_album->setText(Text(UIText::lbl_album));
    btn_search->setText(Text(UIText::btn_search));
    btn_more->setText(Text(UIText::btn_more));
    resultsModel_->SetHeaders({Text(UIText::item_name), QStringLiteral("EAN")});
    imagesModel_->SetHeaders({Text(UIText::item_file)});
    lbl_image->setText(Text(UIText::lbl_image));
    lbl_wait->setText(Text(UIText::lbl_wait));
    btn_conError->setText(Text(UIText::btn_conError));
    lbl_conError->setText(Text(UIText::lbl_conError));
    cbx_sameFolder->setText(Text(UIText::cbx_sameFolder));
    Label2->setText(SizeText());
    cbx_proxy->setText(Text(UIText::cbx_proxy));
    lbl_proxySettings->setText(Text(UIText::lbl_proxySettings));
    lbl_server->setText(Text(UIText::lbl_server));
    lbl_port->setText(Text(UIText::lbl_port));
    lbl_user->setText(Text(UIText::lbl_user));
    lbl_password->setText(Text(UIText::lbl_password));
    btn_cancel->setText(Text(UIText::btn_cancel));
    btn_save->setText(Text(UIText::btn_save));
    lbl_resize->setText(Text(UIText::lbl_resize) + QLatin1Char(':'));
    cbx_resize->setText(Text(UIText::lbl_resize));
    cbx_playerSafe->setText(Text(UIText::cbx_playerSafe));
    lbl_maxWidth->setText(Text(UIText::max_width));
    lbl_maxHeight->setText(Text(UIText::max_height));
    btn_save2->setText(Text(UIText::btn_save));
    btn_cancel2->setText(Text(UIText::btn_cancel));
    lbl_jpeg->setText(QualityText());
    grp_filelist->setTitle(Text(UIText::grp_filelist));
    btn_addFiles->setText(Text(UIText::fileadd));
    btn_delFiles->setText(Text(UIText::filedel));
    btn_clearList->setText(Text(UIText::fileclear));
    cbx_delpics->setText(Text(UIText::filepicsdel));
    cbx_onlyMissing->setText(Text(UIText::cbx_onlyMissing));
    btn_start->setText(Text(core_->Running() ? UIText::StopWork : UIText::StartWork));
    btn_close->setText(Text(UIText::CloseProg));
    btn_stopSearch->setText(Text(UIText::btn_stopSearch));
    lbl_type->setText(Text(UIText::lbl_type));
    act_saveCover->setText(Text(UIText::menu_saveCover));
    act_showCover->setText(Text(UIText::menu_showCover));
    grp_filelist->setTitle(FilesCaption());
    // The shortcuts are told where the pointer rests.
    const auto withKeys = [](const QString& text, const QString& keys) {
        return QStringLiteral("%1 (%2)").arg(Spoken(text), keys);
    };
    btn_addFiles->setToolTip(withKeys(Text(UIText::fileadd),
                                      QKeySequence(Qt::CTRL | Qt::Key_O).toString(QKeySequence::NativeText)));
    btn_start->setToolTip(withKeys(
        Text(UIText::StartWork), QKeySequence(Qt::CTRL | Qt::Key_Return).toString(QKeySequence::NativeText)));
    btn_stopSearch->setToolTip(withKeys(Text(UIText::btn_stopSearch),
                                        QKeySequence(Qt::Key_Escape).toString(QKeySequence::NativeText)));
    img_local->setToolTip(withKeys(Text(UIText::lbl_image),
                                   QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText)));
    FitStatusColumn();
    ApplyAccessibleNames();
}

void Tmainform::ApplyAccessibleNames() {
    // Controls with a caption are named by it; the others by the label or group that explains them.
    const std::pair<QWidget*, QString> names[] = {
        {cbx_lang, Spoken(Text(UIText::langchoose))},
        {cmb_amazon, Spoken(Text(UIText::lbl_source))},
        {edt_artist, Spoken(Text(UIText::lbl_artist))},
        {edt_album, Spoken(Text(UIText::lbl_album))},
        {lst_result, Spoken(Text(UIText::grp_result))},
        {edt_server, Spoken(Text(UIText::lbl_server))},
        {edt_port, Spoken(Text(UIText::lbl_port))},
        {edt_user, Spoken(Text(UIText::lbl_user))},
        {edt_password, Spoken(Text(UIText::lbl_password))},
        {lst_folder, Spoken(Text(UIText::grp_local))},
        {lst_images, Spoken(Text(UIText::item_file))},
        {lst_files, Spoken(Text(UIText::grp_filelist))},
        {img_local, Spoken(Text(UIText::lbl_image))},
        {cbx_type, Spoken(Text(UIText::lbl_type))},
        {cbx_playerSafe, Spoken(Text(UIText::cbx_playerSafe))},
        {cbx_onlyMissing, Spoken(Text(UIText::cbx_onlyMissing))},
        {edt_maxWidth, Spoken(Text(UIText::max_width))},
        {edt_maxHeight, Spoken(Text(UIText::max_height))},
        {scr_jpeg, Spoken(Text(UIText::jpg_quali))},
        {ProgressBar1, Spoken(Text(UIText::prg_files))},
        // The two buttons on the waiting panel are told apart from the window's own Close and the
        // proxy panel's Cancel.
        {btn_conError,
         Spoken(Text(UIText::lbl_conError)) + QStringLiteral(": ") + Text(UIText::btn_conError)},
        {btn_stopSearch,
         Spoken(Text(UIText::grp_search)) + QStringLiteral(": ") + Text(UIText::btn_stopSearch)},
    };
    for (const auto& [widget, name] : names) widget->setAccessibleName(name);
}

void Tmainform::pg_topChange(int index) {
    core_->ForgetHandledRows();
    if (pg_top->widget(index) == tab_local) OpenStartFolder();
}

void Tmainform::cbx_proxyClick(bool checked) {
    ResetPaging();
    if (!checked) {
        pnl_proxy->hide();
        core_->ClearProxy();
        Settings().ProxyEnabled = false;
    } else if (!Settings().ProxyEnabled) {
        pnl_proxy->show();
        edt_server->setFocus();
    }
}

void Tmainform::btn_saveClick() {
    SettingsRecord& settings = Settings();
    settings.Server = edt_server->text().toStdString();
    settings.Port = edt_port->text().toStdString();
    settings.User = edt_user->text().toStdString();
    settings.Password = edt_password->text().toStdString();
    if (!ApplyProxy(settings.Server, settings.Port, settings.User, settings.Password)) return;
    pnl_proxy->hide();
    settings.ProxyEnabled = true;
}

void Tmainform::btn_cancelClick() {
    pnl_proxy->hide();
    cbx_proxy->setChecked(false);
}

}  // namespace sleevit
