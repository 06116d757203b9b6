// The window's rules without the window: the core driven as the handlers drive it, with a
// listener that records what the window would redraw.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <functional>
#include <sstream>

#include "embed/JpegCodec.h"
#include "search/CatalogueText.h"
#include "search/StandIn.h"
#include "search/StoreList.h"
#include "support/TestFiles.h"
#include "window/PictureTypes.h"
#include "window/WindowCore.h"

namespace sleevit::test {
namespace {

namespace fs = std::filesystem;

class RecordingListener : public WindowListener {
public:
    void FileRowsChanged(const RowsChange&) override { ++fileChanges; }
    void ResultRowsChanged(const RowsChange&) override { ++resultChanges; }
    void ImageRowsChanged(const RowsChange&) override { ++imageChanges; }
    void ControlsChanged() override {}
    void PictureChanged() override { ++pictureChanges; }
    void SearchWordsRead(const std::string& a, const std::string& b) override {
        artist = a;
        album = b;
    }
    void ShowMessage(const std::string& text, MessageKind kind) override { messages.push_back({text, kind}); }
    void LetEventsRun() override {
        if (betweenFiles) betweenFiles();
    }

    int fileChanges = 0;
    int resultChanges = 0;
    int imageChanges = 0;
    int pictureChanges = 0;
    std::string artist;
    std::string album;
    std::vector<std::pair<std::string, MessageKind>> messages;
    std::function<void()> betweenFiles;
};

Bytes TaggedMp3(const std::string& artist, const std::string& album) {
    auto textFrame = [](const std::string& id, const std::string& text) {
        const auto size = static_cast<uint8_t>(text.size() + 1);
        return Concat({Text(id), Bytes{0, 0, 0, size, 0, 0, 0}, Text(text)});
    };
    const Bytes frames = Concat({textFrame("TPE1", artist), textFrame("TALB", album)});
    const auto tagSize = static_cast<uint8_t>(frames.size() + 64);
    return Concat({Text("ID3"), Bytes{3, 0, 0, 0, 0, 0, tagSize}, frames, Zeros(64), NoiseBytes(3000)});
}

void MakeJpeg(const fs::path& path, int width, int height) {
    TBitmap32 bitmap(width, height);
    SaveJpegFile(bitmap, 80, path);
}

// A catalogue answering ten items per page, each with the same small cover; a page past
// `lastPage` has no items.
class Catalogue {
public:
    explicit Catalogue(int lastPage = 9)
        : server_([this, lastPage](httplib::Server& server) {
              server.Get("/onca/xml",
                         [this, lastPage](const httplib::Request& request, httplib::Response& response) {
                             log_.Add(request);
                             const std::string page = request.get_param_value("ItemPage");
                             std::string items;
                             for (int i = 1; i <= 10 && std::stoi(page) <= lastPage; ++i)
                                 items += Item("Title " + page + "." + std::to_string(i), "4000000000000",
                                               LargeImage(server_.BaseUrl() + "/cover.jpg"));
                             response.set_content(Answer(items), "text/xml");
                         });
              server.Get("/cover.jpg", [this](const httplib::Request&, httplib::Response& response) {
                  response.set_content(std::string(cover_.begin(), cover_.end()), "image/jpeg");
              });
          }) {
        const TempDir dir;
        MakeJpeg(dir / "c.jpg", 8, 6);
        cover_ = ReadFileBytes(dir / "c.jpg");
    }
    std::string BaseUrl() const { return server_.BaseUrl(); }
    // The ItemPage of every query so far.
    std::vector<std::string> Pages() const {
        std::vector<std::string> pages;
        for (const SeenRequest& seen : log_.All()) {
            const auto at = seen.target.find("ItemPage=");
            if (at != std::string::npos)
                pages.push_back(seen.target.substr(at + 9, seen.target.find('&', at) - at - 9));
        }
        return pages;
    }

private:
    Bytes cover_;
    RequestLog log_;
    StandInServer server_;
};

class WindowCoreTest : public ::testing::Test {
protected:
    WindowCore& Open(SettingsRecord settings = {}) {
        fs::create_directories(dir_ / "temp");
        core_ = std::make_unique<WindowCore>(std::move(settings),
                                             WindowPlaces{{dir_ / "lang"}, dir_ / "temp"}, listener_);
        return *core_;
    }
    std::string File(const std::string& name, const std::string& artist = "Band") {
        WriteFileBytes(dir_ / name, TaggedMp3(artist, "Album of " + artist));
        return (dir_ / name).string();
    }
    // Chooses a small JPEG file of the test folder as the picture.
    void PickPicture() {
        if (!fs::exists(dir_ / "cover.jpg")) MakeJpeg(dir_ / "cover.jpg", 40, 30);
        core_->ForgetHandledRows();
        core_->SelectPicture(dir_.Path().string(), "cover.jpg");
    }
    std::vector<std::string> Statuses() const {
        std::vector<std::string> statuses;
        for (const FileRow& row : core_->Files()) statuses.push_back(row.StatusText);
        return statuses;
    }
    static SettingsRecord SearchingAt(const std::string& baseUrl) {
        SettingsRecord settings;
        settings.AmazonIndex = 0;
        settings.Store[0] = baseUrl;
        return settings;
    }

