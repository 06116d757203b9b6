// Start-up and shut-down: the first start, the settings kept from one window to the next,
// and the language list.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>

#include "app/TestProgram.h"
#include "app/TestRegistry.h"
#include "search/StoreList.h"
#include "settings/IniFile.h"

namespace sleevit::test {
namespace {

namespace fs = std::filesystem;

QStringList Entries(QComboBox* box) {
    QStringList entries;
    for (int i = 0; i < box->count(); ++i) entries << box->itemText(i);
    return entries;
}

// Every test makes its own TestProgram and so starts in a fresh folder. Settings files are read
// after Close, when the window has saved them. Opening the same program a second time stands for a
// restart.
class WindowSettingsTest : public QObject {
    Q_OBJECT

private slots:
    void theFirstStartInAnEmptyFolder() {
        TestProgram program;
        Tmainform& window = program.Open();
        QVERIFY(fs::is_directory(program.TempFolder()));
        // Nothing was installed here, so the window itself has made this folder. It holds no
        // language file, which leaves English as the only entry.
        QVERIFY(fs::is_directory(program / "lang"));
        QCOMPARE(Entries(program.Find<QComboBox>("cbx_lang")), QStringList({"English"}));
        QCOMPARE(program.Find<QTabWidget>("pg_top")->tabText(0), QStringLiteral("Online search"));
        QCOMPARE(program.Find<QPushButton>("btn_start")->text(), QStringLiteral("Start"));
        QCOMPARE(program.Find<QGroupBox>("grp_result")->title(), QStringLiteral("Results (0)"));
        QCOMPARE(program.Find<QLabel>("Label2")->text(), QStringLiteral("Size: ---"));
        // A new user starts on a source that needs no account.
        QCOMPARE(program.Find<QComboBox>("cmb_amazon")->currentIndex(), kDefaultStoreListEntry);
        // A new user's covers are front covers, which every player looks for, as they are chosen.
        QCOMPARE(program.Find<QComboBox>("cbx_type")->currentText(), QStringLiteral("Cover (front)"));
        QVERIFY(window.windowTitle().startsWith(QStringLiteral("Sleevit Pro 1.13 [")));
        const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
        // Halving odd sizes rounds, so a small offset is allowed. manhattanLength adds both
        // directions: one pixel off in each makes 2 and still passes.
        QVERIFY2((QRect(window.pos(), window.size()).center() - centre).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("window at %1,%2 %3x%4, screen centre %5,%6")
                                .arg(window.x())
                                .arg(window.y())
                                .arg(window.width())
                                .arg(window.height())
                                .arg(centre.x())
                                .arg(centre.y())));
        program.Close();
        // The default is empty, so a key that was never written fails the comparison instead of
        // passing for 0.
        QCOMPARE(IniFile(program.SettingsFile()).ReadText("General", "LangIndex", ""), std::string("0"));
    }

