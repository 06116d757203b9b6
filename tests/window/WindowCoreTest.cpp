// The window's rules without the window: the core driven as the handlers drive it, with a
// listener that records what the window would redraw.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <sstream>

#include "imaging/JpegCodec.h"
#include "imaging/PlayerSafePicture.h"
#include "jobs/Mp3Files.h"
#include "jobs/ProcessingJob.h"
#include "search/CatalogueText.h"
#include "search/StandIn.h"
#include "search/StoreList.h"
#include "support/HoldingProbe.h"
#include "support/TestFiles.h"
#include "window/FileCovers.h"
#include "window/PictureTypes.h"
#include "window/WindowCore.h"

namespace sleevit::test {
namespace {

namespace fs = std::filesystem;

// The window's thread as the tests run it: tasks the core's threads post wait here until the
// test runs them.
class TestPoster : public TaskPoster {
public:
    void Post(std::function<void()> task) override {
        {
            const std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        // Notified after the lock is released, so the woken test thread can take the mutex at
        // once.
        posted_.notify_all();
    }
    // Runs posted tasks, each followed by `afterEach`, until `done` holds. A safety limit ends a
    // test whose work never comes back instead of letting it hang.
    void RunUntil(const std::function<bool()>& done, const std::function<void()>& afterEach = {}) {
        // The condition is checked before waiting: if it already holds, no task runs, and tasks
        // still queued stay there for the next call. Tasks run one at a time on the calling
        // thread, in the order they were posted.
        while (!done()) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                if (!posted_.wait_for(lock, std::chrono::seconds(60), [this] { return !tasks_.empty(); })) {
                    ADD_FAILURE() << "the core's work never came back";
                    return;
                }
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            // Run with the mutex released, because a task may post another one and Post takes the
            // same mutex.
            task();
            if (afterEach) afterEach();
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> tasks_;
};

// Counts the redraw calls, keeps the latest search words and folder, and collects the messages in
// order. The fields have no lock, so the core has to call the listener on the test's own thread,
// which is where RunUntil runs the posted tasks. ControlsChanged records nothing, since the tests
// ask the core for the state of its controls directly.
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
    void ShowFolder(const std::string& folder) override { shownFolder = folder; }

    int fileChanges = 0;
    int resultChanges = 0;
    int imageChanges = 0;
    int pictureChanges = 0;
    std::string artist;
    std::string album;
    std::vector<std::pair<std::string, MessageKind>> messages;
    std::string shownFolder;
};

// Builds an MP3 with an ID3v2.3 tag of two text frames, 64 bytes of padding and noise for audio.
// Each frame is a four-letter id, four size bytes, two flag bytes, an encoding byte of 0 for
// Latin-1, and the text. The size counts the encoding byte, so "Band" gives 5.
Bytes TaggedMp3(const std::string& artist, const std::string& album) {
    auto textFrame = [](const std::string& id, const std::string& text) {
        const auto size = static_cast<uint8_t>(text.size() + 1);
        return Concat({Text(id), Bytes{0, 0, 0, size, 0, 0, 0}, Text(text)});
    };
    const Bytes frames = Concat({textFrame("TPE1", artist), textFrame("TALB", album)});
    // The tag size goes into the last of four bytes that carry seven bits each, so it must stay
    // below 128. "Band" with "Album of Band" gives 22 + 17 bytes of frames, plus 64 of padding,
    // 103. Artist and album together may therefore have at most 41 characters.
    const auto tagSize = static_cast<uint8_t>(frames.size() + 64);
    return Concat({Text("ID3"), Bytes{3, 0, 0, 0, 0, 0, tagSize}, frames, Zeros(64), NoiseBytes(3000)});
}

void MakeJpeg(const fs::path& path, int width, int height) {
    TBitmap32 bitmap(width, height);
    SaveJpegFile(bitmap, 80, path);
}

// A catalogue answering ten items per page, each with the same small cover; a page past
// `lastPage` has no items. The test may hold the answer to the search, or the cover of one item,
// until it opens the gate.
class Catalogue {
public:
    // The handlers capture this and run on the server's threads. The cover is filled in by the
    // constructor's body, so requests may come only once construction is over; clients learn the
    // address from BaseUrl after that.
    explicit Catalogue(int lastPage = 9)
        : server_([this, lastPage](httplib::Server& server) {
              server.Get("/onca/xml", [this, lastPage](const httplib::Request& request,
                                                       httplib::Response& response) {
                  log_.Add(request);
                  if (holdAnswer) answerGate.WaitAtMost(kHoldLimit);
                  const std::string page = request.get_param_value("ItemPage");
                  std::string items;
                  // The page check sits in the loop condition, so a page past lastPage gives a
                  // valid answer with no items instead of an error. Titles carry page and
                  // position, as in "Title 2.1", which lets a test tell where a row came from.
                  for (int i = 1; i <= 10 && std::stoi(page) <= lastPage; ++i)
                      items += Item("Title " + page + "." + std::to_string(i), "4000000000000",
                                    LargeImage(server_.BaseUrl() + "/cover/" + std::to_string(i) + ".jpg"));
                  response.set_content(Answer(items), "text/xml");
              });
              server.Get(R"(/cover/(\d+)\.jpg)",
                         [this](const httplib::Request& request, httplib::Response& response) {
                             if (std::stoi(request.matches[1]) == heldCover) coverGate.WaitAtMost(kHoldLimit);
                             if (coversTogether > 0) WaitForTheOtherCovers();
                             response.set_content(std::string(cover_.begin(), cover_.end()), "image/jpeg");
                         });
          }) {
        const TempDir dir;
        MakeJpeg(dir / "c.jpg", 8, 6);
        cover_ = ReadFileBytes(dir / "c.jpg");
    }
    // Opens both gates before the members go, so a handler still waiting at one can return and the
    // server can shut down without sitting out the hold limit.
    ~Catalogue() {
        answerGate.Open();
        coverGate.Open();
    }
    std::string BaseUrl() const { return server_.BaseUrl(); }
    // The ItemPage of every query so far.
    std::vector<std::string> Pages() const {
        std::vector<std::string> pages;
        for (const SeenRequest& seen : log_.All()) {
            const auto at = seen.target.find("ItemPage=");
            // Nine is the length of "ItemPage=". With the name at 10 and the next '&' at 20, the
            // value starts at 19 and is 20 - 10 - 9 = 1 character long. When the parameter comes
            // last, find gives npos and the huge count makes substr run to the end.
            if (at != std::string::npos)
                pages.push_back(seen.target.substr(at + 9, seen.target.find('&', at) - at - 9));
        }
        return pages;
    }

