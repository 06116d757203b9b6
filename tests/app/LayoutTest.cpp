// The window as a person sees it: every text fits its control in every shipped language, no two
// controls overlap, every control has an accessible name, and a screenshot for looking at it.
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>
#include <map>

#include "app/StandInCatalogue.h"
#include "app/TestProgram.h"
#include "app/TestRegistry.h"

namespace sleevit::test {
namespace {

// The overlay panels lie over other controls by design.
bool IsOverlay(const QWidget* widget) {
    // Matches by object name only. A match exempts the panel itself from the overlap and
    // sticking-out checks; its texts and the controls inside it are still checked.
    const QString name = widget->objectName();
    return name == QLatin1String("pnl_proxy") || name == QLatin1String("pnl_wait") ||
           name == QLatin1String("pnl_resize");
}

// Falls back to the class name, such as QWidget, so that a fault about a nameless parent still
// says something.
QString Describe(const QWidget* widget) {
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                          : widget->objectName();
}

// Texts that do not fit their control, and visible controls that overlap a visible sibling.
QStringList LayoutFaults(QWidget& window) {
    // Layouts follow text changes when their posted requests are handled.
    QCoreApplication::processEvents();
    // Faults are gathered rather than stopping at the first, so one run reports everything wrong
    // in the window's current state.
    QStringList faults;
    // The search is recursive, so controls nested in pages, groups and panels are reached too.
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        // Our own controls all carry a name; the tab bar is the page control's.
        const bool ours =
            !widget->objectName().isEmpty() && !widget->objectName().startsWith(QLatin1String("qt_"));
        // isVisibleTo leaves out controls on a tab page that is not current or in a hidden panel.
        // Callers must bring each state up and call this again to have it measured.
        if (!widget->isVisibleTo(&window) || !(ours || qobject_cast<QTabBar*>(widget))) continue;
        const QString name = Describe(widget);
        if (auto* label = qobject_cast<QLabel*>(widget);
            label && !label->wordWrap() && !label->text().isEmpty()) {
            // contentsRect leaves out frame and margins, so this is the width the text can really
            // use.
            if (label->fontMetrics().horizontalAdvance(label->text()) > label->contentsRect().width())
                faults << name + QStringLiteral(" cuts \"%1\"").arg(label->text());
        } else if (auto* label = qobject_cast<QLabel*>(widget); label && label->wordWrap()) {
            // Wrapped text can always be narrow enough, so its height is what counts: the label is
            // asked how tall the text gets at its present width.
            const int needed = label->heightForWidth(label->contentsRect().width());
            if (needed > label->contentsRect().height())
                faults << name + QStringLiteral(" cuts its wrapped text");
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget);
                   button && !button->text().isEmpty()) {
            // The size hint adds the style's padding and any check mark or icon to the caption, so
            // it is a stricter measure than the text width alone.
            if (button->sizeHint().width() > button->width())
                faults << name + QStringLiteral(" cuts \"%1\" (needs %2, has %3)")
                                     .arg(button->text())
                                     .arg(button->sizeHint().width())
                                     .arg(button->width());
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            // The 16 pixels are an allowance on top of the text: a title 100 pixels wide needs a
            // group box of at least 116.
            if (group->fontMetrics().horizontalAdvance(group->title()) + 16 > group->width())
                faults << name + QStringLiteral(" cuts its title");
        } else if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->tabRect(i).width() < tabs->fontMetrics().horizontalAdvance(tabs->tabText(i)))
                    faults << QStringLiteral("tab \"%1\" is cut").arg(tabs->tabText(i));
        } else if (auto* list = qobject_cast<QTableView*>(widget)) {
            // The first column holds names of any length; the others must show their texts whole.
            for (int column = 1; column < list->model()->columnCount(); ++column)
                for (int row = 0; row < list->model()->rowCount(); ++row)
                    if (list->fontMetrics().horizontalAdvance(Cell(list, row, column)) + 8 >
                        list->columnWidth(column))
                        faults << name + QStringLiteral(" cuts \"%1\"").arg(Cell(list, row, column));
        } else if (auto* box = qobject_cast<QComboBox*>(widget)) {
            // The style decides how much of the box the arrow and frame take, so it is asked for
            // the rectangle left to the text.
            QStyleOptionComboBox option;
            option.initFrom(box);
            const int room =
                box->style()
                    ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box)
                    .width();
            // Every entry is measured, not just the current one, since any of them can be chosen
            // later.
            for (int i = 0; i < box->count(); ++i)
                if (box->fontMetrics().horizontalAdvance(box->itemText(i)) > room)
                    faults << name + QStringLiteral(" cuts entry \"%1\" (needs %2, has %3)")
                                         .arg(box->itemText(i))
                                         .arg(box->fontMetrics().horizontalAdvance(box->itemText(i)))
                                         .arg(room);
        }
        // This must come after the text checks above, or the overlay panels would lose those as
        // well.
        if (IsOverlay(widget) || !widget->parentWidget()) continue;
        // geometry() is relative to the parent, so only children of the same parent can be
        // compared directly.
        for (QObject* other : widget->parentWidget()->children()) {
            auto* sibling = qobject_cast<QWidget*>(other);
            if (!sibling || sibling == widget || !sibling->isVisibleTo(&window) || IsOverlay(sibling) ||
                sibling->objectName().isEmpty() || sibling->objectName().startsWith(QLatin1String("qt_")))
                continue;
            // Two named siblings meet twice in these loops, once from each side; comparing
            // addresses reports the pair once. Controls that merely touch do not intersect: one
            // covering x 0 to 9 and one starting at x 10 pass.
            if (widget < sibling && widget->geometry().intersects(sibling->geometry()))
                faults << name + QStringLiteral(" overlaps ") + Describe(sibling);
        }
        // The parent's rect starts at 0,0, the origin of the child's geometry. Lying flush with
        // the parent's edge still counts as inside.
        if (!widget->parentWidget()->rect().contains(widget->geometry()))
            faults << name + QStringLiteral(" sticks out of ") + Describe(widget->parentWidget());
    }
    return faults;
}

