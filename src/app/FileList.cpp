// The file list, the remove-all check box, the picture type and the processing run.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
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
    dlg_addfiles.InitialDir = QFile::decodeName(core_->AddDialogFolder().c_str());
    const QStringList chosen = dialogs_->OpenFiles(this, dlg_addfiles);
    std::vector<std::string> paths;
    for (const QString& file : chosen) paths.push_back(QFile::encodeName(file).toStdString());
    core_->AddFiles(paths);
}

void Tmainform::AddFilesFromCommandLine(const std::vector<std::string>& arguments) {
    std::vector<std::string> paths;
    std::string problems;
    for (const std::string& argument : arguments) {
        std::error_code error;
        // The list keeps full paths, as the dialog gives them.
        const fs::path path = argument.empty() ? fs::path{} : fs::absolute(argument, error);
        const fs::file_status status = fs::status(path, error);
        if (fs::is_directory(status)) {
            const auto inside = CollectMp3Files({path});
            paths.insert(paths.end(), inside.begin(), inside.end());
        } else if (fs::is_regular_file(status)) {
            paths.push_back(path.string());
        } else {
            if (!problems.empty()) problems += '\n';
            problems += WithCause(Format(Msg::err_open, {ReadablePath(argument)}),
                                  error ? error : make_error_code(FileErrc::NotAFile));
        }
    }
    core_->AddFiles(paths);
    if (!problems.empty()) ShowMessage(problems, MessageKind::Warning);
}

void Tmainform::DropFiles(const std::vector<std::filesystem::path>& dropped) {
    if (core_->Running()) return;
    core_->AddFiles(CollectMp3Files(dropped));
}

void Tmainform::FileRowsChanged(const RowsChange& change) { ShowFileRows(change); }

void Tmainform::ShowFileRows(const RowsChange& change) { filesModel_->Show(change); }

void Tmainform::SearchWordsRead(const std::string& artist, const std::string& album) {
    edt_artist->setText(QString::fromStdString(artist));
    edt_album->setText(QString::fromStdString(album));
}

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
    btn_delFiles->setEnabled(core_->ListButtonsEnabled());
    btn_clearList->setEnabled(core_->ListButtonsEnabled());
    btn_addFiles->setEnabled(core_->AddEnabled());
    ShowProgress();
    ShowSearchState();
}

void Tmainform::ShowProgress() {
    const RunProgress& progress = core_->Progress();
    if (progress.Total > 0) {
        ProgressBar1->setMaximum(static_cast<int>(progress.Total));
        ProgressBar1->setValue(static_cast<int>(progress.Done));
    }
    ProgressBar1->setVisible(progress.Visible);
}

void Tmainform::LetEventsRun() {
    // The window repaints and answers between files; the run resumes afterwards.
    QCoreApplication::processEvents();
}

void Tmainform::btn_startClick() {
    core_->Start();
    if (closeAfterRun_) close();
}

}  // namespace sleevit