    // A safety limit, so that a failing test cannot hold the server for ever.
    static constexpr std::chrono::seconds kHoldLimit{60};
    // Atomic, like the other switches here, because the test's thread sets it while the server's
    // threads read it.
    std::atomic<bool> holdAnswer = false;
    Gate answerGate;
    // The item whose cover waits for coverGate; 0 holds none.
    std::atomic<int> heldCover = 0;
    Gate coverGate;
    // Each cover request waits until this many are asked for at once.
    std::atomic<int> coversTogether = 0;
    int MostCoversAtOnce() {
        const std::lock_guard lock(mutex_);
        return mostAtOnce_;
    }

private:
    // Holds a cover request until enough have been in progress together. The wait looks at the
    // peak, which never falls, and not at the current count: with six wanted, the first request to
    // leave lowers the count to five, and the others would then wait on until the limit. For the
    // same reason the remaining four covers of a page of ten pass straight through.
    void WaitForTheOtherCovers() {
        std::unique_lock lock(mutex_);
        mostAtOnce_ = std::max(mostAtOnce_, ++atOnce_);
        allAsked_.notify_all();
        allAsked_.wait_for(lock, kHoldLimit, [this] { return mostAtOnce_ >= coversTogether; });
        --atOnce_;
    }

    std::mutex mutex_;
    std::condition_variable allAsked_;
    int atOnce_ = 0;
    int mostAtOnce_ = 0;
    Bytes cover_;
    RequestLog log_;
    // Declared last, so it is destroyed first, while the log, the cover and the mutex its handlers
    // use still exist.
    StandInServer server_;
};

class WindowCoreTest : public ::testing::Test {
protected:
    // Replaces the current core, so a reference from an earlier call is dead after the next one; a
    // test that opens twice goes on through core_. The folder, listener and poster stay the same,
    // and with them whatever the listener has recorded.
    WindowCore& Open(SettingsRecord settings = {}) {
        fs::create_directories(dir_ / "temp");
        core_ = std::make_unique<WindowCore>(std::move(settings),
                                             WindowPlaces{{dir_ / "lang"}, dir_ / "temp", dir_ / "journal"},
                                             listener_, ui_);
        return *core_;
    }
    // Returns when the search has left Running, which may mean Idle or Failed, so a test that
    // cares has to check the state.
    void Search(const std::string& artist = "Band", int store = 0) {
        core_->Search(artist, "Album", store);
        ui_.RunUntil([this] { return core_->SearchStatus() != SearchState::Running; });
    }
    // The run does its work elsewhere and reports through posted tasks; afterEach is called after
    // each of them, also after the one that ends the run.
    void Run(const std::function<void()>& afterEach = {}) {
        core_->Start();
        ui_.RunUntil([this] { return !core_->Running(); }, afterEach);
    }
    void Drop(const std::vector<fs::path>& dropped) {
        core_->AddDropped(dropped);
        ui_.RunUntil([this] { return !core_->Walking(); });
    }
    // Writes a tagged file and returns its path. The album is derived from the artist, so "First"
    // gives "Album of First" and a test can tell whose words were read.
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
    // Selects entry 0 of the store list and overrides its address, so the search goes to the given
    // server.
    static SettingsRecord SearchingAt(const std::string& baseUrl) {
        SettingsRecord settings;
        settings.AmazonIndex = 0;
        settings.Addresses["Store0"] = baseUrl;
        return settings;
    }

