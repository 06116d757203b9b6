// The local image browser: the folder tree, the JPEG list and the same-folder mode.
#include <QCheckBox>
#include <QFileSystemModel>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>

#include "app/TestProgram.h"
#include "app/TestRegistry.h"
#include "settings/IniFile.h"

namespace sleevit::test {
namespace {

namespace fs = std::filesystem;

// SelectFolder plays the user's choice in the tree, and two places show its effect: the image
// list, read by ListedImages, and the start folder of the add-files dialog, read by DialogFolder.
// The choice also passes through the settings file, so one test reads it there after closing and
// another writes it before opening.
class LocalBrowserTest : public QObject {
    Q_OBJECT

private:
    static void SelectFolder(TestProgram& program, const fs::path& folder) {
        auto* tree = program.Find<QTreeView>("lst_folder");
        // The cast is not checked at run time, so the tree's model has to stay a QFileSystemModel.
        // It turns the path into an index, and making that current acts like a selection by the
        // user.
        tree->setCurrentIndex(static_cast<QFileSystemModel*>(tree->model())->index(Native(folder)));
    }

    static QStringList ListedImages(TestProgram& program) {
        // Sorted so that the table's own order does not matter. The comparison goes by character
        // code, dot before capitals before small letters, which gives .h.jpg, BACK.JPEG,
        // cover.jpg.
        QStringList names = Column(program.Find<QTableView>("lst_images"), 0);
        names.sort();
        return names;
    }

    // The start folder the add-files dialog is given.
    static QString DialogFolder(TestProgram& program) {
        // Each click records one more dialog, so the last entry belongs to this call.
        Click(program.Find<QPushButton>("btn_addFiles"));
        return program.Dialogs().opened.back().InitialDir;
    }

private slots:
    void aFolderListsItsJpegFilesAndAPickChoosesOne() {
        TestProgram program;
        const fs::path first = program / "first";
        const fs::path second = program / "second";
        // A folder whose name ends in .jpg: it must stay out of the list, as must scan.png. The
        // hidden file and the one with the suffix in capitals must be in it.
        fs::create_directories(first / "pics.jpg");
        fs::create_directories(second);
        MakeJpeg(first / "cover.jpg", 30, 20);
        MakeJpeg(first / "BACK.JPEG", 10, 10);
        MakeJpeg(first / ".h.jpg", 10, 10);
        WriteFileBytes(first / "scan.png", Text("png"));
        MakeJpeg(second / "other.jpg", 60, 50);
        program.Open();
        program.Find<QTabWidget>("pg_top")->setCurrentIndex(1);

        SelectFolder(program, first);
        QCOMPARE(ListedImages(program), QStringList({".h.jpg", "BACK.JPEG", "cover.jpg"}));
        auto* images = program.Find<QTableView>("lst_images");
        ClickRow(images, Column(images, 0).indexOf(QStringLiteral("cover.jpg")));
        QCOMPARE(program.Find<QLabel>("Label2")->text(), QStringLiteral("Size: 30x20"));

        SelectFolder(program, second);
        // The new folder's list replaces the old one and is not added to it.
        QCOMPARE(ListedImages(program), QStringList({"other.jpg"}));
        ClickRow(images, 0);
        QCOMPARE(program.Find<QLabel>("Label2")->text(), QStringLiteral("Size: 60x50"));
        program.Close();
        // The last folder chosen is the one kept, not the first.
        QCOMPARE(IniFile(program.SettingsFile()).ReadText("General", "prevDirectory", ""), second.string());
    }

    void sameFolderModeStartsTheAddDialogInTheChosenFolder() {
        TestProgram program;
        fs::create_directories(program / "a");
        fs::create_directories(program / "b");
        program.Open();
        program.Find<QTabWidget>("pg_top")->setCurrentIndex(1);
        auto* sameFolder = program.Find<QCheckBox>("cbx_sameFolder");

        SelectFolder(program, program / "a");
        // With the box clear the dialog is given no start folder. Ticking it then takes over the
        // folder already selected, without a new selection in the tree.
        QCOMPARE(DialogFolder(program), QString());
        Click(sameFolder);
        QCOMPARE(DialogFolder(program), Native(program / "a"));
        SelectFolder(program, program / "b");
        QCOMPARE(DialogFolder(program), Native(program / "b"));
        // Clearing the box keeps the start folder; later folders no longer move it.
        Click(sameFolder);
        QCOMPARE(DialogFolder(program), Native(program / "b"));
        SelectFolder(program, program / "a");
        QCOMPARE(DialogFolder(program), Native(program / "b"));
    }

    void theRememberedFolderOpensAtTheNextStart_data() {
        QTest::addColumn<bool>("folderStillThere");
        QTest::newRow("folder there") << true;
        QTest::newRow("folder gone") << false;
    }

    void theRememberedFolderOpensAtTheNextStart() {
        QFETCH(bool, folderStillThere);
        TestProgram program;
        const fs::path folder = program / "covers";
        // In the other case the folder is never made, yet the settings name it all the same.
        if (folderStillThere) {
            fs::create_directories(folder);
            MakeJpeg(folder / "front.jpg", 10, 10);
        }
        program.WriteSettings("[General]\nprevDirectory=" + folder.string() + "\nsameFolder=1\n");
        program.Open();
        QVERIFY(program.Find<QCheckBox>("cbx_sameFolder")->isChecked());
        // Checked before the browser tab is shown: the start folder comes from the settings, not
        // from the tree. A folder that is gone counts as none.
        QCOMPARE(DialogFolder(program), folderStillThere ? Native(folder) : QString());
        // The tree opens there when the tab is first shown, and lists the folder's pictures.
        program.Find<QTabWidget>("pg_top")->setCurrentIndex(1);
        QCOMPARE(ListedImages(program), folderStillThere ? QStringList({"front.jpg"}) : QStringList());
    }
};

const RegisterTests<LocalBrowserTest> registered("LocalBrowserTest");

}  // namespace
}  // namespace sleevit::test

#include "LocalBrowserTest.moc"
