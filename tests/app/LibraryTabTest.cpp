// The library tab, driven through its controls over a generated collection of five albums, with
// the online services played by stand-ins answering with recorded answers.
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <map>

#include "app/LibraryTab.h"
#include "app/TestProgram.h"
#include "app/TestRegistry.h"
#include "library/FillStandIn.h"
#include "support/TestFiles.h"

namespace sleevit::test {
namespace {

namespace fs = std::filesystem;

// Column positions in the model behind lst_albums, counted from 0, so kAction is 5. Cell, Column
// and sortByColumn get them as plain numbers: a column moved or inserted in the model needs the
// same change here, or the tests read a neighbouring cell.
enum AlbumColumn { kCover, kArtist, kAlbum, kFiles, kState, kAction };

// Keyed by full path, so two snapshots are equal only when the same files exist in the same places
// with the same bytes; an added, lost or changed file makes them differ. Folders are not recorded,
// so an empty one left behind goes unnoticed.
std::map<fs::path, Bytes> Snapshot(const fs::path& root) {
    std::map<fs::path, Bytes> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) files[entry.path()] = ReadFileBytes(entry.path());
    return files;
}

// The table's row showing the album; -1 when it shows none.
int RowOf(QTableView* table, const QString& album) {
    // The row holds only for the filter and sort order of the moment. After either changes the
    // album has to be looked up again.
    return static_cast<int>(Column(table, kAlbum).indexOf(album));
}

// Looks the row up afresh on every call, so a changed sort order does no harm. The marker text
// keeps Cell from being asked for row -1 and makes a failed comparison say that the album was not
// in the table.
QString ActionOf(QTableView* table, const QString& album) {
    const int row = RowOf(table, album);
    return row < 0 ? QStringLiteral("<not shown>") : Cell(table, row, kAction);
}

// Each test makes its own TestProgram, lets OpenAndScan bring the window to a finished scan and
// then works the controls by object name. Scanning, finding, filling and undoing start with a
// click and are over only when the core reports Idle, so WaitIdle comes before their results are
// read. What the user sees is read from the table; what the table may hide, such as filtered
// albums and plans, is read from Core().Rows().
class LibraryTabTest : public QObject {
    Q_OBJECT

private:
    FillStandIn standIn_;

    // The window with the collection scanned through the tab's controls.
    void OpenAndScan(TestProgram& program, int langIndex = 0) {
        // Collection, service addresses and language files are all in place before Open, so the
        // window starts with them.
        MakeCollection(program / "music");
        standIn_.WriteSettings(program.SettingsFile());
        const Bytes online = ReadFileBytes(program.SettingsFile());
        program.InstallShippedLanguages();
        program.WriteSettings(std::string(online.begin(), online.end()) +
                              "\n[General]\nLangIndex=" + std::to_string(langIndex) + "\n");
        program.Open();
        auto* tabs = program.Find<QTabWidget>("pg_top");
        tabs->setCurrentWidget(program.Find<QWidget>("tab_library"));
        program.Find<QLineEdit>("edt_libFolder")->setText(Native(program / "music"));
        Click(program.Find<QPushButton>("btn_libScan"));
        WaitIdle(program);
    }

    // QVERIFY leaves its function with a plain return, so a helper using it has to return void.
    // The work state is polled, not a signal awaited, so it does not matter if the work ended
    // before the wait began.
    static void WaitIdle(TestProgram& program) {
        QVERIFY(WaitFor([&] { return program.Window().Library().Core().Work() == LibraryWork::Idle; }));
    }

    // Needs a scanned collection. Afterwards the action column shows each album's plan, which the
    // Apply button then carries out for the sure ones.
    static void FindCovers(TestProgram& program) {
        Click(program.Find<QPushButton>("btn_findCovers"));
        WaitIdle(program);
    }

private slots:
    void init() {
        // init runs before every test function and every data row, so without the recorded answers
        // each of them is reported as skipped, not as failed.
        if (!standIn_.Ready()) QSKIP("the recorded answers in ../shared/corpus/online are missing");
    }