    // A catalogue that goes after the core, so no connection of the core's is left open on it.
    Catalogue& StartCatalogue(int lastPage = 9) {
        catalogue_ = std::make_unique<Catalogue>(lastPage);
        return *catalogue_;
    }

    // The order of these members matters: they are destroyed from the last to the first. The core
    // goes before the poster, the listener and the catalogue it works with, and the folder goes
    // after them all, once nothing uses its files.
    TempDir dir_;
    RecordingListener listener_;
    TestPoster ui_;
    std::unique_ptr<Catalogue> catalogue_;
    std::unique_ptr<WindowCore> core_;
};

// Steps is a list of words separated by blanks, run from left to right on a fresh core; the two
// flags are what the controls must say after the last one.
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
        // Adding an empty list stands for a file dialog that was cancelled.
        if (step == "cancel") core.AddFiles({});
        if (step == "pick") PickPicture();
        // Toggles, so "tick tick" switches removal on and off again.
        if (step == "tick") core.SetRemoveAll(!core.RemoveAll());
        if (step == "remove") core.RemoveFile(0);
        if (step == "clear") core.ClearFiles();
    }
    EXPECT_EQ(core.StartEnabled(), GetParam().StartEnabled);
    EXPECT_EQ(core.ListButtonsEnabled(), GetParam().ListButtonsEnabled);
}

// The cases differ in the order of the same steps. "add tick tick" ends with Start off because no
// picture is chosen, while "pick add tick tick" keeps it on. The file is the same each time, yet
// "add add" makes two rows: after "pick add add remove" one is left and Start stays on, while
// "pick add remove" empties the list and turns it off.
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
    // Cleared so that the next check can pass only if the words are read again. Adding nothing
    // still reads the first row, which is what makes "Second" appear once the first row is
    // removed.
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
    // The entry is a position in the list and the type is the number stored in the tag. They part
    // after entry 0: entry 1 is type 3, the front cover, and entry 18 is type 20.
    for (const auto& [entry, type] : {std::pair{0, 0}, {1, 3}, {2, 4}, {18, 20}}) {
        core.ChoosePictureType(entry);
        EXPECT_EQ(core.PictureType(), type) << entry;
        EXPECT_EQ(core.Settings().TypeIndex, entry);
    }
    SettingsRecord restored;
    restored.TypeIndex = 10;
    EXPECT_EQ(Open(restored).RestorePictureType(), 10);
    EXPECT_EQ(core_->PictureType(), 12);
    // One past the last entry, as a damaged or foreign setting might hold. Restoring it selects
    // nothing, reported as -1, and the type falls back to 0.
    restored.TypeIndex = static_cast<int32_t>(kPictureTypeEntries.size());
    EXPECT_EQ(Open(restored).RestorePictureType(), -1);
    EXPECT_EQ(core_->PictureType(), 0);
}