// Each test builds its own TestProgram, so no window, settings or files carry over from one test
// or language row to the next.
class LayoutTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs this with the test of the same name by the _data suffix and runs that test
    // once per row. The index goes into the settings, and the name is compared with what the
    // language box then shows, so a changed list order fails at once.
    void textsFitAndNothingOverlaps_data() {
        QTest::addColumn<int>("langIndex");
        QTest::addColumn<QString>("language");
        // The language list is sorted: English, Deutsch, Français.
        QTest::newRow("English") << 0 << QStringLiteral("English");
        QTest::newRow("Deutsch") << 1 << QStringLiteral("Deutsch");
        QTest::newRow("Français") << 2 << QStringLiteral("Français");
    }

    void textsFitAndNothingOverlaps() {
        QFETCH(int, langIndex);
        QFETCH(QString, language);
        // Numbers count from 1: 1 gives "Harbour Lights" and 10 gives "Open Windows". The array
        // has ten entries and no range check, so the catalogue must not ask for a number beyond
        // 10.
        const StandInCatalogue catalogue([](const std::string&, int number) {
            static const char* const titles[] = {
                "Harbour Lights", "Northern Roads", "Quiet Engines", "Paper Moons",  "The Long Weekend",
                "Glass Orchard",  "Midnight Ferry", "Copper Skies",  "Winter Radio", "Open Windows"};
            return std::string(titles[number - 1]);
        });
        // One store refuses every connection, for the connection error.
        constexpr int kRefusingStore = 5;
        // Declared before the program, like the catalogue, so both are destroyed after it and
        // their addresses stay valid while the window exists.
        const RefusingPort refusing;
        TestProgram program;
        program.InstallShippedLanguages();
        program.WriteSettings(StoresAt(catalogue.BaseUrl(), kRefusingStore, refusing.BaseUrl()) +
                              "[General]\nLangIndex=" + std::to_string(langIndex) + "\nTypeIndex=1\n");
        for (const char* name :
             {"01 Harbour Lights.mp3", "02 A Song With A Rather Long Title.mp3", "03 Finale.mp3"})
            WriteFileBytes(program / name, TaggedMp3("The Band", "Harbour Lights"));
        // The only picture in the folder; the count of one row in lst_images further down depends
        // on it.
        MakeJpeg(program / "cover.jpg", 600, 600);

        Tmainform& window = program.Open();
        QCOMPARE(program.Find<QComboBox>("cbx_lang")->currentText(), language);
        // The answer for the file dialog has to be in place before the click that asks for it.
        program.Dialogs().nextFiles = {Native(program / "01 Harbour Lights.mp3"),
                                       Native(program / "02 A Song With A Rather Long Title.mp3"),
                                       Native(program / "03 Finale.mp3")};
        Click(program.Find<QAbstractButton>("btn_addFiles"));
        Click(program.Find<QAbstractButton>("btn_search"));
        program.WaitForSearch();
        ClickRow(program.Find<QTableView>("lst_result"), 0);
        // Makes sure a result is really selected and its size shown, so that the label is measured
        // with text in it.
        QVERIFY(program.Find<QLabel>("Label2")->text().endsWith(QLatin1String("500x500")));
        // The faults of all states are collected and judged at the end, so a layout fault in one
        // state does not keep the later screenshots from being taken.
        QStringList faults = LayoutFaults(window);
        Save(window, QStringLiteral("window-") + language);
        // Enlarged, the lists take the room and nothing comes apart.
        const QSize drawn = window.size();
        window.resize(drawn + QSize(320, 240));
        faults << LayoutFaults(window);
        Save(window, QStringLiteral("window-") + language + QStringLiteral("-enlarged"));
        // Back to the opening size, the tightest one, so the remaining states are measured where
        // texts are most likely to be cut.
        window.resize(drawn);

        auto* tabs = program.Find<QTabWidget>("pg_top");
        // The controls of the second page are measured only while that page is current.
        tabs->setCurrentIndex(1);
        auto* tree = program.Find<QTreeView>("lst_folder");
        // The cast is unchecked: the tree's model must be a QFileSystemModel itself, not a proxy
        // around one.
        tree->setCurrentIndex(static_cast<QFileSystemModel*>(tree->model())->index(Native(program.AppDir())));
        QCOMPARE(program.Find<QTableView>("lst_images")->model()->rowCount(), 1);
        faults << LayoutFaults(window);
        Save(window, QStringLiteral("window-") + language + QStringLiteral("-local"));
        tabs->setCurrentIndex(0);

        // The entry's position in the box is the same number that was given the refusing address
        // in the settings, so this search ends in the connection error.
        Choose(program.Find<QComboBox>("cmb_amazon"), kRefusingStore);
        Click(program.Find<QAbstractButton>("btn_search"));
        program.WaitForSearch();
        QVERIFY(program.Find<QWidget>("lbl_conError")->isVisible());
        faults << LayoutFaults(window);
        Save(window, QStringLiteral("window-") + language + QStringLiteral("-connection-error"));
        Click(program.Find<QAbstractButton>("btn_conError"));
        Click(program.Find<QAbstractButton>("cbx_proxy"));
        QVERIFY(program.Find<QWidget>("pnl_proxy")->isVisible());
        Click(program.Find<QAbstractButton>("cbx_resize"));
        QVERIFY(program.Find<QWidget>("pnl_resize")->isVisible());
        // With the panels open, their own contents become visible and are checked against each
        // other and against the panel's edges.
        faults << LayoutFaults(window);
        Save(window, QStringLiteral("window-") + language + QStringLiteral("-panels"));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String("\n"))));
    }

    void theListsTakeTheRoomOfAnEnlargedWindow() {
        TestProgram program;
        Tmainform& window = program.Open();
        // The window opens at its smallest permitted size, so the sizes noted below are the lower
        // bound and enlarging is the only direction to test.
        QCOMPARE(window.minimumSize(), window.size());
        QVERIFY(!window.windowIcon().isNull());
        // The folder tree on the second page, the others on the first.
        const std::vector<std::pair<QString, int>> names = {
            {"lst_files", 0}, {"lst_result", 0}, {"pnl_pic", 0}, {"lst_folder", 1}};
        auto* pages = program.Find<QTabWidget>("pg_top");
        // The page is made current and its pending layout handled before the size is read; a page
        // that is not showing may still report its old size.
        const auto sizeOf = [&](const QString& name, int page) {
            pages->setCurrentIndex(page);
            QCoreApplication::processEvents();
            return program.Find<QWidget>(qPrintable(name))->size();
        };
        std::map<QString, QSize> before;
        for (const auto& [name, page] : names) before[name] = sizeOf(name, page);
        window.resize(window.size() + QSize(300, 200));
        for (const auto& [name, page] : names) {
            const QSize now = sizeOf(name, page);
            // The picture panel must keep its exact size, while the lists must grow in both width
            // and height.
            if (name == QLatin1String("pnl_pic")) {
                QCOMPARE(now, before[name]);
            } else {
                QVERIFY2(now.width() > before[name].width() && now.height() > before[name].height(),
                         qPrintable(name));
            }
        }
    }

    void everyControlHasAnAccessibleNameAndATabStop() {
        TestProgram program;
        program.InstallShippedLanguages();
        // Index 1 is Deutsch, which the comparisons with German names at the end rely on.
        program.WriteSettings("[General]\nLangIndex=1\n");
        Tmainform& window = program.Open();
        QStringList unnamed;
        // No visibility test here, unlike in LayoutFaults: hidden panels and the other tab page
        // are covered without opening them.
        for (QWidget* widget : window.findChildren<QWidget*>()) {
            const bool control = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget) ||
                                 qobject_cast<QLineEdit*>(widget) ||
                                 qobject_cast<QAbstractItemView*>(widget) ||
                                 qobject_cast<QScrollBar*>(widget) || qobject_cast<QProgressBar*>(widget);
            // Skips the parts Qt creates inside its own widgets, such as the scroll bars of a
            // list.
            if (!control || widget->objectName().isEmpty() ||
                widget->objectName().startsWith(QLatin1String("qt_")))
                continue;
            // A button without an accessible name is announced by its caption, so the caption
            // counts as its name; other controls have no such fallback here.
            const QString name =
                widget->accessibleName().isEmpty()
                    ? (qobject_cast<QAbstractButton*>(widget) ? qobject_cast<QAbstractButton*>(widget)->text()
                                                              : QString())
                    : widget->accessibleName();
            if (name.isEmpty()) unnamed << widget->objectName();
            // TabFocus is one bit of the policy: StrongFocus contains it and passes, ClickFocus
            // alone does not. A progress bar takes no input and needs no tab stop.
            if (!qobject_cast<QProgressBar*>(widget) && !(widget->focusPolicy() & Qt::TabFocus))
                unnamed << widget->objectName() + QStringLiteral(" (no tab stop)");
        }
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QLatin1String(", "))));
        // Buttons of the same caption are told apart by their names.
        QVERIFY(program.Find<QWidget>("btn_conError")->accessibleName() !=
                program.Find<QAbstractButton>("btn_close")->text());
        QVERIFY(program.Find<QWidget>("btn_stopSearch")->accessibleName() !=
                program.Find<QAbstractButton>("btn_cancel")->text());
        // The buddy ties the label to its box, so the label's shortcut key moves the focus there.
        QCOMPARE(program.Find<QLabel>("lbl_type")->buddy(), program.Find<QWidget>("cbx_type"));
        // Actions are not widgets, so the loop above does not see them.
        for (const char* action : {"act_saveCover", "act_showCover"})
            QVERIFY2(!program.Find<QAction>(action)->text().isEmpty(), action);
        // The German names follow the German texts.
        QCOMPARE(program.Find<QWidget>("edt_artist")->accessibleName(), QStringLiteral("Künstler"));
        QCOMPARE(program.Find<QWidget>("lst_files")->accessibleName(), QStringLiteral("Dateiliste"));
    }

private:
    // A failed check in here returns from Save only; the calling test is marked as failed but runs
    // on.
    static void Save(QWidget& window, const QString& name) {
        QCoreApplication::processEvents();
        const QString folder = QStringLiteral(SLEEVIT_SCREENSHOT_DIR);
        QDir().mkpath(folder);
        const QString scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                                  ? QStringLiteral("@") + qEnvironmentVariable("QT_SCALE_FACTOR")
                                  : QString();
        QVERIFY(window.grab().save(folder + QLatin1Char('/') + name + scale + QStringLiteral(".png")));
    }
};

// Constructed during static initialisation, which puts the class on the registry without any other
// file naming it.
const RegisterTests<LayoutTest> registered("LayoutTest");

}  // namespace
}  // namespace sleevit::test

#include "LayoutTest.moc"
