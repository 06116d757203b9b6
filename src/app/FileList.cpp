// The file list, the remove-all check box, the picture type and the processing run.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>
#include <algorithm>

#include "app/RowsModel.h"
#include "app/Tmainform.h"
#include "jobs/Mp3Files.h"
#include "platform/Errors.h"
#include "platform/Messages.h"
#include "platform/Text.h"

namespace sleevit {
namespace fs = std::filesystem;

void Tmainform::btn_addfilesClick() {
    // Folder and file names cross between Qt strings and the file system's bytes through
    // decodeName and encodeName, so names outside ASCII come back as the same file.
    dlg_addfiles.InitialDir = QFile::decodeName(core_->AddDialogFolder().c_str());
    const QStringList chosen = dialogs_->OpenFiles(this, dlg_addfiles);
    std::vector<std::string> paths;
    for (const QString& file : chosen) paths.push_back(QFile::encodeName(file).toStdString());
    core_->AddFiles(paths);
}

// Sorts the arguments into existing files and folders on one side and a text of problems on the
// other. The good ones are added before the message is shown, so one bad argument does not hold
// back the rest.
void Tmainform::AddFilesFromCommandLine(const std::vector<std::string>& arguments) {
    std::vector<fs::path> paths;
    std::string problems;
    for (const std::string& argument : arguments) {
        std::error_code error;
        // The list keeps full paths, as the dialog gives them.
        const fs::path path = argument.empty() ? fs::path{} : fs::absolute(argument, error);
        const fs::file_status status = fs::status(path, error);
        if (fs::is_directory(status) || fs::is_regular_file(status)) {
            paths.push_back(path);
        } else {
            if (!problems.empty()) problems += '\n';
            // A path that exists but is neither a folder nor a regular file, such as a device,
            // leaves error clear, so NotAFile is given as the cause instead.
            problems += WithCause(Format(Msg::err_open, {ReadablePath(argument)}),
                                  error ? error : make_error_code(FileErrc::NotAFile));
        }
    }
    // Files named are taken whatever their names, as a file manager hands them over by type.
    core_->AddDropped(paths, NamedFiles::Any);
    if (!problems.empty()) ShowMessage(problems, MessageKind::Warning);
}

void Tmainform::DropFiles(const std::vector<std::filesystem::path>& dropped) { core_->AddDropped(dropped); }

void Tmainform::FileRowsChanged(const RowsChange& change) { ShowFileRows(change); }

void Tmainform::ShowFileRows(const RowsChange& change) { filesModel_->Show(change); }

void Tmainform::SearchWordsRead(const std::string& artist, const std::string& album) {
    edt_artist->setText(QString::fromStdString(artist));
    edt_album->setText(QString::fromStdString(album));
}

// Makes the status column as wide as the widest of both status words and the column's header, plus
// padding, but at least 65 pixels: a word of 70 gives 82, while one of 40 gives 52 and leaves 65.
void Tmainform::FitStatusColumn() {
    constexpr int kMinimumWidth = 65;
    constexpr int kCellPadding = 12;
    const QFontMetrics metrics = lst_files->fontMetrics();
    int width = kMinimumWidth;
    for (const QString& word : {Text(UIText::status1), Text(UIText::status2),
                                filesModel_->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString()})
        width = std::max(width, metrics.horizontalAdvance(word) + kCellPadding);
    lst_files->setColumnWidth(1, width);
}

void Tmainform::btn_delfilesClick() {
    // Goes from the last row up, so a removal cannot renumber the rows still to be visited.
    for (int row = filesModel_->rowCount() - 1; row >= 0; --row)
        if (lst_files->selectionModel()->isRowSelected(row, {}))
            core_->RemoveFile(static_cast<std::size_t>(row));
}

void Tmainform::btn_clearlistClick() { core_->ClearFiles(); }

void Tmainform::cbx_delpicsClick(bool checked) {
    pg_top->setVisible(!checked);
    core_->SetRemoveAll(checked);
}

void Tmainform::cbx_typeChange(int index) { core_->ChoosePictureType(index); }

void Tmainform::ControlsChanged() {
    btn_start->setEnabled(core_->StartEnabled());
    btn_start->setText(Text(core_->Running() ? UIText::StopWork : UIText::StartWork));
    grp_filelist->setTitle(FilesCaption());
    btn_delFiles->setEnabled(core_->ListButtonsEnabled());
    btn_clearList->setEnabled(core_->ListButtonsEnabled());
    btn_addFiles->setEnabled(core_->AddEnabled());
    ShowProgress();
    ShowSearchState();
    // A close put off during a run is carried out here once the run is over. The flag is cleared
    // first, so that another call of this method from within close() does not close again.
    if (closeAfterRun_ && !core_->Running()) {
        closeAfterRun_ = false;
        close();
    }
}

void Tmainform::ShowProgress() {
    const RunProgress& progress = core_->Progress();
    // A total of 0 is not passed on, because QProgressBar shows a range of 0 to 0 as a busy bar.
    // The maximum goes before the value, since a value outside the range is ignored: with 100
    // still set, 120 of 250 would not show.
    if (progress.Total > 0) {
        ProgressBar1->setMaximum(static_cast<int>(progress.Total));
        ProgressBar1->setValue(static_cast<int>(progress.Done));
    }
    ProgressBar1->setVisible(progress.Visible);
}

void Tmainform::btn_startClick() {
    // Start becomes Stop while a run goes on.
    if (core_->Running())
        core_->StopRun();
    else
        core_->Start();
}

QString Tmainform::FilesCaption() const {
    // The count grows while dropped folders are walked.
    if (core_->Files().empty()) return Text(UIText::grp_filelist);
    return QStringLiteral("%1 (%2)").arg(Text(UIText::grp_filelist), QString::number(core_->Files().size()));
}

// The row number doubles as the index into core_->Files(), so the model's rows and the core's
// files must keep the same order.
std::optional<std::size_t> Tmainform::SelectedFile() const {
    const QModelIndexList rows = lst_files->selectionModel()->selectedRows();
    if (rows.isEmpty()) return std::nullopt;
    return static_cast<std::size_t>(rows.front().row());
}

void Tmainform::act_showCoverClick() {
    if (const auto row = SelectedFile()) core_->ShowFileCover(*row);
}

void Tmainform::act_saveCoverClick() {
    const auto row = SelectedFile();
    if (!row) return;
    const fs::path file = core_->Files()[*row].Path;
    // Suggests a name beside the file, with just its last ending replaced: music/01.intro.mp3
    // gives music/01.intro.jpg.
    const QString suggested =
        QFile::decodeName((file.parent_path() / (file.stem().string() + ".jpg")).c_str());
    const QString target =
        dialogs_->SaveFile(this, suggested, QStringLiteral("JPEG (*.jpg *.jpeg);;PNG (*.png);;* (*)"));
    if (target.isEmpty()) return;
    const fs::path chosen = QFile::encodeName(target).toStdString();
    std::error_code error;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as an
    // existing file and leads to the question.
    const bool exists = fs::exists(fs::symlink_status(chosen, error));
    // A file of that name is replaced only when the user says so.
    if (exists && !dialogs_->Ask(this, Text(UIText::msg_replace).arg(target))) return;
    // At this point exists is true only if the user has agreed to replace the file, so it doubles
    // as the permission to do so.
    core_->SaveFileCover(*row, chosen, exists);
}

void Tmainform::ShowFolder(const std::string& folder) {
    const QModelIndex index = folderModel_->index(QFile::decodeName(folder.c_str()));
    if (!index.isValid()) return;
    // Changing the current index also emits currentChanged, which ConnectHandlers binds to
    // lst_folderFolderSelected, so showing a folder selects it as a user's choice would.
    lst_folder->setCurrentIndex(index);
    RevealFolder(folderModel_->filePath(index));
}

}  // namespace sleevit
