// The chosen picture: selection, scaling, the resize panel and the temp folder.
#include <QCheckBox>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTreeView>
#include <QUrl>

#include "app/TestProgram.h"
#include "app/TestRegistry.h"
#include "search/OnlineStandIn.h"
#include "settings/IniFile.h"
#include "support/ScopedVariable.h"

namespace sleevit::test {
namespace {

namespace fs = std::filesystem;

// Pictures reach the window by the image browser, by drop and by paste, and Label2 tells the size
// of the one now chosen. When scaling or conversion is needed the window writes a file of its own
// to the temp folder, so the tests look there to tell a changed picture from one used as it is.
// The tests use pictures of differing sizes so that the label can show which one was taken.
class PictureTest : public QObject {
    Q_OBJECT

private:
    // Lists the folder in the local image browser and clicks the named file's row.
    static void Pick(TestProgram& program, const fs::path& folder, const QString& name) {
        program.Find<QTabWidget>("pg_top")->setCurrentIndex(1);
        auto* tree = program.Find<QTreeView>("lst_folder");
        tree->setCurrentIndex(static_cast<QFileSystemModel*>(tree->model())->index(Native(folder)));
        auto* images = program.Find<QTableView>("lst_images");
        const int row = Column(images, 0).indexOf(name);
        // The list gives -1 for a name it lacks; stopping here keeps ClickRow from getting that
        // row and puts the name in the report.
        QVERIFY2(row >= 0, qPrintable(name));
        ClickRow(images, row);
    }

    // Reads the file and not the running window, so the tests call it after Close. The default
    // text tells a key that was never written from one with an empty value.
    static std::string Setting(TestProgram& program, const char* key) {
        return IniFile(program.SettingsFile()).ReadText("Imageoptions", key, "(missing)");
    }

private slots:
    void theResizePanelStoresOnlyValidMaxima() {
        TestProgram program;
        program.Open();
        auto* resize = program.Find<QCheckBox>("cbx_resize");
        auto* panel = program.Find<QWidget>("pnl_resize");
        auto* width = program.Find<QLineEdit>("edt_maxWidth");
        auto* height = program.Find<QLineEdit>("edt_maxHeight");
        auto* save = program.Find<QPushButton>("btn_save2");
        // No settings were written, so these are the built-in defaults.
        QCOMPARE(width->text(), QStringLiteral("500"));
        QCOMPARE(program.Find<QLabel>("lbl_jpeg")->text(), QStringLiteral("Jpeg-Quality: 70"));

        Click(resize);
        QVERIFY(panel->isVisible());
        Click(program.Find<QPushButton>("btn_cancel2"));
        QVERIFY(!panel->isVisible());
        // Cancel also takes back the tick that opened the panel, so the box never claims a scaling
        // that was not saved.
        QVERIFY(!resize->isChecked());

        Click(resize);
        width->setText(QStringLiteral("abc"));
        Click(save);
        QCOMPARE(program.Dialogs().messages, QStringList({"Please type in a valid width and height!"}));
        QVERIFY(panel->isVisible());
        // A width that converts is kept even when the height then fails.
        width->setText(QStringLiteral("$12C"));
        height->setText(QStringLiteral("tall"));
        Click(save);
        // The list keeps every message so far, so 2 means one more for the height.
        QCOMPARE(program.Dialogs().messages.size(), 2);
        QVERIFY(panel->isVisible());

        // A blank before the digits is accepted, and the stored value is a plain 200.
        height->setText(QStringLiteral(" 200"));
        program.Find<QScrollBar>("scr_jpeg")->setValue(55);
        QCOMPARE(program.Find<QLabel>("lbl_jpeg")->text(), QStringLiteral("Jpeg-Quality: 55"));
        Click(save);
        QVERIFY(!panel->isVisible());
        QVERIFY(resize->isChecked());
        program.Close();
        // The value is stored in decimal, not as it was typed.
        QCOMPARE(Setting(program, "ResizeWidth"), std::string("300"));
        QCOMPARE(Setting(program, "ResizeHeight"), std::string("200"));
        QCOMPARE(Setting(program, "JpegQuality"), std::string("55"));
        QCOMPARE(Setting(program, "EnableScale"), std::string("1"));
    }

