// The local image browser: the folder tree, the JPEG files of the chosen folder and the
// same-folder mode of the add-files dialog.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QTableWidget>
#include <QTreeView>

#include "app/Tmainform.h"
#include "embed/JpegFiles.h"

namespace sleevit {
namespace fs = std::filesystem;

namespace {

// The file's name exactly as the folder holds it rides along with the row's caption.
constexpr int kNameRole = Qt::UserRole;

bool IsFolder(const std::string& path) {
    std::error_code error;
    return !path.empty() && fs::is_directory(path, error);
}

}  // namespace

void Tmainform::StartLocalBrowser() {
    if (IsFolder(settings_.prevDirectory)) {
        startFolder_ = settings_.prevDirectory;
        if (settings_.sameFolder)
            dlg_addfiles.InitialDir = QFile::decodeName(settings_.prevDirectory.c_str());
    } else {
        // Nothing remembered: the tree opens with the user's home folder in view.
        RevealFolder(QDir::homePath());
    }
    cbx_sameFolder->setChecked(settings_.sameFolder);
}

void Tmainform::OpenStartFolder() {
    // The tree selects its start folder when it is first shown, and reports it as a user's choice.
    if (startFolder_.empty()) return;
    const QModelIndex start = folderModel_->index(QFile::decodeName(startFolder_.c_str()));
    startFolder_.clear();
    if (!start.isValid()) return;
    lst_folder->setCurrentIndex(start);
    RevealFolder(folderModel_->filePath(start));
}

void Tmainform::RevealFolder(const QString& folder) {
    const QModelIndex index = folderModel_->index(folder);
    if (!index.isValid()) return;
    revealFolder_ = folder;
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
        lst_folder->expand(parent);
    lst_folder->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void Tmainform::KeepRevealedFolderInView() {
    // Folders listed, dropped or sorted above the target move it, so it is scrolled to again.
    if (!revealFolder_.isEmpty())
        lst_folder->scrollTo(folderModel_->index(revealFolder_), QAbstractItemView::PositionAtCenter);
}

void Tmainform::lst_folderFolderSelected(const std::string& folder) {
    ClearRows(lst_images);
    LastImageIndex = -1;
    listedFolder_ = folder;
    if (folder.empty()) return;
    ListJpegFiles(fs::path(folder) / "*.*");
    settings_.prevDirectory = folder;
    if (cbx_sameFolder->isChecked()) dlg_addfiles.InitialDir = QFile::decodeName(folder.c_str());
}

void Tmainform::ListJpegFiles(const fs::path& mask) {
    for (const std::string& name : sleevit::ListJpegFiles(mask)) {
        const int row = lst_images->rowCount();
        lst_images->insertRow(row);
        auto* item = new QTableWidgetItem(QFile::decodeName(name.c_str()));
        item->setData(kNameRole, QByteArray::fromStdString(name));
        lst_images->setItem(row, 0, item);
    }
}

void Tmainform::lst_imagesSelectItem(int row, bool) {
    if (row != LastImageIndex)
        SelectPicture(listedFolder_, lst_images->item(row, 0)->data(kNameRole).toByteArray().toStdString());
    LastImageIndex = row;
}

void Tmainform::cbx_sameFolderClick(bool checked) {
    // Clearing the box does not take the dialog's start folder back.
    if (IsFolder(settings_.prevDirectory))
        dlg_addfiles.InitialDir = QFile::decodeName(settings_.prevDirectory.c_str());
    settings_.sameFolder = checked;
}

}  // namespace sleevit
