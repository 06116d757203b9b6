/*
 * Runs the real main window inside a temporary folder and drives it as a user would. A test lays
 * out settings and files, calls Open, acts through Click, Choose and ClickRow, waits for the work
 * it started, and calls Close before it reads what was saved. The window owns the fake dialogs, so
 * what they recorded must be read before Close. The remaining helpers make MP3 and JPEG files and
 * read results back from files and lists.
 */
#include "app/TestProgram.h"

#include <unistd.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QTest>
#include <algorithm>

#include "id3v2/ID3v2Class.h"
#include "id3v2/frames/APICTag.h"
#include "imaging/JpegCodec.h"

namespace sleevit::test {
namespace fs = std::filesystem;

void FakeDialogs::ShowMessage(QWidget*, const QString& text, MessageKind kind) {
    messages.push_back(text);
    kinds.push_back(kind);
}

QString FakeDialogs::SaveFile(QWidget*, const QString&, const QString&) {
    // Each answer serves one dialog: the exchange empties it, so a second dialog without a new
    // answer counts as cancelled.
    return std::exchange(nextSaveFile, {});
}

bool FakeDialogs::Ask(QWidget*, const QString& question) {
    questions.push_back(question);
    // Unlike the file answers, this one stays in force until the test changes it.
    return answer;
}

QStringList FakeDialogs::OpenFiles(QWidget*, const OpenDialogOptions& options) {
    opened.push_back(options);
    return std::exchange(nextFiles, {});
}

TestProgram::TestProgram() = default;

TestProgram::~TestProgram() {
    // A window the test left open goes without its close handler, as after a crash.
    window_.reset();
}

void TestProgram::WriteSettings(const std::string& ini) const { WriteFileBytes(SettingsFile(), Text(ini)); }

void TestProgram::InstallShippedLanguages() const {
    fs::create_directories(dir_ / "lang");
    for (const auto& entry : fs::directory_iterator(SourceDir() / "lang"))
        fs::copy_file(entry.path(), dir_ / "lang" / entry.path().filename(),
                      fs::copy_options::overwrite_existing);
}

Tmainform& TestProgram::Open() {
    auto dialogs = std::make_unique<FakeDialogs>();
    // Ownership moves into the window below, so this plain pointer is good only as long as the
    // window lives.
    dialogs_ = dialogs.get();
    window_ = std::make_unique<Tmainform>(
        ProgramFiles{SettingsFile(), dir_ / "key", {dir_ / "lang"}, {dir_.Path(), "temp"}, dir_ / "journal"},
        std::move(dialogs));
    window_->show();
    return *window_;
}

void TestProgram::WaitForSearch() {
    // On a timeout QVERIFY marks the test as failed but returns only from this helper; the calling
    // test goes on.
    QVERIFY(WaitFor([this] { return window_->Core().SearchStatus() != SearchState::Running; }));
}

void TestProgram::WaitForRun() {
    QVERIFY(WaitFor([this] { return !window_->Core().Running(); }));
}

void TestProgram::WaitForFiles() {
    // The walk must be over as well, because more rows may come until then. With no rows at all,
    // all_of is true and the end of the walk alone decides.
    QVERIFY(WaitFor([this] {
        const auto& files = window_->Core().Files();
        return !window_->Core().Walking() &&
               std::all_of(files.begin(), files.end(), [](const FileRow& file) { return file.Cover.Read; });
    }));
}

// The condition is asked on the calling thread between rounds of events, so it may read the
// window's state. It is asked before the clock, so one that already holds returns true without
// handling any event. The limit is 60 seconds.
bool WaitFor(const std::function<bool()>& done) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > 60000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

fs::path TestProgram::TempFolder() const { return dir_ / "temp" / ("sleevit-" + std::to_string(getpid())); }

// Needs an open window. One that is already closed is no longer visible, so its close handler does
// not run twice. The dialogs pointer is cleared because its object went with the window; Open may
// be called again afterwards.
void TestProgram::Close() {
    if (window_->isVisible()) window_->close();
    window_.reset();
    dialogs_ = nullptr;
}

Bytes TaggedMp3(const std::string& artist, const std::string& album) {
    auto textFrame = [](const std::string& id, const std::string& text) {
        if (text.empty()) return Bytes{};
        // The frame's size counts the encoding byte in front of the text: "Band" gives 5. The
        // bytes after the size are two of flags and the encoding, 0 for Latin-1.
        const auto size = static_cast<uint8_t>(text.size() + 1);
        return Concat({Text(id), Bytes{0, 0, 0, size, 0, 0, 0}, Text(text)});
    };
    const Bytes frames =
        Concat({textFrame("TIT2", "Song"), textFrame("TPE1", artist), textFrame("TALB", album)});
    // The tag size leaves out the ten-byte header and carries seven bits per byte, so this single
    // byte must stay below 128. "Song", "Band" and "Album" make frames of 15 + 15 + 16 = 46 bytes,
    // and 110 with the padding. Artist and album together may have up to 26 bytes.
    const auto tagSize = static_cast<uint8_t>(frames.size() + 64);
    return Concat({Text("ID3"), Bytes{3, 0, 0, 0, 0, 0, tagSize}, frames, Zeros(64), NoiseBytes(3000)});
}

void MakeJpeg(const fs::path& path, int width, int height) {
    TBitmap32 bitmap(width, height);
    // A colour gradient whose values stay within a byte: at width 500 red runs from 40 to 239, at
    // height 500 green runs from 0 to 254.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap.SetPixel(x, y,
                            Color32(static_cast<uint8_t>(40 + x * 200 / width),
                                    static_cast<uint8_t>(y * 255 / height), 150));
    SaveJpegFile(bitmap, 85, path);
}

std::vector<EmbeddedPicture> PicturesIn(const fs::path& file) {
    const TID3v2Class tag(file.u16string());
    std::vector<EmbeddedPicture> pictures;
    // The cast passes over the frames that are not pictures; the pictures keep the tag's order.
    for (int i = 0; i < tag.Count(); ++i)
        if (const auto* picture = dynamic_cast<const TAPICTag*>(tag.GetTag(i)))
            pictures.push_back({picture->PictureType, picture->Picture.Bytes()});
    return pictures;
}

QSize JpegSize(const fs::path& file) {
    const JpegReader reader(file);
    return {reader.Width(), reader.Height()};
}

void Click(QAbstractButton* button) {
    // A check box reacts to clicks on its box and caption, not on the empty rest of its row.
    const bool checkBox = qobject_cast<QCheckBox*>(button) != nullptr;
    // Eight pixels from the left edge at half height lands on the box itself.
    const QPoint at = checkBox ? QPoint(8, button->height() / 2) : button->rect().center();
    QTest::mouseClick(button, Qt::LeftButton, {}, at);
}

void ClickRow(QTableView* list, int row) {
    const QModelIndex cell = list->model()->index(row, 0);
    // visualRect is relative to the viewport, so the row must be in view before its place is
    // taken, or the click would land outside.
    list->scrollTo(cell);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(cell).center());
}

void Choose(QComboBox* box, int index) {
    box->setCurrentIndex(index);
    // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so it is
    // sent by hand for handlers that listen to it.
    emit box->activated(index);
}

QStringList Column(QTableView* list, int column) {
    QStringList texts;
    for (int row = 0; row < list->model()->rowCount(); ++row) texts.push_back(Cell(list, row, column));
    return texts;
}

QString Cell(QTableView* list, int row, int column, int role) {
    return list->model()->index(row, column).data(role).toString();
}

QString Native(const fs::path& path) { return QString::fromStdString(path.string()); }

}  // namespace sleevit::test
