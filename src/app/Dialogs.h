#pragma once
// The window's modal dialogs behind one small interface, so that tests can answer them
// without a modal window ever opening.
#include <QString>
#include <QStringList>

#include "window/WindowListener.h"

class QWidget;

namespace sleevit {

// What the add-files dialog is asked to show.
struct OpenDialogOptions {
    QString Filter;
    QString DefaultSuffix;
    // The folder it starts in; empty leaves the choice to the dialog.
    QString InitialDir;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // A message box with the program's title, the text, the icon of its kind and an OK button.
    virtual void ShowMessage(QWidget* parent, const QString& text, MessageKind kind) = 0;
    // The open dialog for several existing files; the chosen files, none when cancelled.
    virtual QStringList OpenFiles(QWidget* parent, const OpenDialogOptions& options) = 0;
    // The save dialog for one file, which does not ask about a file of that name; empty when
    // cancelled.
    virtual QString SaveFile(QWidget* parent, const QString& suggestedName, const QString& filter) = 0;
    // A question with Yes and No; true for Yes.
    virtual bool Ask(QWidget* parent, const QString& question) = 0;
};

// The real dialogs of the desktop. Without a start folder, the open dialog starts where the
// user last chose files.
class DesktopDialogs : public Dialogs {
public:
    void ShowMessage(QWidget* parent, const QString& text, MessageKind kind) override;
    QStringList OpenFiles(QWidget* parent, const OpenDialogOptions& options) override;
    QString SaveFile(QWidget* parent, const QString& suggestedName, const QString& filter) override;
    bool Ask(QWidget* parent, const QString& question) override;

private:
    QString lastFolder_;
};

}  // namespace sleevit