TEST_F(WindowCoreTest, ARunKeepsTheListAndStartsNoSecondRun) {
    WindowCore& core = Open();
    core.AddFiles({File("a.mp3"), File("b.mp3"), File("c.mp3")});
    PickPicture();
    std::size_t turns = 0;
    // Runs on the test's thread between the run's reports, the moments when a user's click could
    // arrive. The last report ends the run, and the rules below no longer apply then, hence the
    // early return.
    Run([&] {
        if (!core.Running()) return;
        ++turns;
        // Start has become Stop; the list cannot change and no second run starts.
        EXPECT_TRUE(core.StartEnabled());
        EXPECT_FALSE(core.ListButtonsEnabled());
        EXPECT_FALSE(core.AddEnabled());
        core.RemoveFile(0);
        core.ClearFiles();
        core.AddDropped({dir_ / "a.mp3"});
        core.Start();
        EXPECT_EQ(core.Files().size(), 3u);
        EXPECT_TRUE(core.Progress().Visible);
        EXPECT_EQ(core.Progress().Total, 3u);
    });
    // Three files give at least three reports during the run. Without this check the test would
    // also pass if the block above had never got past its early return.
    EXPECT_GE(turns, 3u);
    EXPECT_FALSE(core.Running());
    EXPECT_EQ(Statuses(), (std::vector<std::string>{"Finished", "Finished", "Finished"}));
    // A run that gets to its end hides the progress display; a stopped or failed one leaves it
    // showing how far it came.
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
    // The run is held right before it reports the first file, and the user stops it then.
    HoldingProbe probe(0);
    // Set before Start, so the run meets the probe at its first file. The probe is a local object,
    // so the run must be over before the test returns, which the RunUntil below sees to.
    core.SetJobProbe(&probe);
    core.Start();
    probe.WaitUntilReached();
    // The stop has to come before the release. The other way round, the run could already be
    // working on b.mp3 when the stop arrives, and the statuses would depend on timing.
    core.StopRun();
    probe.Release();
    ui_.RunUntil([&] { return !core.Running(); });
    // The first file was already written when the stop came, so it still counts as finished; the
    // other two keep their waiting status.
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
    // A flock lock belongs to the open file and not to the process, so this descriptor shuts out
    // the core's own opening of b.mp3 although both live in one process.
    ASSERT_TRUE(locker >= 0 && ::flock(locker, LOCK_EX) == 0);
    Run();
    ::close(locker);
    EXPECT_EQ(Statuses(), (std::vector<std::string>{"Finished", "Failed", "Waiting..."}));
    EXPECT_NE(core.Files()[1].Error.find((dir_ / "b.mp3").string()), std::string::npos);
    ASSERT_EQ(listener_.messages.size(), 1u);
    EXPECT_NE(listener_.messages[0].first.find((dir_ / "b.mp3").string()), std::string::npos);
    EXPECT_EQ(listener_.messages[0].second, MessageKind::Warning);
    // Counts just a.mp3: the file that failed is not done, and c.mp3 was never begun.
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
    // The picture-change count stands for the number of times a row was handled: a repeated click
    // on the same row must leave it unchanged.
    const auto handled = [&] { return listener_.pictureChanges; };
    core.SelectImage(0);
    EXPECT_EQ(handled(), 1);
    core.SelectImage(0);
    EXPECT_EQ(handled(), 1);
    core.ForgetHandledRows();
    core.SelectImage(0);
    EXPECT_EQ(handled(), 2);
    // Listing the same folder again is enough to forget the handled row, so row 0 counts a third
    // time although its path has not changed.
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
    // In same-folder mode the folder being browsed is also where the add dialog starts, so listing
    // b moves it from a to b.
    core.ListFolder((dir_ / "b").string());
    EXPECT_EQ(core.AddDialogFolder(), (dir_ / "b").string());
    // Files added in same-folder mode take the folder tree to their folder.
    WriteFileBytes(dir_ / "a" / "x.mp3", TaggedMp3("Band", "Album"));
    core.AddFiles({(dir_ / "a" / "x.mp3").string()});
    EXPECT_EQ(listener_.shownFolder, (dir_ / "a").string());
    // With the mode off the two folders part: listing a no longer moves the dialog, which stays at
    // b, and adding files no longer moves the folder tree.
    core.SetSameFolder(false);
    core.ListFolder((dir_ / "a").string());
    EXPECT_EQ(core.AddDialogFolder(), (dir_ / "b").string());
    // Emptied first, since the earlier call left the same folder here and an unwanted second call
    // could not be told from it.
    listener_.shownFolder.clear();
    core.AddFiles({(dir_ / "a" / "x.mp3").string()});
    EXPECT_EQ(listener_.shownFolder, "");
}

TEST_F(WindowCoreTest, PagingMovesOnWhileRowsAreListedAndStartsOverOnAReset) {
    // Two pages hold items, so the third query is the first to come back empty.
    const Catalogue& catalogue = StartCatalogue(2);
    WindowCore& core = Open(SearchingAt(catalogue.BaseUrl()));
    EXPECT_FALSE(core.ShowsMore());
    Search();
    EXPECT_EQ(core.Results().size(), 10u);
    EXPECT_TRUE(core.ShowsMore());
    Search();
    EXPECT_EQ(core.Results().size(), 20u);
    // Rows of the second page are appended after the ten of the first, so index 10 is the first
    // item of page 2.
    EXPECT_EQ(core.Results()[10].Title, "Title 2.1");
    // A page without items adds nothing, and the next click asks for the page after it.
    Search();
    EXPECT_EQ(core.Results().size(), 20u);
    EXPECT_EQ(core.SearchStatus(), SearchState::Idle);
    core.ResetPaging();
    EXPECT_FALSE(core.ShowsMore());
    Search();
    EXPECT_EQ(core.Results().size(), 10u);
    // The empty third page still moved the counter on, and the reset took it back to 1 instead of
    // asking for page 4.
    EXPECT_EQ(catalogue.Pages(), (std::vector<std::string>{"1", "2", "3", "1"}));
    core.ChooseStore(kMusicBrainzEntry);
    EXPECT_FALSE(core.ShowsMore());
    EXPECT_EQ(core.Settings().AmazonIndex, kMusicBrainzEntry);
}

