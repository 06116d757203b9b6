// Creation, showing and closing of the window, the language list and the texts on the
// controls, the tab change and the proxy panel.
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QTreeView>
#include <algorithm>

#include "app/PreviewBox.h"
#include "app/Tmainform.h"
#include "platform/AppPaths.h"
#include "platform/ProgramIdentity.h"
#include "search/CoverSearch.h"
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
    return {places.SettingsFile, DefaultKeyFilePath(), places.LanguageFolders, places.TempFolder};
}

Tmainform::Tmainform(ProgramFiles files, std::unique_ptr<Dialogs> dialogs, QWidget* parent)
    : QWidget(parent),
      files_(std::move(files)),
      dialogs_(std::move(dialogs)),
      settingsFile_(files_.SettingsFile, files_.KeyFile),
      language_(files_.LanguageFolders) {
    setObjectName(QStringLiteral("mainform"));
    CreateControls();
    FormCreate();
}

Tmainform::~Tmainform() = default;

QString Tmainform::Caption() {
    return QStringLiteral("Sleevit Pro 1.13 [%1]")
        .arg(QString::fromUtf8(kProjectAddress.data(), static_cast<qsizetype>(kProjectAddress.size())));
}

QString Tmainform::ApplicationTitle() { return QStringLiteral("Sleevit Pro"); }

void Tmainform::FormCreate() {
    ChosenPicture.clear();
    PictureType = 0;
    // A temp folder outside its root is told once the window is shown.
    temp_ = std::make_unique<ProcessTempFolder>(files_.TempFolders);
    // An installed program's settings folder does not exist before the first start.
    CreatePrivateFolder(files_.SettingsFile.parent_path());
    settingsNotice_ = settingsFile_.CreateLinkedFile();
    cbx_type->setCurrentIndex(0);
    Imager = std::make_unique<Ttagimager>();
    ID3v1Reader = std::make_unique<TID3v1>();
    ID3v2Reader = std::make_unique<TID3v2>();
    settings_ = settingsFile_.LoadSettings();

    search_ = std::make_unique<CoverSearch>(CoverSearchSettings(settings_, TempFolder()));

    if (settings_.frmLeft < 0 || settings_.frmTop < 0) {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        move(screen.center() - rect().center());
    } else {
        move(settings_.frmLeft, settings_.frmTop);
    }
    LastResultIndex = -1;
    LastImageIndex = -1;
}

void Tmainform::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shown_) return;
    shown_ = true;
    FormShow();
}

void Tmainform::FormShow() {
    StartLocalBrowser();
    cmb_amazon->setCurrentIndex(settings_.AmazonIndex >= 0 && settings_.AmazonIndex < cmb_amazon->count()
                                    ? settings_.AmazonIndex
                                    : -1);
    SelectPictureType(settings_.TypeIndex);
    cbx_proxy->setChecked(settings_.ProxyEnabled);
    edt_server->setText(QString::fromStdString(settings_.Server));
    edt_port->setText(QString::fromStdString(settings_.Port));
    edt_user->setText(QString::fromStdString(settings_.User));
    edt_password->setText(QString::fromStdString(settings_.Password));
    // No language is loaded yet, so a port message here is in English.
    if (settings_.ProxyEnabled)
        ApplyProxy(settings_.Server, settings_.Port, settings_.User, settings_.Password);
    edt_maxWidth->setText(QString::number(settings_.ResizeWidth));
    edt_maxHeight->setText(QString::number(settings_.ResizeHeight));
    // A quality outside 1 to 100 is taken at the nearer end, so the bar, its label and the
    // encoder agree on it.
    settings_.JpegQuality = std::clamp(settings_.JpegQuality, scr_jpeg->minimum(), scr_jpeg->maximum());
    scr_jpeg->setValue(settings_.JpegQuality);
    cbx_resize->setChecked(settings_.EnableScale);

    ListLanguages();
    // A remembered language whose file has gone falls back to English, in the list too.
    if (cbx_lang->count() == 1 || settings_.LangIndex < 0 || settings_.LangIndex >= cbx_lang->count())
        settings_.LangIndex = 0;
    language_.LoadLanguage(cbx_lang->itemText(settings_.LangIndex).toStdString());
    cbx_lang->setCurrentIndex(settings_.LangIndex);
    ApplyTexts();
    // Once the window stands, so that the message boxes have their window to sit on.
    QTimer::singleShot(0, this, [this] {
        for (const std::string& notice : {temp_->Notice(), settingsNotice_})
            if (!notice.empty()) ShowMessage(notice);
    });
}

