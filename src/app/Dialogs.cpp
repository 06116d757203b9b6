/*
 * Shows the message, question, save and open dialogs as modal Qt windows and turns their outcome
 * into plain values, an empty result standing for a cancelled file dialog. The open dialog also
 * remembers a folder from one call to the next.
 */
#include "app/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace sleevit {

void DesktopDialogs::ShowMessage(QWidget* parent, const QString& text, MessageKind kind) {
    if (kind == MessageKind::Warning)
        QMessageBox::warning(parent, QApplication::applicationDisplayName(), text, QMessageBox::Ok);
    else
        QMessageBox::information(parent, QApplication::applicationDisplayName(), text, QMessageBox::Ok);
}

QString DesktopDialogs::SaveFile(QWidget* parent, const QString& suggestedName, const QString& filter) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(filter);
    // The window asks itself before it replaces a file.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.selectFile(suggestedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
}

bool DesktopDialogs::Ask(QWidget* parent, const QString& question) {
    // No is the default button, and Escape counts as No, so a careless Enter does not confirm.
    return QMessageBox::question(parent, QApplication::applicationDisplayName(), question,
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

QStringList DesktopDialogs::OpenFiles(QWidget* parent, const OpenDialogOptions& options) {
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilter(options.Filter);
    dialog.setDefaultSuffix(options.DefaultSuffix);
    // The caller's folder wins over the remembered one; with neither, the dialog picks its own
    // start.
    const QString folder = options.InitialDir.isEmpty() ? lastFolder_ : options.InitialDir;
    if (!folder.isEmpty()) dialog.setDirectory(folder);
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList files = dialog.selectedFiles();
    // The folder of the first chosen file is kept. A cancelled dialog has already returned, so it
    // leaves the earlier folder in place.
    if (!files.isEmpty()) lastFolder_ = QFileInfo(files.front()).absolutePath();
    return files;
}

}  // namespace sleevit