TEST_F(WindowCoreTest, AFailedSearchKeepsItsCauseUntilDismissed) {
    // Gives an address where connections are refused, so the search fails with a connection error
    // and needs no outside network.
    const RefusingPort refusing;
    WindowCore& core = Open(SearchingAt(refusing.BaseUrl()));
    Search();
    EXPECT_EQ(core.SearchStatus(), SearchState::Failed);
    EXPECT_FALSE(core.SearchError().empty());
    EXPECT_FALSE(core.ShowsMore());
    core.DismissSearchError();
    EXPECT_EQ(core.SearchStatus(), SearchState::Idle);
    // No store list selection names no source.
    Search("Band", -1);
    EXPECT_EQ(core.SearchStatus(), SearchState::Failed);
}

TEST_F(WindowCoreTest, AResultRowIsHandledOnceUntilTheTabsChangeOrANewSearchEmptiesTheList) {
    const Catalogue& catalogue = StartCatalogue();
    WindowCore& core = Open(SearchingAt(catalogue.BaseUrl()));
    Search();
    core.SelectResult(0);
    EXPECT_EQ(listener_.pictureChanges, 1);
    EXPECT_EQ(core.Preview().Size, (PictureSize{8, 6}));
    core.SelectResult(0);
    EXPECT_EQ(listener_.pictureChanges, 1);
    // Just the last handled row is remembered. The count goes 1 for row 0, stays 1 on the repeat,
    // becomes 2 for row 1, 3 after the tabs change and 4 after the new search, although the last
    // three are clicks on the same row.
    core.SelectResult(1);
    EXPECT_EQ(listener_.pictureChanges, 2);
    core.ForgetHandledRows();
    core.SelectResult(1);
    EXPECT_EQ(listener_.pictureChanges, 3);
    core.ResetPaging();
    Search();
    core.SelectResult(1);
    EXPECT_EQ(listener_.pictureChanges, 4);
}

TEST_F(WindowCoreTest, TheResizePanelKeepsAWidthThatConvertedAndSavesOnlyValidMaxima) {
    WindowCore& core = Open();
    EXPECT_TRUE(core.ResizeTicked(true));
    // The width is hexadecimal: $12C is 1 * 256 + 2 * 16 + 12 = 300. It is stored before the
    // height is tried, so it stays although "tall" makes the save fail; scaling is not switched
    // on.
    EXPECT_FALSE(core.SaveResize("$12C", "tall", 55));
    EXPECT_EQ(core.Settings().ResizeWidth, 300);
    EXPECT_FALSE(core.Settings().EnableScale);
    ASSERT_EQ(listener_.messages.size(), 1u);
    EXPECT_EQ(listener_.messages[0].first, "Please type in a valid width and height!");
    // A leading blank is accepted in a number.
    EXPECT_TRUE(core.SaveResize("300", " 200", 55));
    EXPECT_EQ(core.Settings().ResizeHeight, 200);
    EXPECT_EQ(core.Settings().JpegQuality, 55);
    EXPECT_TRUE(core.Settings().EnableScale);
    // Ticked with scaling on, as restored at start: no panel.
    EXPECT_FALSE(core.ResizeTicked(true));
    EXPECT_FALSE(core.ResizeTicked(false));
    EXPECT_FALSE(core.Settings().EnableScale);
}

TEST_F(WindowCoreTest, ASearchRunsBesideTheWindowAndCancelStopsItAtOnce) {
    Catalogue& catalogue = StartCatalogue();
    WindowCore& core = Open(SearchingAt(catalogue.BaseUrl()));
    // Set before the search starts, so the query is certain to wait at the gate and the search is
    // still running at the checks below.
    catalogue.holdAnswer = true;
    core.Search("Band", "Album", 0);
    // The window's thread is free while the source has not answered.
    EXPECT_EQ(core.SearchStatus(), SearchState::Running);
    core.Search("Band", "Album", 0);
    core.CancelSearch();
    // Idle right after the call, while the server still holds the query: cancelling does not wait
    // for the network.
    EXPECT_EQ(core.SearchStatus(), SearchState::Idle);
    EXPECT_TRUE(core.Results().empty());
    // Lets the held query end. The next search begins after the stopped one is gone, so a closed
    // gate would hold it up as well.
    catalogue.answerGate.Open();
    // The next search waits for the stopped one and then runs as usual.
    Search();
    EXPECT_EQ(core.Results().size(), 10u);
    EXPECT_EQ(core.SearchStatus(), SearchState::Idle);
}