    void ScanListsTheAlbumsWithTheirStatesAndHidesTheOkOnes() {
        TestProgram program;
        OpenAndScan(program);
        auto* table = program.Find<QTableView>("lst_albums");
        // Rows holds every album whatever the filter shows, so five here against four in the table
        // proves that the ok album is hidden and not lost.
        const std::vector<AlbumRow>& rows = program.Window().Library().Core().Rows();
        QCOMPARE(rows.size(), std::size_t{5});
        QCOMPARE(program.Find<QLabel>("lbl_libCount")->text(), QStringLiteral("5 albums, 9 files"));
        // All but ok, by default; sorted by artist, then as found.
        QCOMPARE(table->model()->rowCount(), 4);
        QCOMPARE(RowOf(table, QStringLiteral("Tango in the Night")), -1);
        // The states are the English texts, which OpenAndScan gives by its default langIndex of 0.
        // The album stays a plain char pointer so that it can also serve as the failure message of
        // QVERIFY2.
        const struct {
            const char* album;
            const char* state;
        } expected[] = {{"Tusk", "missing"},
                        {"Rumours", "missing"},
                        {"Mirage", "missing"},
                        {"Say You Will", "folder only"}};
        for (const auto& album : expected) {
            // Looked up by name because all four albums have the same artist: their order among
            // themselves is the order in which the scan found them, which is not fixed.
            const int row = RowOf(table, QString::fromUtf8(album.album));
            QVERIFY2(row >= 0, album.album);
            QCOMPARE(Cell(table, row, kState), QString::fromUtf8(album.state));
            QCOMPARE(Cell(table, row, kArtist), QStringLiteral("Fleetwood Mac"));
        }
        // The filter: every album, then only the ok ones.
        Choose(program.Find<QComboBox>("cbx_libFilter"), 1);
        QCOMPARE(table->model()->rowCount(), 5);
        // The filter's entries count from 0: the default hides the ok albums, 1 shows all five and
        // 2 only the ok one.
        Choose(program.Find<QComboBox>("cbx_libFilter"), 2);
        QCOMPARE(Column(table, kAlbum), QStringList{QStringLiteral("Tango in the Night")});
        // Sorting by the number of files.
        Choose(program.Find<QComboBox>("cbx_libFilter"), 1);
        // The filter is back on every album, so all five take part in the sort; Rumours leads with
        // its three files.
        table->sortByColumn(kFiles, Qt::DescendingOrder);
        QCOMPARE(Cell(table, 0, kAlbum), QStringLiteral("Rumours"));
        // The folder is remembered.
        program.Close();
        // Read after Close, so that anything the window stores on its way out is in the file.
        const Bytes ini = ReadFileBytes(program.SettingsFile());
        const std::string line = "LibraryFolder=" + (program / "music").string();
        QVERIFY(std::string(ini.begin(), ini.end()).find(line) != std::string::npos);
    }

    void FindCoversProposesTheExpectedSourceAndAnotherCandidateChangesThePlan() {
        TestProgram program;
        OpenAndScan(program);
        FindCovers(program);
        auto* table = program.Find<QTableView>("lst_albums");
        // Only the start of the text is compared, since more may follow the source and the number;
        // a failure prints the whole cell.
        QVERIFY2(ActionOf(table, QStringLiteral("Tusk")).startsWith(QStringLiteral("coverartarchive 1200")),
                 qPrintable(ActionOf(table, QStringLiteral("Tusk"))));
        // Either online source is accepted, so this test does not settle which of the two wins for
        // this album.
        QVERIFY(ActionOf(table, QStringLiteral("Rumours")).startsWith(QStringLiteral("coverartarchive")) ||
                ActionOf(table, QStringLiteral("Rumours")).startsWith(QStringLiteral("deezer")));
        QVERIFY(ActionOf(table, QStringLiteral("Say You Will")).startsWith(QStringLiteral("folder ")));
        QCOMPARE(ActionOf(table, QStringLiteral("Mirage")), QStringLiteral("unsure"));
        // One unsure album does not block the others: Apply is open as soon as there are sure
        // plans.
        QVERIFY(program.Find<QPushButton>("btn_libApply")->isEnabled());

        // The unsure album's candidates in the strip; choosing one makes it sure.
        ClickRow(table, RowOf(table, QStringLiteral("Mirage")));
        auto* strip = program.Find<QListWidget>("lst_candidates");
        QVERIFY(WaitFor([&] { return strip->count() > 0; }));
        QVERIFY(strip->item(0)->text().contains(QStringLiteral("coverartarchive")));
        // Their pictures arrive from a thread.
        QVERIFY(WaitFor([&] { return !strip->item(0)->icon().isNull(); }));
        // Emits the list's own signal in place of a mouse click. It reaches the connected slots at
        // once, so the plan can be checked without a wait, but it does not select the item.
        strip->itemClicked(strip->item(0));
        QVERIFY2(ActionOf(table, QStringLiteral("Mirage")).startsWith(QStringLiteral("coverartarchive")),
                 qPrintable(ActionOf(table, QStringLiteral("Mirage"))));
        // SelectedAlbum is an index into Rows, not a table row, so filter and sorting do not
        // matter here. Dereferencing it relies on the ClickRow above, and the reference to the
        // plan is good only while Rows stays unchanged.
        const auto& plan = *program.Window()
                                .Library()
                                .Core()
                                .Rows()[*program.Window().Library().Core().SelectedAlbum()]
                                .Plan;
        QCOMPARE(plan.Action, PlanAction::Fill);
        // Candidate 0 is the strip's first item, the one clicked, and its bold text marks it as
        // chosen.
        QCOMPARE(plan.Chosen, std::optional<std::size_t>(0));
        QVERIFY(strip->item(0)->font().bold());
    }