    void aPickedPictureIsScaledDownOnlyWhenTooLarge() {
        TestProgram program;
        // A maximum width of -1 is no usable limit and 1000 takes its place. For 1600x1200 the
        // factors are 1000/1600 = 0.625 and 300/1200 = 0.25; the smaller one holds, giving
        // 400x300.
        program.WriteSettings("[Imageoptions]\nEnableScale=1\nResizeWidth=-1\nResizeHeight=300\n");
        MakeJpeg(program / "large.jpg", 1600, 1200);
        MakeJpeg(program / "small.JPEG", 400, 300);
        WriteFileBytes(program / "damaged.jpg", Text("this is no JPEG picture"));
        WriteFileBytes(program / "a.mp3", TaggedMp3("Band", "Album"));
        program.Open();
        auto* size = program.Find<QLabel>("Label2");

        Pick(program, program.AppDir(), QStringLiteral("large.jpg"));
        QCOMPARE(size->text(), QStringLiteral("Size: 400x300"));
        QCOMPARE(JpegSize(program.TempFolder() / "temp.jpg"), QSize(400, 300));

        // A picture that fits is chosen as it is; a damaged one changes nothing but says why.
        fs::remove(program.TempFolder() / "temp.jpg");
        // At 400x300 this picture just reaches the maximum height, and reaching it is not
        // exceeding it. The label reads the same as for the scaled one before, so the absence of a
        // new temp.jpg is what shows that nothing was scaled.
        Pick(program, program.AppDir(), QStringLiteral("small.JPEG"));
        QCOMPARE(size->text(), QStringLiteral("Size: 400x300"));
        QVERIFY(!fs::exists(program.TempFolder() / "temp.jpg"));
        // The file is listed by its name alone, and only choosing it shows that it cannot be read.
        Pick(program, program.AppDir(), QStringLiteral("damaged.jpg"));
        QCOMPARE(program.Dialogs().messages.size(), 1);
        QVERIFY(program.Dialogs().messages[0].contains(QStringLiteral("damaged.jpg")));
        QCOMPARE(size->text(), QStringLiteral("Size: 400x300"));

        // The dialog's answer has to be set before the click that opens it.
        program.Dialogs().nextFiles = {Native(program / "a.mp3")};
        Click(program.Find<QPushButton>("btn_addFiles"));
        Click(program.Find<QPushButton>("btn_start"));
        program.WaitForRun();
        // Equal bytes show two things: the choice made before the damaged file still stands, and
        // the picture was embedded without being compressed again.
        QVERIFY(PicturesIn(program / "a.mp3").at(0).Data == ReadFileBytes(program / "small.JPEG"));

        // The maximum of -1 was used as 1000 and is kept so.
        program.Close();
        QCOMPARE(Setting(program, "ResizeWidth"), std::string("1000"));
    }