TEST_F(WindowCoreTest, ResultRowsAppearInOrderAsTheirCoversArrive) {
    Catalogue& catalogue = StartCatalogue();
    WindowCore& core = Open(SearchingAt(catalogue.BaseUrl()));
    catalogue.heldCover = 3;
    core.Search("Band", "Album", 0);
    // Covers 4 to 10 are not held and may arrive before cover 3, yet rows are added strictly in
    // page order, so the list stops at two until the gate opens.
    ui_.RunUntil([&] { return core.Results().size() == 2; });
    EXPECT_EQ(core.SearchStatus(), SearchState::Running);
    EXPECT_EQ(core.Results()[1].Title, "Title 1.2");
    EXPECT_EQ(core.Results()[1].Cover.Size, (PictureSize{8, 6}));
    catalogue.coverGate.Open();
    ui_.RunUntil([&] { return core.SearchStatus() != SearchState::Running; });
    ASSERT_EQ(core.Results().size(), 10u);
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_EQ(core.Results()[i].Title, "Title 1." + std::to_string(i + 1));
}

TEST_F(WindowCoreTest, TheCoversOfAPageAreFetchedSideBySide) {
    Catalogue& catalogue = StartCatalogue();
    WindowCore& core = Open(SearchingAt(catalogue.BaseUrl()));
    // More at once than that the stand-in's eight threads would not serve.
    catalogue.coversTogether = 6;
    Search();
    // Six requests had to be open together to reach this. Fetched one after another, the peak
    // would stay at 1 and each request would wait for the hold limit.
    EXPECT_EQ(catalogue.MostCoversAtOnce(), 6);
    EXPECT_EQ(core.Results().size(), 10u);
}

TEST_F(WindowCoreTest, DroppedFoldersAreWalkedInPathOrderAndASecondDropWaitsItsTurn) {
    WindowCore& core = Open();
    fs::create_directories(dir_ / "album" / "cd1");
    fs::create_directories(dir_ / "album" / "cd1.5");
    // The names are given out of order, with one upper-case extension and one file that is no MP3.
    // Each file's artist is its own relative path, so the search words show which row was read.
    for (const char* name : {"album/b.mp3", "album/cd1/02.mp3", "album/cd1/01.MP3", "album/cd1.5/x.mp3",
                             "album/a.mp3", "album/cover.jpg", "single.mp3"})
        WriteFileBytes(dir_ / name, TaggedMp3(name, "Album"));
    core.AddDropped({dir_ / "album"});
    // Dropped while the first walk is still under way. Its file must come after the whole album,
    // even though a single file is found faster than a folder.
    core.AddDropped({dir_ / "single.mp3"});
    ui_.RunUntil([&] { return !core.Walking(); });
    std::vector<std::string> names;
    for (const FileRow& row : core.Files())
        names.push_back(fs::path(row.Path).lexically_relative(dir_.Path()));
    // Whole paths are compared as text, and '.' sorts before '/', so cd1.5 comes ahead of cd1. The
    // extension's case does not matter, and cover.jpg is left out.
    EXPECT_EQ(names, (std::vector<std::string>{"album/a.mp3", "album/b.mp3", "album/cd1.5/x.mp3",
                                               "album/cd1/01.MP3", "album/cd1/02.mp3", "single.mp3"}));
    // The walk in the background must give the same files in the same order as collecting them in
    // one call.
    EXPECT_EQ(names, [&] {
        std::vector<std::string> collected;
        for (const std::string& path : CollectMp3Files({dir_ / "album", dir_ / "single.mp3"}))
            collected.push_back(fs::path(path).lexically_relative(dir_.Path()));
        return collected;
    }());
    EXPECT_EQ(listener_.artist, "album/a.mp3");
    EXPECT_TRUE(core.ListButtonsEnabled());
}

TEST_F(WindowCoreTest, EmptyingTheListEndsTheWalksUnderWayAndWaiting) {
    WindowCore& core = Open();
    fs::create_directories(dir_ / "album");
    for (int i = 0; i < 20; ++i)
        WriteFileBytes(dir_ / "album" / ("t" + std::to_string(i) + ".mp3"), TaggedMp3("a", "b"));
    core.AddDropped({dir_ / "album"});
    core.AddDropped({dir_ / "album"});
    // Ends both drops: the one being walked and the one waiting behind it. Rows they had already
    // posted must not turn up afterwards.
    core.ClearFiles();
    ui_.RunUntil([&] { return !core.Walking(); });
    EXPECT_TRUE(core.Files().empty());
    Drop({dir_ / "album"});
    // Exactly 20 shows both that a drop after the clearing works and that nothing from the two
    // ended walks has slipped in.
    EXPECT_EQ(core.Files().size(), 20u);
}

