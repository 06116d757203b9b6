// The online search against a stand-in catalogue on 127.0.0.1, and the proxy panel.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include "app/StandInCatalogue.h"
#include "app/TestProgram.h"
#include "app/TestRegistry.h"
#include "search/OnlineStandIn.h"
#include "search/StandIn.h"
#include "search/StoreList.h"

namespace sleevit::test {
namespace {

namespace fs = std::filesystem;

// Counts the events of one type a widget gets.
class EventCounter : public QObject {
public:
    // The counter does not own the widget, and the caller's count has to outlive this object. Qt
    // drops the filter by itself when the counter is destroyed.
    EventCounter(QWidget* widget, QEvent::Type type, int& count) : type_(type), count_(count) {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        // Returning false afterwards lets the event go on to the widget, so counting paints does
        // not suppress them.
        if (event->type() == type_) ++count_;
        return false;
    }

private:
    QEvent::Type type_;
    // A reference to the caller's variable, so a waiting condition can watch the number directly.
    int& count_;
};

// The settings written before Open point the stores at servers on this machine that answer, hold
// back or refuse, and each test then works the panel as a user would. A search goes on after the
// click returns, so WaitForSearch stands between the click and the checks, except where the
// running search is itself the subject. Results are checked on three sides: the table, the covers
// saved in the temp folder and the requests that arrived at the server.
class SearchTest : public QObject {
    Q_OBJECT

private slots:
    void aSearchListsItsRowsAndMorePagesAreAppended() {
        StandInCatalogue catalogue;
        TestProgram program;
        program.WriteSettings(StoresAt(catalogue.BaseUrl()));
        program.Open();
        // The ampersand has to be sent as %26, since a bare one would end the Keywords value in
        // the query.
        program.Find<QLineEdit>("edt_artist")->setText(QStringLiteral("Salt & Pepper"));
        program.Find<QLineEdit>("edt_album")->setText(QString());
        auto* search = program.Find<QPushButton>("btn_search");
        auto* more = program.Find<QPushButton>("btn_more");
        auto* results = program.Find<QTableView>("lst_result");
        auto* caption = program.Find<QGroupBox>("grp_result");
        QCOMPARE(caption->title(), QStringLiteral("Results (0)"));

        Click(search);
        program.WaitForSearch();
        // One page brings ten rows, and the cover files are numbered from 1, so the last one is
        // cover10.jpg.
        QCOMPARE(results->model()->rowCount(), 10);
        QCOMPARE(Cell(results, 0, 0), QStringLiteral("Title 1.1"));
        QCOMPARE(Cell(results, 9, 1), QStringLiteral("4000000000020"));
        // Each row shows its cover.
        QVERIFY(!results->model()->index(0, 0).data(Qt::DecorationRole).value<QPixmap>().isNull());
        QCOMPARE(caption->title(), QStringLiteral("Results (10)"));
        QVERIFY(!program.Find<QWidget>("pnl_wait")->isVisible());
        // After a search with results, Search gives way to the button for more pages.
        QVERIFY(!search->isVisible());
        QVERIFY(more->isVisible());
        QVERIFY(fs::exists(program.TempFolder() / "cover10.jpg"));
        // Artist and album are joined by a blank. With an empty album that blank stays at the end,
        // which is the %20 after Pepper.
        QVERIFY(catalogue.Queries().at(0).target.find("Keywords=Salt%20%26%20Pepper%20&ItemPage=1") !=
                std::string::npos);

        Click(more);
        program.WaitForSearch();
        QCOMPARE(results->model()->rowCount(), 20);
        // Row 10 is the eleventh: the new page stands behind the first, whose rows stay.
        QCOMPARE(Cell(results, 10, 0), QStringLiteral("Title 2.1"));
        QCOMPARE(caption->title(), QStringLiteral("Results (20)"));
        QVERIFY(catalogue.Queries().at(1).target.find("ItemPage=2") != std::string::npos);
        // The second page's covers are numbered on from the first page's.
        QVERIFY(fs::exists(program.TempFolder() / "cover11.jpg"));
        QVERIFY(fs::exists(program.TempFolder() / "cover20.jpg"));

        // Typing starts over: the next search empties the list and asks for page 1 again.
        program.Find<QLineEdit>("edt_artist")->setText(QStringLiteral("Other"));
        QVERIFY(search->isVisible());
        QVERIFY(!more->isVisible());
        Click(search);
        program.WaitForSearch();
        // Ten rows, not thirty: a new search replaces what the two pages had gathered.
        QCOMPARE(results->model()->rowCount(), 10);
        QVERIFY(catalogue.Queries().at(2).target.find("ItemPage=1") != std::string::npos);
    }