    void ApplyFillsTheSureAlbumsAndUndoPutsEveryFileBack() {
        TestProgram program;
        OpenAndScan(program);
        // Taken before the search, so a file touched by searching, not only by filling, would show
        // up in the comparison after the undo.
        const auto before = Snapshot(program / "music");
        FindCovers(program);
        auto* table = program.Find<QTableView>("lst_albums");
        Click(program.Find<QPushButton>("btn_libApply"));
        WaitIdle(program);
        for (const char* album : {"Tusk", "Rumours", "Say You Will"})
            QCOMPARE(ActionOf(table, QString::fromUtf8(album)), QStringLiteral("done"));
        // Apply passes over the unsure album, which keeps its text while the three sure ones turn
        // to done.
        QCOMPARE(ActionOf(table, QStringLiteral("Mirage")), QStringLiteral("unsure"));
        QCOMPARE(program.Dialogs().messages.last(), QStringLiteral("7 files written, 0 failed."));

        const fs::path band = program / "music" / "Fleetwood Mac";
        // Returns the first picture of type 3, which is the front cover in ID3 tags. Without one
        // the result is empty, so the comparison with a real cover fails instead of reading a
        // picture that is not there.
        const auto front = [](const fs::path& file) {
            for (const EmbeddedPicture& picture : PicturesIn(file))
                if (picture.Type == 3) return picture.Data;
            return Bytes{};
        };
        QVERIFY(front(band / "Tusk" / "01.mp3") == standIn_.ArchiveCover());
        // The folder's picture goes into the file unchanged, which comparing the bytes shows and
        // comparing sizes would not.
        QVERIFY(front(band / "Say You Will" / "02.mp3") ==
                ReadFileBytes(band / "Say You Will" / "cover.jpg"));
        QVERIFY(before.at(band / "Mirage" / "01.mp3") == ReadFileBytes(band / "Mirage" / "01.mp3"));
        // The mutagen oracle sees every frame the files had, and the new front cover.
        const fs::path oracle = SourceDir().parent_path() / "shared" / "tools" / "id3oracle.py";
        // An extra check that needs python3 with mutagen. The script's existence is tested first,
        // and any result but 0 from the import, also when python3 cannot be started, passes over
        // the check without failing the test.
        if (fs::exists(oracle) &&
            QProcess::execute(QStringLiteral("python3"),
                              {QStringLiteral("-c"), QStringLiteral("import mutagen")}) == 0) {
            for (const auto& [file, bytes] : before) {
                if (file.extension() != ".mp3") continue;
                // The script compares two files, so the earlier bytes go back to disk for it.
                // before.mp3 is overwritten on each round and lies outside the music folder, where
                // the later Snapshot would otherwise count it as a new file.
                WriteFileBytes(program / "before.mp3", bytes);
                QProcess diff;
                diff.start(QStringLiteral("python3"), {Native(oracle), QStringLiteral("diff"),
                                                       Native(program / "before.mp3"), Native(file)});
                // The exit code and the output are complete only once the process has ended; it
                // gets up to a minute for each file.
                QVERIFY(diff.waitForFinished(60000));
                QVERIFY2(diff.exitCode() == 0, qPrintable(Native(file) + QLatin1Char('\n') + diff.readAll()));
            }
        }

        auto* undo = program.Find<QPushButton>("btn_libUndo");
        QVERIFY(undo->isEnabled());
        // The button names the run: its time, albums and files.
        QVERIFY2(undo->text().contains(QStringLiteral("3 albums, 7 files")), qPrintable(undo->text()));
        Click(undo);
        WaitIdle(program);
        QCOMPARE(program.Dialogs().messages.last(),
                 QStringLiteral("7 files put back, 0 left as they are, 0 failed."));
        // The maps cover the whole music folder, so a file that the fill or the undo left behind
        // there fails this as well as a changed one.
        QVERIFY2(Snapshot(program / "music") == before, "undo must give back every file byte for byte");
        // The one run has been undone, so there is nothing more for the button to take back.
        QVERIFY(!undo->isEnabled());
    }