    void aPictureDroppedOrPastedIsChosen() {
        TestProgram program;
        WriteFileBytes(program / "art.png", SmallPng(30, 20));
        MakeJpeg(program / "photo.jpeg", 12, 8);
        Tmainform& window = program.Open();
        auto* size = program.Find<QLabel>("Label2");
        auto* preview = program.Find<QWidget>("img_local");

        // Dropped on the preview: a PNG picture is kept as JPEG in the temp folder.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(Native(program / "art.png"))});
        // The events go to the window, so the middle of the preview is converted to the window's
        // coordinates.
        const QPoint at = preview->mapTo(&window, preview->rect().center());
        // As in a real drag, the window has to accept the entry before the drop follows. sendEvent
        // returns only when the event has been handled and does not take it over, so both events
        // can live on the stack.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &drop);
        QCOMPARE(size->text(), QStringLiteral("Size: 30x20"));
        // The file has to decode as a JPEG picture with the size of the PNG, so a mere copy under
        // a new name would not do.
        QCOMPARE(JpegSize(program.TempFolder() / "pasted.jpg"), QSize(30, 20));

        // Pasted as a file, and as pixels.
        auto* clipboard = QGuiApplication::clipboard();
        // The clipboard takes ownership of the data, so it is made with new and not deleted here.
        auto* copied = new QMimeData;
        copied->setUrls({QUrl::fromLocalFile(Native(program / "photo.jpeg"))});
        clipboard->setMimeData(copied);
        // The focus goes to the file list and away from the text fields, where Ctrl+V means
        // pasting text.
        program.Find<QWidget>("lst_files")->setFocus();
        QTest::keyClick(&window, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(size->text(), QStringLiteral("Size: 12x8"));
        QImage image(25, 15, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        clipboard->setImage(image);
        QTest::keyClick(&window, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(size->text(), QStringLiteral("Size: 25x15"));
        QVERIFY(program.Dialogs().messages.isEmpty());
    }

    void closingDeletesThePicturesAndTheWindowTakesItsTempFolderAlong() {
        TestProgram program;
        Tmainform& window = program.Open();
        // Kept in a variable because the path is still needed after the window has gone.
        const fs::path temp = program.TempFolder();
        for (const char* name : {"temp.jpg", "cover1.jpg", "cover12.JPEG"})
            WriteFileBytes(temp / name, Text("picture"));
        WriteFileBytes(temp / "notes.txt", Text("kept"));
        // Closing the window and ending the program are two steps: the first deletes the pictures
        // and leaves notes.txt, the second removes the folder with all that is left in it.
        window.close();
        std::vector<std::string> left;
        // The mark that tells the folder as a window's stays until the folder goes.
        for (const auto& entry : fs::directory_iterator(temp))
            if (!entry.path().filename().string().starts_with(".sleevit"))
                left.push_back(entry.path().filename());
        QCOMPARE(left, std::vector<std::string>{"notes.txt"});
        program.Close();
        QVERIFY(!fs::exists(temp));
    }

    void aTempFolderThatIsALinkIsToldOnceAndNothingBehindItIsTouched() {
        TestProgram program;
        // A portable copy whose temp folder leads to the user's photos, named by year.
        fs::create_directories(program / "photos" / "2019");
        WriteFileBytes(program / "photos" / "2019" / "tax.pdf", Text("x"));
        // These two names are among those the window deletes on closing, and temp.jpg is also the
        // one it writes when scaling, so following the link would cost the user both photos.
        WriteFileBytes(program / "photos" / "cover1.jpg", Text("a photo"));
        WriteFileBytes(program / "photos" / "temp.jpg", Text("another photo"));
        fs::create_directory_symlink(program / "photos", program / "temp");
        fs::create_directory(program / "tmp");
        // Sends the fallback for temporary files into this test's own folder, where the end of the
        // test can check that nothing stays behind.
        const ScopedVariable tmp("TMPDIR", (program / "tmp").string());
        // The low maxima force the picked picture to be scaled and so force a file to be written,
        // which is when a wrong folder would do harm.
        program.WriteSettings("[Imageoptions]\nEnableScale=1\nResizeWidth=100\nResizeHeight=100\n");
        MakeJpeg(program / "large.jpg", 400, 300);
        program.Open();
        // Lets the events waiting after Open run before the messages are counted.
        QTest::qWait(0);
        QCOMPARE(program.Dialogs().messages.size(), 1);
        const QString told = program.Dialogs().messages.front();
        // Only the start is compared, because the path goes on below tmp with a part the test does
        // not fix.
        QVERIFY2(told.startsWith(Native(program / "temp").prepend("Sleevit keeps no temporary files in ") +
                                 ": it is a symbolic link. Downloaded covers and scaled pictures go to " +
                                 Native(program / "tmp")),
                 qPrintable(told));

        Pick(program, program.AppDir(), QStringLiteral("large.jpg"));
        // The width limits here: 100/400 = 0.25, so 300 becomes 75. Scaling works in the fallback
        // folder, and the count after it shows that the message does not come a second time.
        QCOMPARE(program.Find<QLabel>("Label2")->text(), QStringLiteral("Size: 100x75"));
        QCOMPARE(program.Dialogs().messages.size(), 1);
        program.Close();
        QCOMPARE(ReadFileBytes(program / "photos" / "cover1.jpg"), Text("a photo"));
        QCOMPARE(ReadFileBytes(program / "photos" / "temp.jpg"), Text("another photo"));
        QVERIFY(fs::exists(program / "photos" / "2019" / "tax.pdf"));
        // The fallback folder was the window's own, so it is removed on closing, unlike anything
        // behind the link.
        QVERIFY(fs::is_empty(program / "tmp"));
    }
};

const RegisterTests<PictureTest> registered("PictureTest");

}  // namespace
}  // namespace sleevit::test

#include "PictureTest.moc"