    // A settings file without a store choice starts on MusicBrainz, so a new user's first search
    // asks a source that answers without a key. The ninth entry then asks the iTunes Search API.
    void aNewUserSearchesMusicBrainzAndPicksACoverThenSearchesITunes() {
        OnlineStandIn online;
        // The search answer and the cover address both use this identifier, which ties the cover
        // to the release found.
        const std::string release = "00000000-0000-4000-8000-000000000001";
        online.SetReleaseSearch(R"({"count":1,"offset":0,"releases":[{"id":")" + release +
                                R"(","title":"Discovery","barcode":"724384960650",)"
                                R"("artist-credit":[{"name":"Daft Punk"}]}]})");
        const std::string cover = online.BaseUrl() + "/release/" + release + "/1-1200.jpg";
        online.SetListing([&](const std::string&) {
            return R"({"images":[{"front":true,"types":["Front"],"image":")" + cover +
                   R"(","thumbnails":{"1200":")" + cover + R"("}}]})";
        });
        // The first result describes an artist and has no artwork. Only the collection may become
        // a row, which is why one row is expected from two results.
        online.SetITunesSearch(
            R"({"resultCount":2,"results":[{"wrapperType":"artist","artistName":"Daft Punk"},)"
            R"({"wrapperType":"collection","collectionName":"Discovery","artistName":"Daft Punk","artworkUrl100":")" +
            online.BaseUrl() + R"(/image/thumb/Music/v4/2e/source/100x100bb.jpg"}]})");
        TestProgram program;
        // Only the service addresses are set; leaving out a store choice is the point of the test.
        program.WriteSettings("[Online]\nMusicBrainz=" + online.BaseUrl() +
                              "\nCoverArtArchive=" + online.BaseUrl() + "\nDeezer=" + online.BaseUrl() +
                              "\nITunes=" + online.BaseUrl() + "\n");
        program.Open();
        auto* source = program.Find<QComboBox>("cmb_amazon");
        QCOMPARE(source->count(), static_cast<int>(kStoreListEntries.size()));
        // Expected through the named constant, so the entry may move in the list without breaking
        // this check.
        QCOMPARE(source->currentIndex(), kMusicBrainzEntry);
        QCOMPARE(source->currentText(), QStringLiteral("MusicBrainz / Cover Art Archive"));
        QCOMPARE(source->itemText(kDeezerEntry), QStringLiteral("Deezer"));
        program.Find<QLineEdit>("edt_artist")->setText(QStringLiteral("Daft Punk"));
        program.Find<QLineEdit>("edt_album")->setText(QStringLiteral("Discovery"));

        Click(program.Find<QPushButton>("btn_search"));
        program.WaitForSearch();
        auto* results = program.Find<QTableView>("lst_result");
        QCOMPARE(results->model()->rowCount(), 1);
        QCOMPARE(Cell(results, 0, 0), QStringLiteral("Discovery - Daft Punk"));
        QCOMPARE(Cell(results, 0, 1), QStringLiteral("724384960650"));
        QCOMPARE(program.Find<QGroupBox>("grp_result")->title(), QStringLiteral("Results (1)"));
        QVERIFY(!program.Find<QWidget>("pnl_wait")->isVisible());
        QCOMPARE(ReadFileBytes(program.TempFolder() / "cover1.jpg"), SmallJpeg());
        // One click leads to a single search request.
        QCOMPARE(online.Requests("/ws/2/release").size(), size_t{1});

        ClickRow(results, 0);
        QCOMPARE(program.Find<QLabel>("Label2")->text(), QStringLiteral("Size: 4x3"));

        // The list counts from 0, so 8 is its ninth entry.
        Choose(source, 8);
        QCOMPARE(source->currentText(), QStringLiteral("iTunes"));
        Click(program.Find<QPushButton>("btn_search"));
        program.WaitForSearch();
        QCOMPARE(results->model()->rowCount(), 1);
        QCOMPARE(Cell(results, 0, 0), QStringLiteral("Discovery - Daft Punk"));
        // This answer carries no barcode, so the second column stays empty, where MusicBrainz
        // filled it.
        QCOMPARE(Cell(results, 0, 1), QString());
        QCOMPARE(online.Requests("/search").size(), size_t{1});
        // The artwork asked for at 1200 pixels.
        QCOMPARE(online.Requests("/image/").at(0).path,
                 std::string("/image/thumb/Music/v4/2e/source/1200x1200bb.jpg"));
        // A new search numbers its covers from 1 again.
        QCOMPARE(ReadFileBytes(program.TempFolder() / "cover1.jpg"), SmallJpeg());
    }

    // The source is held from answering by the test; the window goes on painting and answering,
    // and Cancel ends the search at once.
    void theWindowAnswersWhileTheSourceHoldsItsAnswer() {
        StandInCatalogue catalogue;
        TestProgram program;
        program.WriteSettings(StoresAt(catalogue.BaseUrl()));
        Tmainform& window = program.Open();
        // Set before the click, so the very first request is already held.
        catalogue.holdAnswers = true;
        auto* wait = program.Find<QWidget>("pnl_wait");
        auto* cancel = program.Find<QPushButton>("btn_stopSearch");
        Click(program.Find<QPushButton>("btn_search"));
        // Checked without a wait: the panel has to be up by the time the click returns.
        QVERIFY(wait->isVisible());
        QVERIFY(cancel->isVisible());
        QVERIFY(!program.Find<QLabel>("lbl_conError")->isVisible());

        int paints = 0;
        EventCounter counter(wait, QEvent::Paint, paints);
        // update only asks for a paint, which comes when the event loop runs, as does the zero
        // timer below. Both happening shows that the window's thread is not stuck in the request.
        wait->update();
        bool timerRan = false;
        QTimer::singleShot(0, [&] { timerRan = true; });
        QVERIFY(WaitFor([&] { return paints > 0 && timerRan; }));
        // Still running, so the paint and the timer came during the search and not after its end.
        QCOMPARE(window.Core().SearchStatus(), SearchState::Running);

        Click(cancel);
        // No WaitForSearch here: the panel has to go at once, although the source has still not
        // answered.
        QVERIFY(!wait->isVisible());
        QVERIFY(program.Find<QPushButton>("btn_search")->isVisible());
        QCOMPARE(program.Find<QGroupBox>("grp_result")->title(), QStringLiteral("Results (0)"));

        // Escape cancels too, and Close during a search closes the window at once.
        Click(program.Find<QPushButton>("btn_search"));
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(!wait->isVisible());
        Click(program.Find<QPushButton>("btn_search"));
        window.close();
        QVERIFY(!window.isVisible());
        // Ends the hold only now, after all checks, so none of the cancellations above can owe
        // anything to an answer.
        catalogue.answers.Open();
    }

    void aFailedSearchShowsTheConnectionError() {
        // Nothing accepts connections at this address, so the search fails without depending on a
        // time limit.
        const RefusingPort refusing;
        TestProgram program;
        program.WriteSettings(StoresAt(refusing.BaseUrl()));
        program.Open();
        Click(program.Find<QPushButton>("btn_search"));
        program.WaitForSearch();
        auto* wait = program.Find<QWidget>("pnl_wait");
        // The panel used for waiting stays and shows the error in place of the waiting text.
        QVERIFY(wait->isVisible());
        QVERIFY(program.Find<QLabel>("lbl_conError")->isVisible());
        QCOMPARE(program.Find<QLabel>("lbl_conError")->text(), QStringLiteral("Connection error!"));
        QVERIFY(!program.Find<QLabel>("lbl_wait")->isVisible());
        // The cause may be worded in different ways, so only its presence is checked.
        QVERIFY(!program.Find<QLabel>("lbl_conCause")->text().isEmpty());
        QCOMPARE(program.Find<QGroupBox>("grp_result")->title(), QStringLiteral("Results (0)"));
        // The search can be started again even before the error is dismissed.
        QVERIFY(program.Find<QPushButton>("btn_search")->isVisible());
        Click(program.Find<QPushButton>("btn_conError"));
        QVERIFY(!wait->isVisible());
        // The panel alone reports the failure; no message box comes on top of it.
        QVERIFY(program.Dialogs().messages.isEmpty());
    }

    void aPickedRowIsHandledAgainOnlyAfterATabChange() {
        StandInCatalogue catalogue;
        TestProgram program;
        program.WriteSettings(StoresAt(catalogue.BaseUrl()));
        program.Open();
        Click(program.Find<QPushButton>("btn_search"));
        program.WaitForSearch();
        auto* results = program.Find<QTableView>("lst_result");
        auto* size = program.Find<QLabel>("Label2");
        QCOMPARE(size->text(), QStringLiteral("Size: ---"));
        ClickRow(results, 0);
        // This size is the cover as the catalogue sends it, before any maxima are set.
        QCOMPARE(size->text(), QStringLiteral("Size: 500x500"));

        // New maxima apply at the next handling of a row, not to the picture already chosen.
        Click(program.Find<QCheckBox>("cbx_resize"));
        program.Find<QLineEdit>("edt_maxWidth")->setText(QStringLiteral("100"));
        program.Find<QLineEdit>("edt_maxHeight")->setText(QStringLiteral("100"));
        Click(program.Find<QPushButton>("btn_save2"));
        QCOMPARE(size->text(), QStringLiteral("Size: 500x500"));
        ClickRow(results, 0);
        // A click on the row already handled does nothing, so the new maxima do not reach the
        // picture.
        QCOMPARE(size->text(), QStringLiteral("Size: 500x500"));

        auto* tabs = program.Find<QTabWidget>("pg_top");
        // Leaving the tab and coming back makes the window forget which row it handled, so the
        // next click on the same row counts as new.
        tabs->setCurrentIndex(1);
        tabs->setCurrentIndex(0);
        ClickRow(results, 0);
        // Now the maxima apply: 100/500 = 0.2 on both sides, and the scaled copy goes to temp.jpg.
        QCOMPARE(size->text(), QStringLiteral("Size: 100x100"));
        QCOMPARE(JpegSize(program.TempFolder() / "temp.jpg"), QSize(100, 100));
    }

    void aLanguageChangeKeepsTheNumbersInTheTexts() {
        StandInCatalogue catalogue;
        TestProgram program;
        program.InstallShippedLanguages();
        program.WriteSettings(StoresAt(catalogue.BaseUrl()) +
                              "[General]\nLangIndex=0\n[Imageoptions]\nJpegQuality=64\n");
        program.Open();
        Click(program.Find<QPushButton>("btn_search"));
        program.WaitForSearch();
        ClickRow(program.Find<QTableView>("lst_result"), 3);
        // Index 1 is Deutsch. The captions are put together from a translated text and a number,
        // so changing the language has to fill in the 10, the 500x500 and the 64 again.
        Choose(program.Find<QComboBox>("cbx_lang"), 1);
        QCOMPARE(program.Find<QGroupBox>("grp_result")->title(), QStringLiteral("Ergebnisse (10)"));
        QCOMPARE(program.Find<QLabel>("Label2")->text(), QStringLiteral("Größe: 500x500"));
        QCOMPARE(program.Find<QLabel>("lbl_jpeg")->text(), QStringLiteral("JPEG-Qualität: 64"));
        QCOMPARE(program.Find<QPushButton>("btn_more")->text(), QStringLiteral("Weitere Ergebnisse..."));
    }

    void theProxyPanelAppliesTheProxyOnlyWhenItCan() {
        StandInProxy proxy;
        // The catalogue refuses every connection; only the stand-in proxy answers for it.
        const RefusingPort catalogue;
        TestProgram program;
        program.WriteSettings(StoresAt(catalogue.BaseUrl()));
        program.Open();
        auto* useProxy = program.Find<QCheckBox>("cbx_proxy");
        auto* panel = program.Find<QWidget>("pnl_proxy");
        auto* save = program.Find<QPushButton>("btn_save");
        auto* server = program.Find<QLineEdit>("edt_server");
        auto* port = program.Find<QLineEdit>("edt_port");
        // The password is masked while it is typed.
        QCOMPARE(program.Find<QLineEdit>("edt_password")->echoMode(), QLineEdit::Password);

        Click(useProxy);
        QVERIFY(panel->isVisible());
        server->setText(QStringLiteral("127.0.0.1"));
        // A port with a letter in it is refused with a message, and the panel stays open for
        // correction.
        port->setText(QStringLiteral("80a"));
        Click(save);
        QCOMPARE(program.Dialogs().messages, QStringList({"Please type in a valid Port!"}));
        QVERIFY(panel->isVisible());
        port->clear();
        Click(save);
        // Still the one message from before: an empty port is refused too, but without a word.
        QCOMPARE(program.Dialogs().messages.size(), 1);
        QVERIFY(panel->isVisible());
        Click(program.Find<QPushButton>("btn_cancel"));
        QVERIFY(!panel->isVisible());
        // Cancel clears the box as well, so a proxy that was never saved does not look switched
        // on.
        QVERIFY(!useProxy->isChecked());

        Click(useProxy);
        port->setText(QString::number(proxy.Port()));
        program.Find<QLineEdit>("edt_user")->setText(QString::fromLatin1(kProxyUser));
        program.Find<QLineEdit>("edt_password")->setText(QString::fromLatin1(kProxyPassword));
        Click(save);
        QVERIFY(!panel->isVisible());
        Click(program.Find<QPushButton>("btn_search"));
        program.WaitForSearch();
        // The catalogue refuses direct connections, so a search without an error can only have
        // gone through the proxy.
        QVERIFY(!program.Find<QWidget>("pnl_wait")->isVisible());
        QVERIFY(!proxy.Seen().empty());
        // The user name and password from the panel have to arrive as this header.
        QCOMPARE(proxy.Seen().back().Header("Proxy-Authorization"), std::string(kProxyAuthorization));

        // Clearing the box sends requests directly again, to the catalogue that refuses them.
        Click(useProxy);
        Click(program.Find<QPushButton>("btn_search"));
        program.WaitForSearch();
        // The same search that worked through the proxy now fails, which shows that the proxy is
        // really out of use.
        QVERIFY(program.Find<QLabel>("lbl_conError")->isVisible());
    }
};

const RegisterTests<SearchTest> registered("SearchTest");

}  // namespace
}  // namespace sleevit::test

#include "SearchTest.moc"
