// The local image browser: the folder tree, the JPEG files of the chosen folder and the
// same-folder mode of the add-files dialog.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QStandardPaths>
#include <QTreeView>

#include "app/RowsModel.h"
#include "app/Tmainform.h"

namespace sleevit {

void Tmainform::StartLocalBrowser() {
    startFolder_ = core_->StartLocalBrowser();
    // Nothing remembered: the tree opens with the user's music folder in view, else the home folder.
    if (startFolder_.empty()) {
        const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
        RevealFolder(!music.isEmpty() && QDir(music).exists() ? music : QDir::homePath());
    }
    cbx_sameFolder->setChecked(Settings().sameFolder);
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

void Tmainform::lst_folderFolderSelected(const std::string& folder) { core_->ListFolder(folder); }

void Tmainform::ImageRowsChanged(const RowsChange& change) { imagesModel_->Show(change); }

void Tmainform::lst_imagesSelectItem(int row, bool) { core_->SelectImage(static_cast<std::size_t>(row)); }

void Tmainform::cbx_sameFolderClick(bool checked) { core_->SetSameFolder(checked); }

}  // namespace sleevit
