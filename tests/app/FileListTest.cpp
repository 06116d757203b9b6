// The file list and the processing run, driven through the window's controls.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>
#include <QUrl>
#include <functional>

#include "app/LibraryTab.h"
#include "app/TestProgram.h"
#include "app/TestRegistry.h"
#include "support/HoldingProbe.h"

namespace sleevit::test {
namespace {

namespace fs = std::filesystem;

// An MP3 file whose tag holds the JPEG picture as its front cover.
Bytes Mp3WithJpegFrontCover(const Bytes& jpeg) {
    // The APIC body is an encoding byte, the MIME type with its terminator, picture type 3 (front
    // cover), an empty description's terminator and the picture: 14 bytes before the JPEG data.
    const Bytes body = Concat({Bytes{0}, Text("image/jpeg"), Bytes{0, 3, 0}, jpeg});
    const auto size = static_cast<uint32_t>(body.size());
    // An ID3v2.3 frame header is the name, a plain big-endian size of the body and two flag bytes.
    // Unlike the tag size below, this size uses all eight bits of a byte.
    const Bytes frame = Concat({Text("APIC"),
                                Bytes{static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
                                      static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size), 0, 0},
                                body});
    // The size counts the frame and 100 bytes of padding, but not the ten-byte header. A size of
    // 300 would be stored as 0, 0, 2, 44, since 2 * 128 + 44 = 300.
    const auto tagSize = static_cast<uint32_t>(frame.size() + 100);
    // The tag size is syncsafe: seven bits a byte.
    const Bytes header = Concat({Text("ID3"), Bytes{3, 0, 0, static_cast<uint8_t>((tagSize >> 21) & 0x7F),
                                                    static_cast<uint8_t>((tagSize >> 14) & 0x7F),
                                                    static_cast<uint8_t>((tagSize >> 7) & 0x7F),
                                                    static_cast<uint8_t>(tagSize & 0x7F)}});
    return Concat({header, frame, Zeros(100), NoiseBytes(2000)});
}

// Bytes of a front cover that the files hold before a run.
Bytes Mp3WithFrontCover() {
    // The frame size 16 is counted by hand: 1 encoding byte, 9 for the MIME type, 3 for
    // terminator, type and empty description, 3 for "old". Change one of these parts and the 16
    // must change too.
    const Bytes cover =
        Concat({Text("APIC"), Bytes{0, 0, 0, 16, 0, 0, 0}, Text("image/png"), Bytes{0, 3, 0}, Text("old")});
    // The frame is 26 bytes, so the size is 66. It stays below 128, where a syncsafe number and a
    // plain byte are the same, which is why one byte is enough here.
    const auto tagSize = static_cast<uint8_t>(cover.size() + 40);
    return Concat({Text("ID3"), Bytes{3, 0, 0, 0, 0, 0, tagSize}, cover, Zeros(40), NoiseBytes(2000)});
}

// Starts a run and runs `check` once the first file is shown done, while the run is held before
// it reports the second; then lets the run end.
void DuringTheRun(TestProgram& program, const std::function<void()>& check) {
    // Files are counted from 0, so 1 holds the run at the second file.
    HoldingProbe probe(1);
    program.Window().Core().SetJobProbe(&probe);
    Click(program.Find<QPushButton>("btn_start"));
    // The run's thread posts its results to the window's thread, so the first file shows as done a
    // little after it was written. Progress is polled until then, and the check sees a settled
    // state.
    QVERIFY(WaitFor([&] { return program.Window().Core().Progress().Done == 1; }));
    check();
    // The release has to come before the wait: a held run cannot end.
    probe.Release();
    program.WaitForRun();
    // The core keeps a bare pointer to the probe, which is a local here, so it is taken back
    // before the probe goes out of scope.
    program.Window().Core().SetJobProbe(nullptr);
}

// Each test builds a TestProgram with files of its own, opens the window, works its controls by
// object name, and then compares rows, messages and the bytes on disk. Qt Test runs the private
// slots as tests; a slot ending in _data supplies the rows for the slot of the same name without
// the ending. Paths come from scripted dialogs, and work on the core's threads has to be waited
// for before its results are checked. Because the class is declared in a source file, the moc
// output is included at the end.
class FileListTest : public QObject {
    Q_OBJECT

private:
    // Every file gets an artist made from its name, such as "Artist of a.mp3", and no picture. The
    // 40x30 cover.jpg written beside them is the one PickCover looks for, so a test that picks a
    // cover needs this call first.
    void SetUpFiles(TestProgram& program, std::initializer_list<const char*> names) {
        for (const char* name : names)
            WriteFileBytes(program / name, TaggedMp3("Artist of " + std::string(name), "Album"));
        MakeJpeg(program / "cover.jpg", 40, 30);
    }

