// The window's largest pause: a timer on the user-interface thread ticks every few milliseconds
// while the window searches a stand-in catalogue that answers every request after 3 s, while a
// folder of 5,000 MP3 files is added, and while the library tab scans, plans and fills a
// collection of 5,000 MP3 files in 500 albums. The longest time between two ticks is how long the
// window could not repaint or answer. The goal is under 100 ms.
#include <httplib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "app/LibraryTab.h"
#include "app/Tmainform.h"
#include "imaging/JpegCodec.h"

namespace {

namespace fs = std::filesystem;

constexpr auto kAnswerDelay = std::chrono::seconds(3);
constexpr int kFolderFiles = 5000;
constexpr int kLibraryAlbums = 500;
constexpr int kAlbumFiles = 10;
constexpr int kTickMilliseconds = 5;

// Modal dialogs would stop the measurement; none opens here.
class NoDialogs : public sleevit::Dialogs {
public:
    void ShowMessage(QWidget*, const QString& text, sleevit::MessageKind) override {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    QStringList OpenFiles(QWidget*, const sleevit::OpenDialogOptions&) override { return {}; }
    QString SaveFile(QWidget*, const QString&, const QString&) override { return {}; }
    bool Ask(QWidget*, const QString&) override { return false; }
};

// A catalogue of ten items per page whose every answer, covers included, comes after kAnswerDelay.
class SlowCatalogue {
public:
    explicit SlowCatalogue(std::string cover) : cover_(std::move(cover)) {
        server_.new_task_queue = [] { return new httplib::ThreadPool(16); };
        server_.Get("/onca/xml", [this](const httplib::Request&, httplib::Response& response) {
            std::this_thread::sleep_for(kAnswerDelay);
            std::string items;
            for (int i = 1; i <= 10; ++i)
                items += "<Item><LargeImage><URL>" + BaseUrl() + "/cover/" + std::to_string(i) +
                         ".jpg</URL></LargeImage><ItemAttributes><EAN>400000000000" + std::to_string(i % 10) +
                         "</EAN><Title>Title " + std::to_string(i) + "</Title></ItemAttributes></Item>";
            response.set_content("<ItemSearchResponse><Items>" + items + "</Items></ItemSearchResponse>",
                                 "text/xml");
        });
        server_.Get(R"(/cover/\d+\.jpg)", [this](const httplib::Request&, httplib::Response& response) {
            std::this_thread::sleep_for(kAnswerDelay);
            response.set_content(cover_, "image/jpeg");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~SlowCatalogue() {
        server_.stop();
        thread_.join();
    }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    std::string cover_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// Runs the event loop until `done` holds and returns the longest gap between two timer ticks.
double LargestGapWhile(const std::function<void()>& start, const std::function<bool()>& done) {
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 largest = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        largest = std::max(largest, now - last);
        last = now;
    });
    clock.start();
    ticker.start(kTickMilliseconds);
    start();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    ticker.stop();
    largest = std::max(largest, clock.nsecsElapsed() - last);
    return static_cast<double>(largest) / 1e6;
}

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const fs::path dir = fs::temp_directory_path() / ("sleevit-ui-gap-" + std::to_string(::getpid()));
    fs::create_directories(dir / "music");
    sleevit::TBitmap32 picture(600, 600);
    sleevit::SaveJpegFile(picture, 80, dir / "cover.jpg");
    // Small MP3 files with a tag, as the walk and the cover reader find them.
    const std::string tag = std::string("ID3\x03\0\0\0\0\0\x40", 10) + std::string(64, '\0');
    for (int i = 0; i < kFolderFiles; ++i)
        std::ofstream(dir / "music" / ("track" + std::to_string(i) + ".mp3"), std::ios::binary)
            << tag << std::string(2000, 'a');

    // The collection: albums of small files without album tags, each with a cover.jpg beside them,
    // so that every album is planned from its folder image and none asks a service.
    for (int album = 0; album < kLibraryAlbums; ++album) {
        const fs::path folder = dir / "library" / ("Album " + std::to_string(album));
        fs::create_directories(folder);
        fs::copy_file(dir / "cover.jpg", folder / "cover.jpg");
        for (int track = 1; track <= kAlbumFiles; ++track)
            std::ofstream(folder / (std::to_string(track) + ".mp3"), std::ios::binary)
                << tag << std::string(2000, 'a');
    }

    SlowCatalogue catalogue(ReadAll(dir / "cover.jpg"));
    {
        std::ofstream ini(dir / "sleevit.ini");
        ini << "[Online]\nAmazonIndex=0\n";
        for (int store = 0; store < 6; ++store) ini << "Store" << store << "=" << catalogue.BaseUrl() << "\n";
        // A port nobody listens on: should any album still ask, it is refused at once.
        for (const char* service : {"MusicBrainz", "CoverArtArchive", "Deezer"})
            ini << service << "=http://127.0.0.1:1\n";
    }
    sleevit::Tmainform window(
        {dir / "sleevit.ini", dir / "key", {dir / "lang"}, {dir, "temp"}, dir / "journal"},
        std::make_unique<NoDialogs>());
    window.show();
    QCoreApplication::processEvents();
    window.findChild<QLineEdit*>(QStringLiteral("edt_artist"))->setText(QStringLiteral("Band"));

    QElapsedTimer took;
    took.start();
    const double searchGap =
        LargestGapWhile([&] { window.findChild<QPushButton*>(QStringLiteral("btn_search"))->click(); },
                        [&] { return window.Core().SearchStatus() != sleevit::SearchState::Running; });
    const double searchSeconds = took.elapsed() / 1000.0;
    const std::size_t rows = window.Core().Results().size();

    took.restart();
    const double folderGap = LargestGapWhile(
        [&] { window.AddFilesFromCommandLine({(dir / "music").string()}); },
        [&] {
            const auto& files = window.Core().Files();
            return !window.Core().Walking() && files.size() == kFolderFiles && files.back().Cover.Read;
        });
    const double folderSeconds = took.elapsed() / 1000.0;

    std::printf("search (3 s per request, %zu rows in %.1f s): largest gap %.1f ms\n", rows, searchSeconds,
                searchGap);
    std::printf("folder of %d files added, covers read (%.1f s): largest gap %.1f ms\n",
                static_cast<int>(window.Core().Files().size()), folderSeconds, folderGap);

    sleevit::LibraryCore& library = window.Library().Core();
    window.findChild<QLineEdit*>(QStringLiteral("edt_libFolder"))
        ->setText(QString::fromStdString((dir / "library").string()));
    bool allGood = searchGap < 100 && folderGap < 100;
    for (const char* button : {"btn_libScan", "btn_findCovers", "btn_libApply"}) {
        took.restart();
        const double gap =
            LargestGapWhile([&] { window.findChild<QPushButton*>(QString::fromLatin1(button))->click(); },
                            [&] { return library.Work() == sleevit::LibraryWork::Idle; });
        std::size_t done = 0;
        for (const sleevit::AlbumRow& row : library.Rows()) done += row.Done;
        std::printf("library %s: %zu albums, %zu files, %zu filled (%.1f s): largest gap %.1f ms\n", button,
                    library.Rows().size(), library.FileCount(), done, took.elapsed() / 1000.0, gap);
        allGood = allGood && gap < 100;
    }
    window.close();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return allGood ? 0 : 1;
}