    void choicesLastFromOneWindowToTheNext() {
        TestProgram program;
        program.InstallShippedLanguages();
        {
            // The block ends the life of this reference together with its window, since Close
            // destroys the window.
            Tmainform& window = program.Open();
            window.move(40, 50);
            window.resize(900, 700);
            // With the shipped files installed the entries are English, Deutsch and Français, so 2
            // is Français. The other indexes chosen here differ from a new user's too, or the
            // check after the restart would prove little.
            Choose(program.Find<QComboBox>("cbx_lang"), 2);
            Choose(program.Find<QComboBox>("cbx_type"), 2);
            Choose(program.Find<QComboBox>("cmb_amazon"), 3);
            // A click toggles, so this counts on the box being clear in a fresh folder.
            Click(program.Find<QCheckBox>("cbx_proxy"));
            program.Find<QLineEdit>("edt_server")->setText(QStringLiteral("proxy.example"));
            program.Find<QLineEdit>("edt_port")->setText(QStringLiteral("8080"));
            program.Find<QLineEdit>("edt_user")->setText(QStringLiteral("me"));
            program.Find<QLineEdit>("edt_password")->setText(QStringLiteral("s3cret"));
            // Clicked after the proxy fields are filled in, so that it acts on the new values;
            // btn_save2 below follows the size and quality fields in the same way.
            Click(program.Find<QPushButton>("btn_save"));
            Click(program.Find<QCheckBox>("cbx_resize"));
            program.Find<QLineEdit>("edt_maxWidth")->setText(QStringLiteral("300"));
            program.Find<QLineEdit>("edt_maxHeight")->setText(QStringLiteral("200"));
            program.Find<QScrollBar>("scr_jpeg")->setValue(55);
            Click(program.Find<QPushButton>("btn_save2"));
            program.Close();
        }
        const Bytes bytes = ReadFileBytes(program.SettingsFile());
        const std::string saved(bytes.begin(), bytes.end());
        // Searching the raw bytes finds the plain password under any key or section, not just the
        // one where it would be expected.
        QVERIFY2(saved.find("s3cret") == std::string::npos, saved.c_str());
        const IniFile file(program.SettingsFile());
        QVERIFY(!file.ReadText("Proxy", "ProtectedPassword", "").empty());
        // The default tells a missing key from an empty one: Password must be present in the file
        // and hold nothing.
        QCOMPARE(file.ReadText("Proxy", "Password", "(missing)"), std::string());

        // The second window has only the saved file to go by.
        Tmainform& window = program.Open();
        QCOMPARE(window.pos(), QPoint(40, 50));
        QCOMPARE(window.size(), QSize(900, 700));
        QCOMPARE(program.Find<QComboBox>("cbx_lang")->currentText(), QStringLiteral("Français"));
        // A translated button shows that the language was applied at start, not merely selected in
        // the list.
        QCOMPARE(program.Find<QPushButton>("btn_start")->text(), QStringLiteral("Démarrer"));
        QCOMPARE(program.Find<QComboBox>("cbx_type")->currentIndex(), 2);
        QCOMPARE(program.Find<QComboBox>("cmb_amazon")->currentIndex(), 3);
        QVERIFY(program.Find<QCheckBox>("cbx_proxy")->isChecked());
        // A ticked option does not bring up its panel at start; the same holds for the resize
        // panel below.
        QVERIFY(!program.Find<QWidget>("pnl_proxy")->isVisible());
        // The file holds no plain password, so the field can be right only if the protected form
        // was turned back into text.
        QCOMPARE(program.Find<QLineEdit>("edt_password")->text(), QStringLiteral("s3cret"));
        QVERIFY(program.Find<QCheckBox>("cbx_resize")->isChecked());
        QVERIFY(!program.Find<QWidget>("pnl_resize")->isVisible());
        QCOMPARE(program.Find<QLineEdit>("edt_maxWidth")->text(), QStringLiteral("300"));
        QCOMPARE(program.Find<QScrollBar>("scr_jpeg")->value(), 55);
        // The translation has a no-break space before the colon; an ordinary space would not
        // compare equal.
        QCOMPARE(program.Find<QLabel>("lbl_jpeg")->text(), QStringLiteral("Qualité JPEG\u00A0: 55"));
    }

    void aNewUserGetsTheLanguageOfTheLocaleAndItsMessages() {
        TestProgram program;
        program.InstallShippedLanguages();
        // Must be set before Open, where the first language is picked. The region AT has no file
        // of its own, yet Deutsch is found. The variable is set back right after Open, before any
        // check can leave the test, so that later tests do not inherit it.
        qputenv("LC_ALL", "de_AT.UTF-8");
        Tmainform& window = program.Open();
        qputenv("LC_ALL", "C.UTF-8");
        QCOMPARE(program.Find<QComboBox>("cbx_lang")->currentText(), QStringLiteral("Deutsch"));
        // The German text is "Start" as well, so this line alone proves nothing; the close
        // button's text tells the two languages apart.
        QCOMPARE(program.Find<QPushButton>("btn_start")->text(), QStringLiteral("Start"));
        QCOMPARE(program.Find<QPushButton>("btn_close")->text(), QStringLiteral("Schließen"));
        // Messages come in the chosen language; the system's cause stays the system's.
        window.AddFilesFromCommandLine({(program / "missing.mp3").string()});
        // missing.mp3 was never made, so opening it fails. The count is checked first because the
        // next lines read messages[0].
        QCOMPARE(program.Dialogs().messages.size(), 1);
        // Only the beginning is compared, since the cause after the colon is worded by the system.
        QVERIFY2(program.Dialogs().messages[0].startsWith(QStringLiteral("Datei ") +
                                                          Native(program / "missing.mp3") +
                                                          QStringLiteral(" kann nicht geöffnet werden: ")),
                 qPrintable(program.Dialogs().messages[0]));
        // The switch takes effect without a restart: the same failure now adds a second message,
        // in English.
        Choose(program.Find<QComboBox>("cbx_lang"), 0);
        window.AddFilesFromCommandLine({(program / "missing.mp3").string()});
        QVERIFY2(program.Dialogs().messages[1].startsWith(QStringLiteral("File ")),
                 qPrintable(program.Dialogs().messages[1]));
        program.Close();
        // The choice is kept from then on, whatever the locale.
        QCOMPARE(IniFile(program.SettingsFile()).ReadText("General", "LangIndex", ""), std::string("0"));
    }

