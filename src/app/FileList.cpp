// The file list, the remove-all check box, the picture type and the processing run.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <algorithm>
#include <optional>

#include "app/Tmainform.h"
#include "jobs/Mp3Files.h"
#include "jobs/ProcessingJob.h"
#include "platform/Errors.h"
#include "platform/Messages.h"
#include "platform/Text.h"
#include "readers/ArtistAlbum.h"

namespace sleevit {
namespace fs = std::filesystem;

namespace {

// The row's full path, exactly as it was given, rides along with its name.
constexpr int kPathRole = Qt::UserRole;

QTableWidgetItem* ReadOnlyItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// The picture-type list: entry 0 is type 0, entry i from 1 on is type i + 2 (types 1 and 2,
// file icons, are not offered).
int32_t PictureTypeOfEntry(int entry) { return entry == 0 ? 0 : entry + 2; }

}  // namespace

void Tmainform::btn_addfilesClick() {
    const QStringList chosen = dialogs_->OpenFiles(this, dlg_addfiles);
    std::vector<std::string> paths;
    for (const QString& file : chosen) paths.push_back(QFile::encodeName(file).toStdString());
    AddFiles(paths);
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
    AddFiles(paths);
    if (!problems.empty()) ShowMessage(problems);
}

void Tmainform::DropFiles(const std::vector<std::filesystem::path>& dropped) {
    if (running_) return;
    AddFiles(CollectMp3Files(dropped));
}

void Tmainform::AddFiles(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        const int row = lst_files->rowCount();
        lst_files->insertRow(row);
        auto* name = ReadOnlyItem(QFile::decodeName(std::filesystem::path(path).filename().string().c_str()));
        name->setData(kPathRole, QByteArray::fromStdString(path));
        name->setToolTip(QFile::decodeName(path.c_str()));
        lst_files->setItem(row, 0, name);
        lst_files->setItem(row, 1, ReadOnlyItem(Text(UIText::status1)));
    }
    if (lst_files->rowCount() == 0) return;
    FillSearchFieldsFromFirstFile();
    if (!ChosenPicture.empty()) SetStartEnabled(true);
    SetListButtonsEnabled(true);
}

void Tmainform::FillSearchFieldsFromFirstFile() {
    const std::string first = FilePath(0);
    edt_artist->setText(QString::fromStdString(ReadArtist(first)));
    edt_album->setText(QString::fromStdString(ReadAlbum(first)));
}

std::string Tmainform::ReadArtist(const std::string& path) {
    return sleevit::ReadArtist(*ID3v2Reader, *ID3v1Reader, path);
}

std::string Tmainform::ReadAlbum(const std::string& path) {
    return sleevit::ReadAlbum(*ID3v2Reader, *ID3v1Reader, path);
}

std::string Tmainform::FilePath(int row) const {
    return lst_files->item(row, 0)->data(kPathRole).toByteArray().toStdString();
}

void Tmainform::SetRowStatus(int row, UIText status) { lst_files->item(row, 1)->setText(Text(status)); }

void Tmainform::FitStatusColumn() {
    constexpr int kMinimumWidth = 65;
    constexpr int kCellPadding = 12;
    const QFontMetrics metrics = lst_files->fontMetrics();
    int width = kMinimumWidth;
    for (const QString& word :
         {Text(UIText::status1), Text(UIText::status2), lst_files->horizontalHeaderItem(1)->text()})
        width = std::max(width, metrics.horizontalAdvance(word) + kCellPadding);
    lst_files->setColumnWidth(1, width);
}

void Tmainform::btn_delfilesClick() {
    for (int row = lst_files->rowCount() - 1; row >= 0; --row)
        if (lst_files->selectionModel()->isRowSelected(row, {})) lst_files->removeRow(row);
    if (lst_files->rowCount() > 0) return;
    SetStartEnabled(false);
    SetListButtonsEnabled(false);
}

void Tmainform::btn_clearlistClick() {
    lst_files->setRowCount(0);
    SetStartEnabled(false);
    SetListButtonsEnabled(false);
}

void Tmainform::cbx_delpicsClick(bool checked) {
    pg_top->setVisible(!checked);
    const bool listed = lst_files->rowCount() > 0;
    SetStartEnabled(listed && (checked || !ChosenPicture.empty()));
}

void Tmainform::cbx_typeChange(int index) {
    PictureType = PictureTypeOfEntry(index);
    settings_.TypeIndex = index;
}

void Tmainform::SelectPictureType(int entry) {
    // An entry the list does not hold selects nothing and leaves the type at 0.
    if (entry < 0 || entry >= cbx_type->count()) {
        cbx_type->setCurrentIndex(-1);
        return;
    }
    cbx_type->setCurrentIndex(entry);
    PictureType = PictureTypeOfEntry(entry);
}

void Tmainform::SetStartEnabled(bool enabled) {
    startWanted_ = enabled;
    ApplyButtonStates();
}

void Tmainform::SetListButtonsEnabled(bool enabled) {
    listButtonsWanted_ = enabled;
    ApplyButtonStates();
}

void Tmainform::ApplyButtonStates() {
    // While a run goes on, the list keeps its rows and no second run can start.
    btn_start->setEnabled(startWanted_ && !running_);
    btn_delFiles->setEnabled(listButtonsWanted_ && !running_);
    btn_clearList->setEnabled(listButtonsWanted_ && !running_);
    btn_addFiles->setEnabled(!running_);
}

void Tmainform::btn_startClick() {
    const int count = lst_files->rowCount();
    if (count == 0 || running_) return;
    JobRequest request;
    request.Action = cbx_delpics->isChecked() ? JobAction::RemoveAllPictures : JobAction::AddPicture;
    // The Start rule allows no run that would add a picture before one is chosen.
    if (request.Action == JobAction::AddPicture && ChosenPicture.empty()) return;
    request.PictureFile = ChosenPicture;
    request.PictureType = PictureType;
    request.OnFailure = FailurePolicy::StopRun;
    for (int row = 0; row < count; ++row) {
        SetRowStatus(row, UIText::status1);
        request.Files.push_back(FilePath(row));
    }
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    ProgressBar1->setMaximum(count);

    running_ = true;
    ApplyButtonStates();
    stopRun_ = std::stop_source();
    std::optional<std::string> failure;
    JobSummary summary;
    try {
        summary = RunProcessingJob(
            *Imager, request,
            [&](const FileOutcome& outcome) {
                if (outcome.Error) {
                    failure = outcome.Error;
                    return;
                }
                const int row = static_cast<int>(outcome.Index);
                SetRowStatus(row, UIText::status2);
                ProgressBar1->setValue(row + 1);
                // The window repaints and answers between files; the run resumes afterwards.
                QCoreApplication::processEvents();
            },
            stopRun_.get_token());
    } catch (const std::exception& pictureError) {
        failure = pictureError.what();
    }
    running_ = false;
    ApplyButtonStates();

    if (failure) {
        ShowMessage(*failure);
    } else if (!summary.StopRequested) {
        ProgressBar1->hide();
        ShowMessage(language_.Text(UIText::msg_finish));
    }
    if (closeAfterRun_) close();
}

}  // namespace sleevit