    // A catalogue that goes after the core, so no connection of the core's is left open on it.
    Catalogue& StartCatalogue(int lastPage = 9) {
        catalogue_ = std::make_unique<Catalogue>(lastPage);
        return *catalogue_;
    }

    TempDir dir_;
    RecordingListener listener_;
    std::unique_ptr<Catalogue> catalogue_;
    std::unique_ptr<WindowCore> core_;
};

struct StartRuleCase {
    const char* Steps;
    bool StartEnabled;
    bool ListButtonsEnabled;
};

class StartRuleTest : public WindowCoreTest, public ::testing::WithParamInterface<StartRuleCase> {};

TEST_P(StartRuleTest, StartAndTheListButtonsFollowTheirMoments) {
    WindowCore& core = Open();
    const std::string file = File("a.mp3");
    std::istringstream steps(GetParam().Steps);
    for (std::string step; steps >> step;) {
        if (step == "add") core.AddFiles({file});
        if (step == "cancel") core.AddFiles({});
        if (step == "pick") PickPicture();
        if (step == "tick") core.SetRemoveAll(!core.RemoveAll());
        if (step == "remove") core.RemoveFile(0);
        if (step == "clear") core.ClearFiles();
    }
    EXPECT_EQ(core.StartEnabled(), GetParam().StartEnabled);
    EXPECT_EQ(core.ListButtonsEnabled(), GetParam().ListButtonsEnabled);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, StartRuleTest,
    ::testing::Values(StartRuleCase{"add", false, true}, StartRuleCase{"pick", false, false},
                      StartRuleCase{"add pick", true, true}, StartRuleCase{"pick add", true, true},
                      StartRuleCase{"pick cancel", false, false}, StartRuleCase{"add tick", true, true},
                      StartRuleCase{"tick", false, false},
                      // Files added after the tick leave Start as it was.
                      StartRuleCase{"tick add", false, true}, StartRuleCase{"add tick tick", false, true},
                      StartRuleCase{"pick add tick tick", true, true},
                      StartRuleCase{"pick add add remove", true, true},
                      StartRuleCase{"pick add remove", false, false},
                      StartRuleCase{"pick add add clear", false, false}));

TEST_F(WindowCoreTest, AddingFilesReadsTheSearchWordsOfTheFirstRow) {
    WindowCore& core = Open();
    core.AddFiles({File("first.mp3", "First"), File("second.mp3", "Second")});
    EXPECT_EQ(listener_.artist, "First");
    EXPECT_EQ(listener_.album, "Album of First");
    listener_.artist.clear();
    core.AddFiles({});
    EXPECT_EQ(listener_.artist, "First");
    core.RemoveFile(0);
    core.AddFiles({});
    EXPECT_EQ(listener_.artist, "Second");
    EXPECT_EQ(Statuses(), std::vector<std::string>{"Waiting..."});
}

TEST_F(WindowCoreTest, PictureTypesFollowTheirEntries) {
    WindowCore& core = Open();
    for (const auto& [entry, type] : {std::pair{0, 0}, {1, 3}, {2, 4}, {18, 20}}) {
        core.ChoosePictureType(entry);
        EXPECT_EQ(core.PictureType(), type) << entry;
        EXPECT_EQ(core.Settings().TypeIndex, entry);
    }
    SettingsRecord restored;
    restored.TypeIndex = 10;
    EXPECT_EQ(Open(restored).RestorePictureType(), 10);
    EXPECT_EQ(core_->PictureType(), 12);
    restored.TypeIndex = static_cast<int32_t>(kPictureTypeEntries.size());
    EXPECT_EQ(Open(restored).RestorePictureType(), -1);
    EXPECT_EQ(core_->PictureType(), 0);
}

TEST_F(WindowCoreTest, ARunKeepsTheListAndStartsNoSecondRun) {
    WindowCore& core = Open();
    core.AddFiles({File("a.mp3"), File("b.mp3"), File("c.mp3")});
    PickPicture();
    int turns = 0;
    listener_.betweenFiles = [&] {
        ++turns;
        EXPECT_TRUE(core.Running());
        EXPECT_FALSE(core.StartEnabled());
        EXPECT_FALSE(core.ListButtonsEnabled());
        EXPECT_FALSE(core.AddEnabled());
        // Nothing the user does meanwhile changes the list or starts another run.
        core.RemoveFile(0);
        core.ClearFiles();
        core.Start();
        EXPECT_EQ(core.Files().size(), 3u);
        EXPECT_EQ(core.Progress().Done, static_cast<std::size_t>(turns));
        EXPECT_TRUE(core.Progress().Visible);
    };
    core.Start();
    EXPECT_EQ(turns, 3);
    EXPECT_FALSE(core.Running());
    EXPECT_EQ(Statuses(), (std::vector<std::string>{"Finished", "Finished", "Finished"}));
    EXPECT_FALSE(core.Progress().Visible);
    ASSERT_EQ(listener_.messages.size(), 1u);
    EXPECT_EQ(listener_.messages[0].first, "Processing finished!");
    EXPECT_EQ(listener_.messages[0].second, MessageKind::Information);
    EXPECT_TRUE(core.StartEnabled());
    EXPECT_TRUE(core.ListButtonsEnabled());
}

TEST_F(WindowCoreTest, AStoppedRunEndsBetweenFilesWithoutItsMessage) {
    WindowCore& core = Open();
    core.AddFiles({File("a.mp3"), File("b.mp3"), File("c.mp3")});
    const Bytes untouched = ReadFileBytes(dir_ / "c.mp3");
    PickPicture();
    listener_.betweenFiles = [&] { core.StopRun(); };
    core.Start();
    EXPECT_EQ(Statuses(), (std::vector<std::string>{"Finished", "Waiting...", "Waiting..."}));
    EXPECT_TRUE(listener_.messages.empty());
    EXPECT_TRUE(core.Progress().Visible);
    EXPECT_EQ(ReadFileBytes(dir_ / "c.mp3"), untouched);
}

TEST_F(WindowCoreTest, AFailingFileEndsTheRunThere) {
    WindowCore& core = Open();
    core.AddFiles({File("a.mp3"), File("b.mp3"), File("c.mp3")});
    PickPicture();
    // Another program holds b.mp3 locked, so it can be neither read nor written.
    const int locker = ::open((dir_ / "b.mp3").c_str(), O_RDONLY);
    ASSERT_TRUE(locker >= 0 && ::flock(locker, LOCK_EX) == 0);
    core.Start();
    ::close(locker);
    EXPECT_EQ(Statuses(), (std::vector<std::string>{"Finished", "Waiting...", "Waiting..."}));
    ASSERT_EQ(listener_.messages.size(), 1u);
    EXPECT_NE(listener_.messages[0].first.find((dir_ / "b.mp3").string()), std::string::npos);
    EXPECT_EQ(listener_.messages[0].second, MessageKind::Warning);
    EXPECT_EQ(core.Progress().Done, 1u);
    EXPECT_TRUE(core.Progress().Visible);
}

TEST_F(WindowCoreTest, AnImageRowIsHandledOnceUntilTheTabsChangeOrAnotherFolderIsListed) {
    WindowCore& core = Open();
    fs::create_directories(dir_ / "pics");
    MakeJpeg(dir_ / "pics" / "one.jpg", 10, 10);
    core.ListFolder((dir_ / "pics").string());
    ASSERT_EQ(core.Images(), std::vector<std::string>{"one.jpg"});
    EXPECT_EQ(core.Settings().prevDirectory, (dir_ / "pics").string());
    const auto handled = [&] { return listener_.pictureChanges; };
    core.SelectImage(0);
    EXPECT_EQ(handled(), 1);
    core.SelectImage(0);
    EXPECT_EQ(handled(), 1);
    core.ForgetHandledRows();
    core.SelectImage(0);
    EXPECT_EQ(handled(), 2);
    core.ListFolder((dir_ / "pics").string());
    core.SelectImage(0);
    EXPECT_EQ(handled(), 3);
    // A folder without a path empties the list and is not remembered.
    core.ListFolder("");
    EXPECT_TRUE(core.Images().empty());
    EXPECT_EQ(core.Settings().prevDirectory, (dir_ / "pics").string());
}

TEST_F(WindowCoreTest, SameFolderModeMovesTheDialogsStartFolder) {
    SettingsRecord settings;
    settings.prevDirectory = (dir_ / "a").string();
    settings.sameFolder = true;
    fs::create_directories(dir_ / "a");
    fs::create_directories(dir_ / "b");
    WindowCore& core = Open(settings);
    EXPECT_EQ(core.StartLocalBrowser(), (dir_ / "a").string());
    EXPECT_EQ(core.AddDialogFolder(), (dir_ / "a").string());
    core.ListFolder((dir_ / "b").string());
    EXPECT_EQ(core.AddDialogFolder(), (dir_ / "b").string());
    core.SetSameFolder(false);
    core.ListFolder((dir_ / "a").string());
    EXPECT_EQ(core.AddDialogFolder(), (dir_ / "b").string());
}

TEST_F(WindowCoreTest, PagingMovesOnWhileRowsAreListedAndStartsOverOnAReset) {
    const Catalogue& catalogue = StartCatalogue(2);
    WindowCore& core = Open(SearchingAt(catalogue.BaseUrl()));
    EXPECT_FALSE(core.ShowsMore());
    core.Search("Band", "Album", 0);
    EXPECT_EQ(core.Results().size(), 10u);
    EXPECT_TRUE(core.ShowsMore());
    core.Search("Band", "Album", 0);
    EXPECT_EQ(core.Results().size(), 20u);
    EXPECT_EQ(core.Results()[10].Title, "Title 2.1");
    // A page without items adds nothing, and the next click asks for the page after it.
    core.Search("Band", "Album", 0);
    EXPECT_EQ(core.Results().size(), 20u);
    EXPECT_EQ(core.SearchStatus(), SearchState::Idle);
    core.ResetPaging();
    EXPECT_FALSE(core.ShowsMore());
    core.Search("Band", "Album", 0);
    EXPECT_EQ(core.Results().size(), 10u);
    EXPECT_EQ(catalogue.Pages(), (std::vector<std::string>{"1", "2", "3", "1"}));
    core.ChooseStore(kMusicBrainzEntry);
    EXPECT_FALSE(core.ShowsMore());
    EXPECT_EQ(core.Settings().AmazonIndex, kMusicBrainzEntry);
}

TEST_F(WindowCoreTest, AFailedSearchKeepsItsCauseUntilDismissed) {
    const RefusingPort refusing;
    WindowCore& core = Open(SearchingAt(refusing.BaseUrl()));
    core.Search("Band", "Album", 0);
    EXPECT_EQ(core.SearchStatus(), SearchState::Failed);
    EXPECT_FALSE(core.SearchError().empty());
    EXPECT_FALSE(core.ShowsMore());
    core.DismissSearchError();
    EXPECT_EQ(core.SearchStatus(), SearchState::Idle);
    // No store list selection names no source.
    core.Search("Band", "Album", -1);
    EXPECT_EQ(core.SearchStatus(), SearchState::Failed);
}

TEST_F(WindowCoreTest, AResultRowIsHandledOnceUntilTheTabsChangeOrANewSearchEmptiesTheList) {
    const Catalogue& catalogue = StartCatalogue();
    WindowCore& core = Open(SearchingAt(catalogue.BaseUrl()));
    core.Search("Band", "Album", 0);
    core.SelectResult(0);
    EXPECT_EQ(listener_.pictureChanges, 1);
    EXPECT_EQ(core.Preview().Size, (PictureSize{8, 6}));
    core.SelectResult(0);
    EXPECT_EQ(listener_.pictureChanges, 1);
    core.SelectResult(1);
    EXPECT_EQ(listener_.pictureChanges, 2);
    core.ForgetHandledRows();
    core.SelectResult(1);
    EXPECT_EQ(listener_.pictureChanges, 3);
    core.ResetPaging();
    core.Search("Band", "Album", 0);
    core.SelectResult(1);
    EXPECT_EQ(listener_.pictureChanges, 4);
}

TEST_F(WindowCoreTest, TheResizePanelKeepsAWidthThatConvertedAndSavesOnlyValidMaxima) {
    WindowCore& core = Open();
    EXPECT_TRUE(core.ResizeTicked(true));
    EXPECT_FALSE(core.SaveResize("$12C", "tall", 55));
    EXPECT_EQ(core.Settings().ResizeWidth, 300);
    EXPECT_FALSE(core.Settings().EnableScale);
    ASSERT_EQ(listener_.messages.size(), 1u);
    EXPECT_EQ(listener_.messages[0].first, "Please type in a valid width and height!");
    EXPECT_TRUE(core.SaveResize("300", " 200", 55));
    EXPECT_EQ(core.Settings().ResizeHeight, 200);
    EXPECT_EQ(core.Settings().JpegQuality, 55);
    EXPECT_TRUE(core.Settings().EnableScale);
    // Ticked with scaling on, as restored at start: no panel.
    EXPECT_FALSE(core.ResizeTicked(true));
    EXPECT_FALSE(core.ResizeTicked(false));
    EXPECT_FALSE(core.Settings().EnableScale);
}

}  // namespace
}  // namespace sleevit::test