    // A translation may hold %1 or %2 of its own: the numbers are put in once, beside the text.
    void textsWithPlaceholdersAreShownAsWritten() {
        TestProgram program;
        std::filesystem::create_directories(program / "lang");
        // Each text holds a placeholder that a careless arg() would fill: "Q %1" with the quality
        // 70 would become "Q 70" instead of "Q %1 70".
        WriteFileBytes(program / "lang" / "Zz.lng", Text("[General]\ngrp_result=Hits %1\nimage_size=Size "
                                                         "%2\njpg_quali=Q %1\ngrp_filelist=Files %2\n"));
        WriteFileBytes(program / "a.mp3", TaggedMp3("Band", "Album"));
        // Entry 0 is the built-in English, so 1 is the only language file, Zz.lng.
        program.WriteSettings("[General]\nLangIndex=1\n");
        program.Open();
        QCOMPARE(program.Find<QGroupBox>("grp_result")->title(), QStringLiteral("Hits %1 (0)"));
        QCOMPARE(program.Find<QLabel>("Label2")->text(), QStringLiteral("Size %2: ---"));
        QCOMPARE(program.Find<QLabel>("lbl_jpeg")->text(), QStringLiteral("Q %1 70"));
        // Must be laid out before the click, because the dialog takes it while the click is
        // handled.
        program.Dialogs().nextFiles = {Native(program / "a.mp3")};
        Click(program.Find<QPushButton>("btn_addFiles"));
        // There is no WaitForFiles here: the title must count the new file as soon as the click
        // returns.
        QCOMPARE(program.Find<QGroupBox>("grp_filelist")->title(), QStringLiteral("Files %2 (1)"));
    }

    void aLanguageIndexThatNamesNoEntryFallsBackToEnglish() {
        TestProgram program;
        program.InstallShippedLanguages();
        // Three entries have the indexes 0 to 2, so 7 lies beyond the list.
        program.WriteSettings("[General]\nLangIndex=7\n");
        program.Open();
        QCOMPARE(Entries(program.Find<QComboBox>("cbx_lang")),
                 QStringList({"English", "Deutsch", "Français"}));
        QCOMPARE(program.Find<QComboBox>("cbx_lang")->currentIndex(), 0);
        QCOMPARE(program.Find<QPushButton>("btn_start")->text(), QStringLiteral("Start"));
        program.Close();
        // Closing saves the index actually in use, so the 7 does not survive into the next start.
        QCOMPARE(IniFile(program.SettingsFile()).ReadText("General", "LangIndex", ""), std::string("0"));
    }

    void aBadProxyPortAtStartIsReportedInEnglish() {
        TestProgram program;
        program.InstallShippedLanguages();
        // "80a" begins like a number but is not one, and the proxy is enabled, so the port matters
        // at start.
        program.WriteSettings("[General]\nLangIndex=1\n[Proxy]\nProxyEnabled=1\nServer=proxy\nPort=80a\n");
        program.Open();
        // The message is in English although index 1 makes the window German, as the button below
        // shows. Comparing the whole list also proves that it came just once.
        QCOMPARE(program.Dialogs().messages, QStringList({"Please type in a valid Port!"}));
        QCOMPARE(program.Find<QPushButton>("btn_close")->text(), QStringLiteral("Schließen"));
        // The bad port does not switch the proxy off.
        QVERIFY(program.Find<QCheckBox>("cbx_proxy")->isChecked());
    }

    void aSettingsLinkToAFileNotYetMadeGetsItsFileOrIsToldOnce() {
        TestProgram program;
        fs::create_directory(program / "conf");
        // The link's target is relative and so counts from the folder of the link. conf exists but
        // the file in it does not yet.
        fs::create_symlink("conf/sleevit.ini", program.SettingsFile());
        Tmainform& window = program.Open();
        // Lets events queued during start-up run, so that a message sent that way is not missed.
        QTest::qWait(0);
        QCOMPARE(program.Dialogs().messages, QStringList());
        window.move(30, 40);
        program.Close();
        // Saving must write through the link; replacing it with an ordinary file would fail here,
        // and the position would not reach conf.
        QVERIFY(fs::is_symlink(program.SettingsFile()));
        QCOMPARE(IniFile(program / "conf" / "sleevit.ini").ReadText("General", "frmLeft", ""),
                 std::string("30"));

        TestProgram lost;
        // Here the folder of the target is absent too, so the file cannot be made.
        fs::create_symlink("missing/sleevit.ini", lost.SettingsFile());
        lost.Open();
        QTest::qWait(0);
        // The whole list is compared, so a second report would fail the test. The text names both
        // the link and its full target, followed by the system's cause.
        QCOMPARE(lost.Dialogs().messages,
                 QStringList(
                     {Native(lost.SettingsFile()).prepend("The settings file ") + " is a link to " +
                      Native(lost / "missing" / "sleevit.ini") +
                      ", which cannot be made, so the settings cannot be saved: No such file or directory"}));
        lost.Close();
        // Checked after Close, so neither the start nor the saving at the end may create the
        // folder.
        QVERIFY(!fs::exists(lost / "missing"));
    }
};

// Runs before main and puts the class into the map under this name. The map is a local static of
// TestClasses, made on first use, so the order in which files register does not matter.
const RegisterTests<WindowSettingsTest> registered("WindowSettingsTest");

}  // namespace
}  // namespace sleevit::test

#include "WindowSettingsTest.moc"