    // The paths are queued for the scripted dialog, and the click opens it. A click with nothing
    // queued plays a cancelled dialog, which several tests use on purpose. The same name may be
    // given twice and then makes two rows.
    void AddFiles(TestProgram& program, std::initializer_list<const char*> names) {
        for (const char* name : names) program.Dialogs().nextFiles << Native(program / name);
        Click(program.Find<QPushButton>("btn_addFiles"));
    }

    // Chooses cover.jpg of the program folder through the local image browser.
    void PickCover(TestProgram& program) {
        // Making the folder current in the tree lists its JPEG files. The row is looked up by name
        // because a test may have put other pictures in that folder, as the Cover column test does
        // with front.jpg.
        auto* tree = program.Find<QTreeView>("lst_folder");
        tree->setCurrentIndex(static_cast<QFileSystemModel*>(tree->model())->index(Native(program.AppDir())));
        auto* images = program.Find<QTableView>("lst_images");
        const int row = Column(images, 0).indexOf(QStringLiteral("cover.jpg"));
        QVERIFY(row >= 0);
        ClickRow(images, row);
    }

    // The list's columns are the file name (0), the status word (1) and the front cover (2).
    QStringList Statuses(TestProgram& program) { return Column(program.Find<QTableView>("lst_files"), 1); }

private slots:
    // Each row gives the user's actions as words in order, and what the buttons should be after
    // the last one. The list buttons depend on there being rows; Start also needs a picture or the
    // remove-all box.
    void startRule_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<bool>("startEnabled");
        QTest::addColumn<bool>("listButtonsEnabled");
        QTest::newRow("files, no picture") << "add" << false << true;
        QTest::newRow("picture, no files") << "pick" << false << false;
        QTest::newRow("files, then picture") << "add pick" << true << true;
        QTest::newRow("picture, then files") << "pick add" << true << true;
        // The picture is chosen, but the cancelled dialog leaves the list empty, so neither Start
        // nor the list buttons come on.
        QTest::newRow("a cancelled dialog adds nothing") << "pick cancel" << false << false;
        QTest::newRow("remove all, files listed") << "add tick" << true << true;
        QTest::newRow("remove all, no files") << "tick" << false << false;
        // The order matters: a tick turns Start on when files are already listed ("add tick"), but
        // files added after the tick do not turn it on while no picture is chosen.
        QTest::newRow("files added after the tick") << "tick add" << false << true;
        QTest::newRow("remove all cleared, no picture") << "add tick tick" << false << true;
        // Compared with the row before, the chosen picture keeps Start on after the box is
        // cleared; without one Start goes off again.
        QTest::newRow("remove all cleared, picture") << "pick add tick tick" << true << true;
        // "add" lists a.mp3 each time, so two adds make two rows of the same file and one is left
        // after the removal.
        QTest::newRow("one of two rows removed") << "pick add add remove" << true << true;
        QTest::newRow("last row removed") << "pick add remove" << false << false;
        QTest::newRow("list cleared") << "pick add add clear" << false << false;
    }

    // Plays the words of one data row against a fresh program and looks at the three buttons once,
    // at the end; states in between are not checked.
    void startRule() {
        QFETCH(QString, steps);
        QFETCH(bool, startEnabled);
        QFETCH(bool, listButtonsEnabled);
        TestProgram program;
        SetUpFiles(program, {"a.mp3"});
        program.Open();
        auto* files = program.Find<QTableView>("lst_files");
        for (const QString& step : steps.split(QLatin1Char(' '))) {
            if (step == QLatin1String("add")) {
                AddFiles(program, {"a.mp3"});
            } else if (step == QLatin1String("cancel")) {
                // No path was queued, so this is the cancelled dialog.
                Click(program.Find<QPushButton>("btn_addFiles"));
            } else if (step == QLatin1String("pick")) {
                PickCover(program);
            } else if (step == QLatin1String("tick")) {
                Click(program.Find<QCheckBox>("cbx_delpics"));
            } else if (step == QLatin1String("remove")) {
                // Remove works on the selected row, so the row is clicked first.
                ClickRow(files, 0);
                Click(program.Find<QPushButton>("btn_delFiles"));
            } else if (step == QLatin1String("clear")) {
                Click(program.Find<QPushButton>("btn_clearList"));
            }
        }
        QCOMPARE(program.Find<QPushButton>("btn_start")->isEnabled(), startEnabled);
        // Remove and clear share one expectation: both are of use just when the list holds rows.
        QCOMPARE(program.Find<QPushButton>("btn_delFiles")->isEnabled(), listButtonsEnabled);
        QCOMPARE(program.Find<QPushButton>("btn_clearList")->isEnabled(), listButtonsEnabled);
    }