TEST_F(WindowCoreTest, TheCoverColumnShowsTheFrontCoverAFileHoldsAndTheOneARunPutsIn) {
    WindowCore& core = Open();
    core.AddFiles({File("a.mp3")});
    // Covers are read beside the window, so a new row starts with an unread cell. Read tells that
    // the file was looked at, Present that a front cover was found.
    ui_.RunUntil([&] { return core.Files()[0].Cover.Read; });
    EXPECT_FALSE(core.Files()[0].Cover.Present);
    MakeJpeg(dir_ / "cover.jpg", 120, 90);
    core.SelectPicture(dir_.Path().string(), "cover.jpg");
    // Entry 1 is type 3, the front cover, which is the type this column shows.
    core.ChoosePictureType(1);
    Run();
    // The end of the run does not mean the cell is up to date; the file is read again afterwards,
    // so this waits once more.
    ui_.RunUntil([&] { return core.Files()[0].Cover.Present; });
    const CoverCell& cell = core.Files()[0].Cover;
    EXPECT_EQ(cell.Picture.Size, (PictureSize{120, 90}));
    // Size keeps the dimensions of the stored picture, while Pixels holds a reduced copy for the
    // column.
    EXPECT_LE(cell.Picture.Pixels.Width(), kThumbnailPixels);

    // The cover it holds can be shown and saved; a file there is replaced only when asked to.
    core.ShowFileCover(0);
    EXPECT_EQ(core.Preview().Size, (PictureSize{120, 90}));
    WriteFileBytes(dir_ / "saved.jpg", Text("mine"));
    EXPECT_FALSE(core.SaveFileCover(0, dir_ / "saved.jpg", false));
    EXPECT_EQ(ReadFileBytes(dir_ / "saved.jpg"), Text("mine"));
    EXPECT_TRUE(core.SaveFileCover(0, dir_ / "saved.jpg", true));
    // The saved file equals the chosen one byte for byte: the picture went into the tag and came
    // out again without being encoded anew.
    EXPECT_EQ(ReadFileBytes(dir_ / "saved.jpg"), ReadFileBytes(dir_ / "cover.jpg"));
}

TEST_F(WindowCoreTest, TheCoverColumnNeverLocksARunOutOfAFile) {
    WindowCore& core = Open();
    core.AddFiles({File("a.mp3")});
    MakeJpeg(dir_ / "cover.jpg", 120, 90);
    core.SelectPicture(dir_.Path().string(), "cover.jpg");
    core.ChoosePictureType(1);
    Run();
    // A save holds the file as the run's does; the column's read of it takes no lock that could
    // make such a save fail as "locked by another program", and still shows the cover.
    const int saving = ::open((dir_ / "a.mp3").c_str(), O_RDONLY);
    ASSERT_GE(saving, 0);
    // LOCK_NB makes the call fail at once instead of waiting, so a lock left over from the run
    // shows up as a failure and not as a hang.
    ASSERT_EQ(::flock(saving, LOCK_EX | LOCK_NB), 0);
    EXPECT_TRUE(ReadCoverCell((dir_ / "a.mp3").string()).Present);
    ::close(saving);
}

TEST_F(WindowCoreTest, PicturesFromAnywhereBecomeTheChosenPicture) {
    WindowCore& core = Open();
    TBitmap32 pasted(30, 20);
    core.ChoosePastedPicture(pasted);
    // A pasted picture has no file of its own, so the core writes one to its temp folder and
    // chooses that.
    EXPECT_EQ(fs::path(core.ChosenPicture()).parent_path(), dir_ / "temp");
    EXPECT_EQ(core.Preview().Size, (PictureSize{30, 20}));
    MakeJpeg(dir_ / "dropped.JPG", 12, 10);
    core.ChoosePictureFile(dir_ / "dropped.JPG");
    EXPECT_EQ(core.ChosenPicture(), (dir_ / "dropped.JPG").string());
    WriteFileBytes(dir_ / "notes.txt", Text("no picture"));
    // A file that is no picture changes nothing: the earlier choice stays, and one warning is
    // shown. The two pictures before it gave no message.
    core.ChoosePictureFile(dir_ / "notes.txt");
    EXPECT_EQ(core.ChosenPicture(), (dir_ / "dropped.JPG").string());
    ASSERT_EQ(listener_.messages.size(), 1u);
    EXPECT_EQ(listener_.messages[0].second, MessageKind::Warning);
}