    // Three albums are sure, so a fill that ran to its end would give three done and one that
    // broke off at once none. Exactly one shows that Stop lets the album in hand finish and keeps
    // the next from starting.
    void StopEndsTheFillBetweenAlbums() {
        TestProgram program;
        OpenAndScan(program);
        FindCovers(program);
        LibraryCore& core = program.Window().Library().Core();
        // The stop comes while the first album is done and before the next begins.
        core.SetAlbumProbe([&](std::size_t) { core.Stop(); });
        Click(program.Find<QPushButton>("btn_libApply"));
        WaitIdle(program);
        std::size_t done = 0;
        // Adds 1 for each filled album, counted over all rows and not over those the filter shows.
        for (const AlbumRow& row : core.Rows()) done += row.Done;
        QCOMPARE(done, std::size_t{1});
        // Undo puts back the album that was done.
        QVERIFY(core.UndoEnabled());
    }

    void DoubleClickPutsTheAlbumsFilesIntoTheFileList() {
        TestProgram program;
        OpenAndScan(program);
        auto* table = program.Find<QTableView>("lst_albums");
        const int row = RowOf(table, QStringLiteral("Rumours"));
        // The view's signal is emitted by hand with the index a double click would carry, so no
        // mouse position is needed.
        table->doubleClicked(table->model()->index(row, kAlbum));
        // This is the window's own core with its file list, not the library's core used in the
        // other tests.
        QCOMPARE(program.Window().Core().Files().size(), std::size_t{3});
        QCOMPARE(Column(program.Find<QTableView>("lst_files"), 0),
                 (QStringList{QStringLiteral("01.mp3"), QStringLiteral("02.mp3"), QStringLiteral("03.mp3")}));
    }

    // Qt Test calls the test of the same name once for each row. The column names and types have
    // to match its QFETCH lines, and the index has to be the language's place in the cbx_lang
    // list.
    void ScreenshotsInEachLanguage_data() {
        QTest::addColumn<int>("langIndex");
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << 0 << QStringLiteral("English");
        QTest::newRow("Deutsch") << 1 << QStringLiteral("Deutsch");
        QTest::newRow("Français") << 2 << QStringLiteral("Français");
    }

    void ScreenshotsInEachLanguage() {
        QFETCH(int, langIndex);
        QFETCH(QString, language);
        TestProgram program;
        OpenAndScan(program, langIndex);
        // Ties the index to the name, so a changed order of languages fails here and does not save
        // one language's picture under another's name.
        QCOMPARE(program.Find<QComboBox>("cbx_lang")->currentText(), language);
        FindCovers(program);
        program.Window().resize(900, 760);
        auto* table = program.Find<QTableView>("lst_albums");
        // Mirage is the unsure album, so its candidates fill the strip and appear in the picture.
        // Album names do not change with the language.
        ClickRow(table, RowOf(table, QStringLiteral("Mirage")));
        auto* strip = program.Find<QListWidget>("lst_candidates");
        // Every candidate's picture has arrived.
        QVERIFY(WaitFor([&] {
            // With no tiles at all the loop finds nothing unread and would let the wait end at
            // once; the strip's count after it rules that out.
            for (const CandidateTile& tile : program.Window().Library().Core().Tiles())
                if (!tile.Read) return false;
            return strip->count() > 0;
        }));
        // Lets pending layout and paint events run before the window is grabbed.
        QCoreApplication::processEvents();
        // QStringLiteral takes only a literal, so the build has to define the macro as a quoted
        // string. The pictures are named by language, such as library-Deutsch.png.
        const QString folder = QStringLiteral(SLEEVIT_SCREENSHOT_DIR);
        QDir().mkpath(folder);
        QVERIFY(program.Window().grab().save(folder + QStringLiteral("/library-") + language +
                                             QStringLiteral(".png")));
    }

    void EveryControlHasAnAccessibleName() {
        TestProgram program;
        OpenAndScan(program);
        for (QWidget* control : program.Find<QWidget>("tab_library")->findChildren<QWidget*>()) {
            // findChildren goes down through all levels and so also meets the parts Qt builds into
            // its widgets, which have no name or one starting with qt_. Those and the labels are
            // passed over; every other control has to carry a name for screen readers.
            if (control->objectName().isEmpty() || control->objectName().startsWith(QLatin1String("qt_")) ||
                qobject_cast<QLabel*>(control))
                continue;
            QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
        }
    }
};

}  // namespace

// Built while the program starts, before any test runs. Being const at namespace scope it is
// private to this file, so the other test files can use the same variable name.
const RegisterTests<LibraryTabTest> registered("LibraryTabTest");

}  // namespace sleevit::test

#include "LibraryTabTest.moc"
