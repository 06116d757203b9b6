#pragma once
// The window under test: a fresh temporary folder as its program folder, dialogs that answer
// without opening, and helpers that act on its controls as a user would.
#include <QAbstractButton>
#include <QComboBox>
#include <QTableView>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Dialogs.h"
#include "app/Tmainform.h"
#include "support/TestFiles.h"

namespace sleevit::test {

// Records every message and answers the open dialog with the files a test lays out.
class FakeDialogs : public Dialogs {
public:
    void ShowMessage(QWidget* parent, const QString& text, MessageKind kind) override;
    QStringList OpenFiles(QWidget* parent, const OpenDialogOptions& options) override;
    QString SaveFile(QWidget* parent, const QString& suggestedName, const QString& filter) override;
    bool Ask(QWidget* parent, const QString& question) override;

    QStringList messages;
    std::vector<MessageKind> kinds;
    // What the next save dialog returns; empty stands for Cancel.
    QString nextSaveFile;
    // The answer to every question, and the questions asked.
    bool answer = false;
    QStringList questions;
    // What the next open dialog returns; empty stands for Cancel.
    QStringList nextFiles;
    std::vector<OpenDialogOptions> opened;
};

class TestProgram {
public:
    TestProgram();
    ~TestProgram();
    TestProgram(const TestProgram&) = delete;
    TestProgram& operator=(const TestProgram&) = delete;

    const std::filesystem::path& AppDir() const { return dir_.Path(); }
    std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }
    std::filesystem::path SettingsFile() const { return dir_ / "sleevit.ini"; }
    // The window's own temp folder, named after this process, inside the program's temp folder.
    std::filesystem::path TempFolder() const;
    void WriteSettings(const std::string& ini) const;
    // Copies the shipped language files into the program's lang folder.
    void InstallShippedLanguages() const;

    // Creates the window and shows it; FormCreate and FormShow have run afterwards.
    Tmainform& Open();
    // Lets the window handle its events until the work it started on other threads is done.
    void WaitForSearch();
    void WaitForRun();
    void WaitForFiles();
    // Closes the window as the user would (FormClose runs), unless it was closed already, and
    // destroys it.
    void Close();
    Tmainform& Window() { return *window_; }
    FakeDialogs& Dialogs() { return *dialogs_; }

    // A control of the window by its name; the test aborts when there is none.
    template <typename Control>
    Control* Find(const char* name) {
        auto* control = window_->findChild<Control*>(QString::fromLatin1(name));
        if (!control) qFatal("no control %s", name);
        return control;
    }

private:
    TempDir dir_;
    FakeDialogs* dialogs_ = nullptr;
    std::unique_ptr<Tmainform> window_;
};

// An MP3 file with an ID3v2.3 tag holding title, artist and album (when not empty).
Bytes TaggedMp3(const std::string& artist, const std::string& album);
// A real JPEG file of the given size.
void MakeJpeg(const std::filesystem::path& path, int width, int height);

struct EmbeddedPicture {
    uint8_t Type = 0;
    Bytes Data;
};
// The pictures of the file's tag, read back with the tag library.
std::vector<EmbeddedPicture> PicturesIn(const std::filesystem::path& file);
// The pixel size of a JPEG file.
QSize JpegSize(const std::filesystem::path& file);

// Lets the event loop run until `done` holds; false (the test then fails) when it never does
// within a safety limit far beyond any real wait.
bool WaitFor(const std::function<bool()>& done);

void Click(QAbstractButton* button);
// Clicks the row as a user would, scrolling it into view first.
void ClickRow(QTableView* list, int row);
// The user picks an entry of a drop-down list.
void Choose(QComboBox* box, int index);
QStringList Column(QTableView* list, int column);
// What a cell of the list shows for the role.
QString Cell(QTableView* list, int row, int column, int role = Qt::DisplayRole);
QString Native(const std::filesystem::path& path);

}  // namespace sleevit::test