TEST_F(WindowCoreTest, PlayerSafeCoversAndOnlyFilesWithoutACover) {
    SettingsRecord settings;
    // The longer edge is limited to 100 and the shape is kept: 300 by 150 shrinks by a factor of
    // three to 100 by 50.
    settings.MaxEdge = 100;
    WindowCore& core = Open(settings);
    // b.mp3 gets a front cover first.
    core.AddFiles({File("b.mp3")});
    MakeJpeg(dir_ / "cover.jpg", 300, 150);
    core.SelectPicture(dir_.Path().string(), "cover.jpg");
    core.ChoosePictureType(1);
    Run();
    // Taken after the first run, to show later that the second one leaves the file untouched.
    const Bytes covered = ReadFileBytes(dir_ / "b.mp3");

    // The label tells the size the picture goes in at; the preview keeps the picture itself.
    EXPECT_EQ(core.ShownSize(), (PictureSize{300, 150}));
    core.SetPlayerSafe(true);
    EXPECT_EQ(core.ShownSize(), (PictureSize{100, 50}));
    EXPECT_EQ(core.Preview().Size, (PictureSize{300, 150}));

    // e.mp3 holds 3.2 MB of private data: its tag stays over 3 MiB, which the end message tells.
    const Bytes body = Concat({Text("big"), Bytes{0}, Zeros(3'200'000)});
    Bytes frame = Text("PRIV");
    // In ID3v2.3 a frame's size is a plain big-endian number of eight bits per byte: 3,200,004
    // becomes 00 30 D4 04 in hexadecimal.
    for (int shift : {24, 16, 8, 0}) frame.push_back(static_cast<uint8_t>(body.size() >> shift));
    frame = Concat({frame, Bytes{0, 0}, body});
    const auto tagSize = static_cast<uint32_t>(frame.size());
    Bytes header = {'I', 'D', '3', 3, 0, 0};
    // The tag's size uses seven bits per byte instead. Frame header and body make 3,200,014,
    // stored as 1, 67, 40, 14. Written like the frame size, it would be read as a different length
    // and the audio would be looked for in the wrong place.
    for (int shift : {21, 14, 7, 0}) header.push_back(static_cast<uint8_t>((tagSize >> shift) & 0x7F));
    WriteFileBytes(dir_ / "e.mp3", Concat({header, frame, NoiseBytes(4000)}));
    core.ClearFiles();
    core.AddFiles({File("a.mp3"), (dir_ / "b.mp3").string(), (dir_ / "e.mp3").string()});
    core.SetOnlyMissing(true);
    // Drops the first run's end message, so the count below is for the second run alone.
    listener_.messages.clear();
    Run();

    // b.mp3 already has a front cover and is passed over with a note naming its type. e.mp3 has a
    // tag but no picture, so it gets one.
    EXPECT_EQ(Statuses(), (std::vector<std::string>{"Finished", "Skipped", "Finished"}));
    EXPECT_EQ(ReadFileBytes(dir_ / "b.mp3"), covered);
    EXPECT_NE(core.Files()[1].Note.find("type 3"), std::string::npos) << core.Files()[1].Note;
    const auto cover = ReadFrontCover((dir_ / "a.mp3").string());
    ASSERT_TRUE(cover);
    // Looks at the bytes stored in the file and not at the core's own account: the cover has to be
    // a baseline picture at the reduced size.
    const PictureFacts facts = InspectPicture(cover->Bytes);
    EXPECT_TRUE(facts.Baseline);
    EXPECT_EQ(facts.Width, 100);
    EXPECT_EQ(facts.Height, 50);
    ASSERT_EQ(listener_.messages.size(), 1u);
    EXPECT_EQ(listener_.messages[0].second, MessageKind::Warning);
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // usual end message comes first and the remark about e.mp3 follows it.
    EXPECT_EQ(listener_.messages[0].first.rfind("Processing finished!", 0), 0u);
    EXPECT_NE(listener_.messages[0].first.find((dir_ / "e.mp3").string() + ": "), std::string::npos)
        << listener_.messages[0].first;
    // A skipped file counts as done, unlike one that failed.
    EXPECT_EQ(core.Progress().Done, 3u);

    // A file's cover in the preview is told at its own size, whatever the box says.
    core.ShowFileCover(1);
    EXPECT_EQ(core.ShownSize(), (PictureSize{300, 150}));
    // The cover in b.mp3 went in before the box was ticked, so it is 300 by 150, and switching the
    // box off must not change what is told either.
    core.SetPlayerSafe(false);
    EXPECT_EQ(core.ShownSize(), (PictureSize{300, 150}));
}

}  // namespace
}  // namespace sleevit::test