    void addingFilesFillsTheSearchFieldsFromTheFirstRow() {
        TestProgram program;
        WriteFileBytes(program / "first.mp3", TaggedMp3("First Band", "First Album"));
        // The empty album lets the test see that a field is emptied, and not left at the earlier
        // row's text, once this file is first.
        WriteFileBytes(program / "second.mp3", TaggedMp3("Second Band", ""));
        WriteFileBytes(program / "untagged.mp3", NoiseBytes(500));
        program.Open();
        auto* artist = program.Find<QLineEdit>("edt_artist");
        auto* album = program.Find<QLineEdit>("edt_album");
        program.Dialogs().nextFiles = {Native(program / "first.mp3"), Native(program / "second.mp3")};
        Click(program.Find<QPushButton>("btn_addFiles"));
        QCOMPARE(Column(program.Find<QTableView>("lst_files"), 0), QStringList({"first.mp3", "second.mp3"}));
        QCOMPARE(Statuses(program), QStringList({"Waiting...", "Waiting..."}));
        QCOMPARE(artist->text(), QStringLiteral("First Band"));
        QCOMPARE(album->text(), QStringLiteral("First Album"));
        // The dialog opened last was given the file filter for both spellings of the extension.
        QCOMPARE(program.Dialogs().opened.back().Filter, QStringLiteral("Mp3 files (*.mp3 *.MP3)"));

        // A cancelled dialog refills both fields from the first row, over what was typed.
        artist->setText(QStringLiteral("typed"));
        Click(program.Find<QPushButton>("btn_addFiles"));
        QCOMPARE(artist->text(), QStringLiteral("First Band"));

        // With the first row removed, second.mp3 moves up. The cancelled dialog that follows makes
        // the window read the first row again, giving its artist and an empty album.
        ClickRow(program.Find<QTableView>("lst_files"), 0);
        Click(program.Find<QPushButton>("btn_delFiles"));
        Click(program.Find<QPushButton>("btn_addFiles"));
        QCOMPARE(artist->text(), QStringLiteral("Second Band"));
        QCOMPARE(album->text(), QString());

        // The artist field still holds "Second Band" here. The file added next has no tag, so the
        // field has to end up empty.
        Click(program.Find<QPushButton>("btn_clearList"));
        program.Dialogs().nextFiles = {Native(program / "untagged.mp3")};
        Click(program.Find<QPushButton>("btn_addFiles"));
        QCOMPARE(artist->text(), QString());
    }

    void aRunPutsThePictureIntoEveryFile() {
        TestProgram program;
        SetUpFiles(program, {"a.mp3", "b.mp3", "c.mp3"});
        program.Open();
        // a.mp3 is listed twice on purpose: four rows stand for three files. The run handles it
        // once per row, and it must still end up with one picture.
        AddFiles(program, {"a.mp3", "b.mp3", "c.mp3", "a.mp3"});
        PickCover(program);
        Choose(program.Find<QComboBox>("cbx_type"), 2);  // "Cover (back)"
        auto* progress = program.Find<QProgressBar>("ProgressBar1");
        QVERIFY(!progress->isVisible());

        // DuringTheRun leaves before calling the check when its wait fails, so the flag proves
        // that the comparisons inside were made.
        bool checked = false;
        DuringTheRun(program, [&] {
            checked = true;
            QCOMPARE(Statuses(program), QStringList({"Finished", "Waiting...", "Waiting...", "Waiting..."}));
            QVERIFY(progress->isVisible());
            // The bar counts rows, not different files, so its maximum is 4 although only three
            // files are on disk.
            QCOMPARE(progress->maximum(), 4);
            QCOMPARE(progress->value(), 1);
            // The list cannot change while this run goes on; Start has become Stop.
            for (const char* name : {"btn_addFiles", "btn_delFiles", "btn_clearList"})
                QVERIFY2(!program.Find<QPushButton>(name)->isEnabled(), name);
            QVERIFY(program.Find<QPushButton>("btn_start")->isEnabled());
            QCOMPARE(program.Find<QPushButton>("btn_start")->text(), QStringLiteral("Stop"));
            // The picture type stays open to change during a run, unlike the list.
            QVERIFY(program.Find<QWidget>("cbx_type")->isEnabled());
        });
        QVERIFY(checked);
        QCOMPARE(program.Find<QPushButton>("btn_start")->text(), QStringLiteral("Start"));
        QCOMPARE(Statuses(program), QStringList({"Finished", "Finished", "Finished", "Finished"}));
        QVERIFY(!progress->isVisible());
        QCOMPARE(program.Dialogs().messages, QStringList({"Processing finished!"}));
        QVERIFY(program.Find<QPushButton>("btn_start")->isEnabled());
        QVERIFY(program.Find<QPushButton>("btn_addFiles")->isEnabled());
        for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) {
            const auto pictures = PicturesIn(program / name);
            QCOMPARE(pictures.size(), size_t{1});
            // Entry 2 of the list is picture type 4, because the entries after the first are two
            // below their type; pictureType_data has more of these pairs.
            QCOMPARE(pictures[0].Type, uint8_t{4});
            // Equal bytes show that the JPEG went in as it is, neither scaled nor encoded again.
            QVERIFY(pictures[0].Data == ReadFileBytes(program / "cover.jpg"));
        }