void Tmainform::closeEvent(QCloseEvent* event) {
    if (running_) {
        // The file being written is finished first; the run then ends and closes the window.
        closeAfterRun_ = true;
        stopRun_.request_stop();
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

void Tmainform::FormClose() {
    settings_.frmLeft = x();
    settings_.frmTop = y();
    settingsFile_.SaveSettings(settings_);
    EmptyTempFolder();
}

void Tmainform::btn_closeClick() { close(); }

void Tmainform::ListLanguages() {
    cbx_lang->clear();
    for (const std::string& name : sleevit::ListLanguages(language_.Folders()))
        cbx_lang->addItem(QString::fromStdString(name));
}

void Tmainform::cbx_langChange(int index) {
    settings_.LangIndex = index;
    language_.LoadLanguage(cbx_lang->itemText(index).toStdString());
    ApplyTexts();
}

QString Tmainform::Text(UIText id) const { return QString::fromStdString(language_.Text(id)); }

void Tmainform::ShowMessage(const std::string& text) {
    dialogs_->ShowMessage(this, QString::fromStdString(text));
}

void Tmainform::ApplyTexts() {
    lbl_lang->setText(Text(UIText::langchoose));
    pg_top->setTabText(pg_top->indexOf(tab_online), Text(UIText::tab_online));
    pg_top->setTabText(pg_top->indexOf(tab_local), Text(UIText::tab_local));
    grp_search->setTitle(Text(UIText::grp_search));
    grp_result->setTitle(ResultCaption());
    grp_local->setTitle(Text(UIText::grp_local));
    lbl_source->setText(Text(UIText::lbl_source));
    lbl_artist->setText(Text(UIText::lbl_artist));
    lbl_album->setText(Text(UIText::lbl_album));
    btn_search->setText(Text(UIText::btn_search));
    btn_more->setText(Text(UIText::btn_more));
    lst_result->horizontalHeaderItem(0)->setText(Text(UIText::item_name));
    lst_images->horizontalHeaderItem(0)->setText(Text(UIText::item_file));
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
    btn_start->setText(Text(UIText::StartWork));
    btn_close->setText(Text(UIText::CloseProg));
    FitStatusColumn();
    ApplyAccessibleNames();
}

void Tmainform::ApplyAccessibleNames() {
    // Controls with a caption are named by it; the others by the label or group that explains them.
    const std::pair<QWidget*, QString> names[] = {
        {cbx_lang, Spoken(Text(UIText::langchoose))},       {cmb_amazon, Spoken(Text(UIText::lbl_source))},
        {edt_artist, Spoken(Text(UIText::lbl_artist))},     {edt_album, Spoken(Text(UIText::lbl_album))},
        {lst_result, Spoken(Text(UIText::grp_result))},     {edt_server, Spoken(Text(UIText::lbl_server))},
        {edt_port, Spoken(Text(UIText::lbl_port))},         {edt_user, Spoken(Text(UIText::lbl_user))},
        {edt_password, Spoken(Text(UIText::lbl_password))}, {lst_folder, Spoken(Text(UIText::grp_local))},
        {lst_images, Spoken(Text(UIText::item_file))},      {lst_files, Spoken(Text(UIText::grp_filelist))},
        {img_local, Spoken(Text(UIText::lbl_image))},       {cbx_type, QStringLiteral("ID3v2 picture type")},
        {edt_maxWidth, Spoken(Text(UIText::max_width))},    {edt_maxHeight, Spoken(Text(UIText::max_height))},
        {scr_jpeg, Spoken(Text(UIText::jpg_quali))},        {ProgressBar1, Spoken(Text(UIText::StartWork))},
    };
    for (const auto& [widget, name] : names) widget->setAccessibleName(name);
}

void Tmainform::pg_topChange(int index) {
    LastResultIndex = -1;
    LastImageIndex = -1;
    if (pg_top->widget(index) == tab_local) OpenStartFolder();
}

void Tmainform::cbx_proxyClick(bool checked) {
    ResetPaging();
    if (!checked) {
        pnl_proxy->hide();
        ClearProxy();
        settings_.ProxyEnabled = false;
    } else if (!settings_.ProxyEnabled) {
        pnl_proxy->show();
        edt_server->setFocus();
    }
}

void Tmainform::btn_saveClick() {
    settings_.Server = edt_server->text().toStdString();
    settings_.Port = edt_port->text().toStdString();
    settings_.User = edt_user->text().toStdString();
    settings_.Password = edt_password->text().toStdString();
    if (!ApplyProxy(settings_.Server, settings_.Port, settings_.User, settings_.Password)) return;
    pnl_proxy->hide();
    settings_.ProxyEnabled = true;
}

void Tmainform::btn_cancelClick() {
    pnl_proxy->hide();
    cbx_proxy->setChecked(false);
}

}  // namespace sleevit