        // A second run starts from the first row, with every row waiting again.
        DuringTheRun(program, [&] {
            // The first row is left out because it is finished again by now. The others would
            // still read "Finished" from the first run if their states had not been reset.
            QCOMPARE(Statuses(program).mid(1), QStringList({"Waiting...", "Waiting...", "Waiting..."}));
        });
        // One end message for each of the two runs.
        QCOMPARE(program.Dialogs().messages.size(), 2);
    }

    void aFailingFileEndsTheRunWithItsMessage() {
        TestProgram program;
        SetUpFiles(program, {"a.mp3", "b.mp3", "c.mp3"});
        program.Open();
        AddFiles(program, {"a.mp3", "b.mp3", "c.mp3"});
        PickCover(program);
        const Bytes untouched = ReadFileBytes(program / "c.mp3");
        // Another program holds b.mp3 locked, so it can be neither read nor written.
        const int locker = ::open((program / "b.mp3").c_str(), O_RDONLY);
        // An flock lock belongs to the open file description, not to the process. The lock taken
        // here therefore conflicts with the descriptors that the run opens for the same file,
        // though both are in one process.
        QVERIFY(locker >= 0 && ::flock(locker, LOCK_EX) == 0);
        Click(program.Find<QPushButton>("btn_start"));
        program.WaitForRun();
        ::close(locker);

        // The run ends at the first failure, so there is one message: the failure's, which names
        // the file, and no finish text after it.
        QCOMPARE(program.Dialogs().messages.size(), 1);
        QVERIFY2(program.Dialogs().messages[0].contains(Native(program / "b.mp3")),
                 qPrintable(program.Dialogs().messages[0]));
        // The three rows show the three outcomes: a.mp3 was written before the failure, b.mp3
        // failed, and c.mp3 was not reached and keeps its waiting state.
        QCOMPARE(Statuses(program), QStringList({"Finished", "Failed", "Waiting..."}));
        // The failed row says why, to the pointer and to a screen reader.
        auto* files = program.Find<QTableView>("lst_files");
        QCOMPARE(Cell(files, 1, 1, Qt::ToolTipRole), program.Dialogs().messages[0]);
        QCOMPARE(Cell(files, 1, 1, Qt::AccessibleDescriptionRole), program.Dialogs().messages[0]);
        QCOMPARE(program.Dialogs().kinds, std::vector<MessageKind>{MessageKind::Warning});
        auto* progress = program.Find<QProgressBar>("ProgressBar1");
        // After a failure the bar stays in view, unlike after a finished run, and shows how far
        // the run came: 1, for a.mp3.
        QVERIFY(progress->isVisible());
        QCOMPARE(progress->value(), 1);
        // A failure does not take back what was done before it: a.mp3 keeps its new picture, while
        // c.mp3 has the bytes it had before the run.
        QCOMPARE(PicturesIn(program / "a.mp3").size(), size_t{1});
        QVERIFY(ReadFileBytes(program / "c.mp3") == untouched);
        QVERIFY(program.Find<QPushButton>("btn_start")->isEnabled());
    }

    void startBecomesStopAndStopsBetweenFiles() {
        TestProgram program;
        SetUpFiles(program, {"a.mp3", "b.mp3", "c.mp3"});
        Tmainform& window = program.Open();
        AddFiles(program, {"a.mp3", "b.mp3", "c.mp3"});
        PickCover(program);
        const Bytes untouched = ReadFileBytes(program / "b.mp3");
        // The run is held at its first file, so the second click surely falls within it and not
        // between files or after the end.
        HoldingProbe probe(0);
        window.Core().SetJobProbe(&probe);
        auto* start = program.Find<QPushButton>("btn_start");
        Click(start);
        // The button changes at the click itself, before the run has reached its first file.
        QCOMPARE(start->text(), QStringLiteral("Stop"));
        probe.WaitUntilReached();
        // The same button now asks for a stop. This must come before the release, or the run could
        // go on to b.mp3 before it hears of the stop.
        Click(start);
        probe.Release();
        program.WaitForRun();
        // The file in hand is finished before the stop takes effect, so a.mp3 is done and the
        // other two are still waiting.
        QCOMPARE(Statuses(program), QStringList({"Finished", "Waiting...", "Waiting..."}));
        QVERIFY(ReadFileBytes(program / "b.mp3") == untouched);
        // A run the user stopped ends without a message, but its progress bar stays in view, as
        // after a failure.
        QVERIFY(program.Dialogs().messages.isEmpty());
        QCOMPARE(start->text(), QStringLiteral("Start"));
        QVERIFY(program.Find<QProgressBar>("ProgressBar1")->isVisible());
    }

    void theCoverColumnShowsEachFilesFrontCoverAndItsMenuSavesOrShowsIt() {
        TestProgram program;
        MakeJpeg(program / "front.jpg", 60, 40);
        // The cover has to be a real JPEG, since the column decodes it and shows its size; the
        // three bytes "old" of the other helper would not do.
        WriteFileBytes(program / "covered.mp3", Mp3WithJpegFrontCover(ReadFileBytes(program / "front.jpg")));
        SetUpFiles(program, {"bare.mp3"});
        program.Open();
        AddFiles(program, {"covered.mp3", "bare.mp3"});
        // The rows are there at once, but their covers are read on a thread of the core's own, so
        // the column is checked after that work is done.
        program.WaitForFiles();
        auto* files = program.Find<QTableView>("lst_files");
        QCOMPARE(Cell(files, 0, 2, Qt::ToolTipRole), QStringLiteral("60 \u00D7 40"));
        QCOMPARE(Cell(files, 0, 2, Qt::AccessibleTextRole), QStringLiteral("60 \u00D7 40"));
        QVERIFY(!files->model()->index(0, 2).data(Qt::DecorationRole).value<QPixmap>().isNull());
        QCOMPARE(Cell(files, 1, 2, Qt::ToolTipRole), QStringLiteral("none"));

        auto* save = program.Find<QAction>("act_saveCover");
        auto* show = program.Find<QAction>("act_showCover");
        QCOMPARE(save->text(), QStringLiteral("Save cover as..."));
        // Both menu actions work on the selected row, here the file with the cover.
        ClickRow(files, 0);
        show->trigger();
        QCOMPARE(program.Find<QLabel>("Label2")->text(), QStringLiteral("Size: 60x40"));
        // A file of the chosen name is replaced only when the user says so.
        WriteFileBytes(program / "saved.jpg", Text("mine"));
        program.Dialogs().nextSaveFile = Native(program / "saved.jpg");
        // The scripted answer has not been set to yes, so the question counts as declined and the
        // file keeps its text.
        save->trigger();
        QCOMPARE(program.Dialogs().questions.size(), 1);
        QVERIFY(ReadFileBytes(program / "saved.jpg") == Text("mine"));
        program.Dialogs().nextSaveFile = Native(program / "saved.jpg");
        program.Dialogs().answer = true;
        save->trigger();
        // The saved file is the embedded picture byte for byte, not a newly encoded one.
        QVERIFY(ReadFileBytes(program / "saved.jpg") == ReadFileBytes(program / "front.jpg"));
        program.Dialogs().nextSaveFile = Native(program / "new.jpg");
        save->trigger();
        // The count is still 2, one question for each save onto saved.jpg: a name that does not
        // exist yet is written without asking.
        QCOMPARE(program.Dialogs().questions.size(), 2);
        QVERIFY(ReadFileBytes(program / "new.jpg") == ReadFileBytes(program / "front.jpg"));

        // After a run the column shows the new covers.
        PickCover(program);
        // Entry 1 is the front cover, type 3. The column shows front covers, so the new picture
        // has to go in as that type to appear there.
        Choose(program.Find<QComboBox>("cbx_type"), 1);
        Click(program.Find<QPushButton>("btn_start"));
        program.WaitForRun();
        program.WaitForFiles();
        // The covers are read again away from the window's thread, so the new size is polled for.
        // It is that of cover.jpg, 40 by 30, and row 0 changes from 60 by 40.
        QVERIFY(
            WaitFor([&] { return Cell(files, 1, 2, Qt::ToolTipRole) == QStringLiteral("40 \u00D7 30"); }));
        QCOMPARE(Cell(files, 0, 2, Qt::ToolTipRole), QStringLiteral("40 \u00D7 30"));
    }

    void removingAllPicturesHidesThePictureSources() {
        TestProgram program;
        // Both files start with a picture, so finding none after the run proves that the run
        // removed it.
        for (const char* name : {"a.mp3", "b.mp3"}) WriteFileBytes(program / name, Mp3WithFrontCover());
        program.Open();
        AddFiles(program, {"a.mp3", "b.mp3"});
        auto* sources = program.Find<QTabWidget>("pg_top");
        // The place is noted before the tick, to show that hiding the tabs above does not make the
        // file list move or grow.
        const QRect placeOfTheList = program.Find<QWidget>("lst_files")->geometry();
        QVERIFY(sources->isVisible());
        Click(program.Find<QCheckBox>("cbx_delpics"));
        QVERIFY(!sources->isVisible());
        QCOMPARE(program.Find<QWidget>("lst_files")->geometry(), placeOfTheList);
        // No picture was chosen in this test; with the box ticked and files listed Start works
        // without one.
        Click(program.Find<QPushButton>("btn_start"));
        program.WaitForRun();
        QCOMPARE(program.Dialogs().messages, QStringList({"Processing finished!"}));
        QVERIFY(PicturesIn(program / "a.mp3").empty());
        QVERIFY(PicturesIn(program / "b.mp3").empty());
        Click(program.Find<QCheckBox>("cbx_delpics"));
        QVERIFY(sources->isVisible());
        // The files are still listed, but with the box cleared a picture is needed again and none
        // was chosen.
        QVERIFY(!program.Find<QPushButton>("btn_start")->isEnabled());
    }

    // Pairs the list's entries with the ID3v2 picture type they write. The list leaves out types 1
    // and 2, the file icons, so entry 0 is type 0 and a later entry n is type n + 2: 1 gives 3, 10
    // gives 12, 18 gives 20. Types 0 and 3 to 20 make the 19 entries.
    void pictureType_data() {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<int>("chosenEntry");  // -1: the list is left as the settings restored it
        QTest::addColumn<int>("shownEntry");
        QTest::addColumn<int>("embeddedType");
        QTest::newRow("Other") << "" << 0 << 0 << 0;
        QTest::newRow("Cover (front)") << "" << 1 << 1 << 3;
        QTest::newRow("Publisher/Studio logotype") << "" << 18 << 18 << 20;
        QTest::newRow("restored Cover (front)") << "TypeIndex=1" << -1 << 1 << 3;
        QTest::newRow("restored Lyricist") << "TypeIndex=10" << -1 << 10 << 12;
        // The entries run from 0 to 18, so 19 is the first index outside the list. Nothing is
        // selected then, and the picture goes in as type 0.
        QTest::newRow("restored index beyond the list") << "TypeIndex=19" << -1 << -1 << 0;
    }

    // Checks the whole way from the settings or the user's choice, through the list's entry, to
    // the type byte stored in the file.
    void pictureType() {
        QFETCH(QString, settings);
        QFETCH(int, chosenEntry);
        QFETCH(int, shownEntry);
        QFETCH(int, embeddedType);
        TestProgram program;
        // The settings are written before the window opens, because the entry is restored when it
        // starts. An empty string leaves just the section's heading.
        program.WriteSettings("[General]\n" + settings.toStdString() + "\n");
        SetUpFiles(program, {"a.mp3"});
        program.Open();
        auto* types = program.Find<QComboBox>("cbx_type");
        QCOMPARE(types->count(), 19);
        // Choosing an entry would hide what was restored, so rows with -1 skip it.
        if (chosenEntry >= 0) Choose(types, chosenEntry);
        QCOMPARE(types->currentIndex(), shownEntry);
        AddFiles(program, {"a.mp3"});
        PickCover(program);
        Click(program.Find<QPushButton>("btn_start"));
        program.WaitForRun();
        const auto pictures = PicturesIn(program / "a.mp3");
        QCOMPARE(pictures.size(), size_t{1});
        // The braces turn the stored byte into an int, as QCOMPARE wants both sides to be of one
        // type; the number is also readable when the comparison fails.
        QCOMPARE(int{pictures[0].Type}, embeddedType);
    }

    void closingDuringARunFinishesTheFileThenCloses() {
        TestProgram program;
        SetUpFiles(program, {"a.mp3", "b.mp3", "c.mp3"});
        Tmainform& window = program.Open();
        AddFiles(program, {"a.mp3", "b.mp3", "c.mp3"});
        PickCover(program);
        const Bytes untouchedB = ReadFileBytes(program / "b.mp3");
        const Bytes untouchedC = ReadFileBytes(program / "c.mp3");
        // Stands in the temp folder like a cover the search has downloaded, so that the test can
        // see the folder being emptied at closing.
        WriteFileBytes(program.TempFolder() / "cover1.jpg", Text("a downloaded cover"));
        // The user closes the window while the first file is being written.
        HoldingProbe probe(0);
        window.Core().SetJobProbe(&probe);
        Click(program.Find<QPushButton>("btn_start"));
        probe.WaitUntilReached();
        // The close request comes while the run is held, so the window has to stay open for now.
        window.close();
        QVERIFY(window.isVisible());
        probe.Release();
        // No second close is sent: the window closes by itself once the file in hand is done.
        // Waiting for that also makes the checks on the files below safe from a run still at work.
        QVERIFY(WaitFor([&] { return !window.isVisible(); }));
        QCOMPARE(PicturesIn(program / "a.mp3").size(), size_t{1});
        QVERIFY(ReadFileBytes(program / "b.mp3") == untouchedB);
        QVERIFY(ReadFileBytes(program / "c.mp3") == untouchedC);
        // The run was cut short by the closing, so no end message may appear. Closing still saves
        // the settings and removes the downloaded cover.
        QVERIFY(program.Dialogs().messages.isEmpty());
        QVERIFY(fs::exists(program.SettingsFile()));
        QVERIFY(!fs::exists(program.TempFolder() / "cover1.jpg"));
    }

    void theLibraryTabUndoesARunOverTheFileList() {
        TestProgram program;
        SetUpFiles(program, {"a.mp3", "b.mp3"});
        program.Open();
        // The bytes are kept from before the run, since the undo is measured against the exact
        // files and not just against their having no picture.
        const Bytes beforeA = ReadFileBytes(program / "a.mp3");
        const Bytes beforeB = ReadFileBytes(program / "b.mp3");
        AddFiles(program, {"a.mp3", "b.mp3"});
        PickCover(program);
        Click(program.Find<QPushButton>("btn_start"));
        program.WaitForRun();
        QCOMPARE(PicturesIn(program / "a.mp3").size(), size_t{1});

        auto* undo = program.Find<QPushButton>("btn_libUndo");
        // The undo button belongs to another tab, yet it comes on after this run, because the run
        // kept a journal; its text tells how many files can be put back.
        QVERIFY(undo->isEnabled());
        QVERIFY2(undo->text().endsWith(QStringLiteral(": 2 files)")), qPrintable(undo->text()));
        Click(undo);
        LibraryCore& library = program.Window().Library().Core();
        // The undo is the library tab's work and goes on after the click returns, so its result is
        // checked once that core is idle.
        QVERIFY(WaitFor([&] { return library.Work() == LibraryWork::Idle; }));
        QCOMPARE(program.Dialogs().messages.last(),
                 QStringLiteral("2 files put back, 0 left as they are, 0 failed."));
        QVERIFY(ReadFileBytes(program / "a.mp3") == beforeA);
        QVERIFY(ReadFileBytes(program / "b.mp3") == beforeB);
        // The run can be undone once; with its files put back there is nothing left to undo.
        QVERIFY(!undo->isEnabled());
        // The Cover column shows the files as the undo left them: without a cover.
        QVERIFY(WaitFor([&] {
            const auto& files = program.Window().Core().Files();
            // Read tells a cover not looked up yet from one looked up and not found. Checking
            // Present alone would accept rows whose covers are still being read.
            return files[0].Cover.Read && !files[0].Cover.Present && files[1].Cover.Read &&
                   !files[1].Cover.Present;
        }));
    }

    // Without a journal the covers go in all the same; the message at the end says why the run
    // cannot be undone.
    void aRunWhoseJournalCannotBeMadeStillWritesAndSaysSo() {
        TestProgram program;
        SetUpFiles(program, {"a.mp3"});
        // A plain file already has the name of the journal folder, so the folder cannot be
        // created.
        WriteFileBytes(program / "journal", Text("a file where the journal folder would be"));
        program.Open();
        AddFiles(program, {"a.mp3"});
        PickCover(program);
        Click(program.Find<QPushButton>("btn_start"));
        program.WaitForRun();
        QCOMPARE(PicturesIn(program / "a.mp3").size(), size_t{1});
        QCOMPARE(program.Dialogs().messages.size(), 1);
        // One message carries both: the usual finish text first, then a note naming the path that
        // was in the way.
        QVERIFY2(program.Dialogs().messages[0].startsWith(QStringLiteral("Processing finished!")) &&
                     program.Dialogs().messages[0].contains(Native(program / "journal")),
                 qPrintable(program.Dialogs().messages[0]));
        // The file was written, but with no journal there is nothing to undo it from.
        QVERIFY(!program.Find<QPushButton>("btn_libUndo")->isEnabled());
    }

    void droppedFilesAndFoldersAreAddedAsTheDialogAddsThem() {
        TestProgram program;
        fs::create_directories(program / "album" / "cd2");
        // 02.mp3 is written before 01.mp3, so the order expected below cannot come from the order
        // in which the files were made.
        WriteFileBytes(program / "album" / "02.mp3", TaggedMp3("Dropped Band", "Dropped Album"));
        WriteFileBytes(program / "album" / "01.mp3", TaggedMp3("Dropped Band", "Dropped Album"));
        WriteFileBytes(program / "album" / "cd2" / "03.mp3", TaggedMp3("Other", "Other"));
        WriteFileBytes(program / "album" / "booklet.pdf", Text("not music"));
        WriteFileBytes(program / "single.mp3", TaggedMp3("Single", "Single"));
        program.Open();
        // An item view receives drags and drops on its viewport, so the events are sent there and
        // not to the table itself.
        auto* viewport = program.Find<QTableView>("lst_files")->viewport();

        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(Native(program / "album")),
                      QUrl::fromLocalFile(Native(program / "single.mp3"))});
        QDragEnterEvent enter(viewport->rect().center(), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(viewport->rect().center()), Qt::CopyAction, &data, Qt::LeftButton,
                        Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &drop);
        // The folder is walked on another thread, so the rows arrive after the drop event has been
        // handled.
        program.WaitForFiles();

        // A folder's own files come in order of name, then those of its subfolder, then the next
        // dropped item. booklet.pdf is passed over.
        QCOMPARE(Column(program.Find<QTableView>("lst_files"), 0),
                 QStringList({"01.mp3", "02.mp3", "03.mp3", "single.mp3"}));
        QCOMPARE(program.Find<QLineEdit>("edt_artist")->text(), QStringLiteral("Dropped Band"));
        QVERIFY(program.Find<QPushButton>("btn_clearList")->isEnabled());
        // Files are listed, so the list buttons are on, but no picture was chosen and Start stays
        // off.
        QVERIFY(!program.Find<QPushButton>("btn_start")->isEnabled());
    }

    void filesNamedOnTheCommandLineAreAddedAsTheDialogAddsThem() {
        TestProgram program;
        fs::create_directories(program / "album");
        WriteFileBytes(program / "first.mp3", TaggedMp3("Named Band", "Named Album"));
        WriteFileBytes(program / "album" / "02.mp3", TaggedMp3("Other", "Other"));
        WriteFileBytes(program / "album" / "01.mp3", TaggedMp3("Other", "Other"));
        WriteFileBytes(program / "album" / "booklet.pdf", Text("not music"));
        // A file manager hands over audio/mpeg files whatever their names.
        WriteFileBytes(program / "untitled", TaggedMp3("Other", "Other"));
        Tmainform& window = program.Open();
        const fs::path before = fs::current_path();
        // "first.mp3" is relative, so the current folder is set to the one that holds it. It is
        // put back right after the call, while the files may still be being collected, so the name
        // has to be made a full path within the call.
        fs::current_path(program.AppDir());
        // The missing name stands before the last one, to show that it does not keep the names
        // after it from being added.
        window.AddFilesFromCommandLine({"first.mp3", Native(program / "album").toStdString(), "missing.mp3",
                                        Native(program / "untitled").toStdString()});
        fs::current_path(before);
        program.WaitForFiles();

        auto* files = program.Find<QTableView>("lst_files");
        // A file named directly is taken without the extension, as "untitled" is, whereas a named
        // folder gives its MP3 files and leaves booklet.pdf out.
        QCOMPARE(Column(files, 0), QStringList({"first.mp3", "01.mp3", "02.mp3", "untitled"}));
        // A name relative to where the program was started is kept as a full path.
        QCOMPARE(Cell(files, 0, 0, Qt::ToolTipRole), Native(program / "first.mp3"));
        QCOMPARE(Column(files, 1), QStringList({"Waiting...", "Waiting...", "Waiting...", "Waiting..."}));
        QCOMPARE(program.Find<QLineEdit>("edt_artist")->text(), QStringLiteral("Named Band"));
        QCOMPARE(program.Find<QLineEdit>("edt_album")->text(), QStringLiteral("Named Album"));
        QVERIFY(program.Find<QPushButton>("btn_clearList")->isEnabled());
        // The missing file gets no row; one message names it and gives the system's reason.
        QCOMPARE(program.Dialogs().messages.size(), 1);
        QVERIFY2(program.Dialogs().messages[0].contains(QStringLiteral("missing.mp3")) &&
                     program.Dialogs().messages[0].contains(QStringLiteral("No such file or directory")),
                 qPrintable(program.Dialogs().messages[0]));
    }
};

// Gives the test class and its name to the registry when this object is constructed, during static
// initialisation.
const RegisterTests<FileListTest> registered("FileListTest");

}  // namespace
}  // namespace sleevit::test

#include "FileListTest.moc"
