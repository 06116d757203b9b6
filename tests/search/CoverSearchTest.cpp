/*
 * Runs CoverSearch from query to cover files against an HTTP server living in the test process. A
 * test sets the answer for an ItemPage, calls Search, then compares three things: the rows, the
 * files in a temporary folder and the requests the server logged. Calling Search again on the same
 * object asks for the next page, so several tests depend on the order of their calls. The server's
 * handlers run on its own threads, which is why the answers are locked and the status is atomic.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/Exceptions.h"
#include "search/CatalogueText.h"
#include "search/CoverSearch.h"
#include "search/StandIn.h"
#include "support/TestFiles.h"

namespace sleevit {
namespace {

using test::Answer;
using test::Item;
using test::LargeImage;
using test::ReadFileBytes;
using test::SeenRequest;
using test::Text;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

// Germany: any store would do; its address points at the stand-in catalogue.
constexpr uint8_t kStore = 1;
// The key under which the address of store number 1 is looked up, so it has to change together
// with kStore.
constexpr const char* kStoreKey = "Store1";

// Each test gets a new fixture, and with it an empty temporary folder, an empty request log and a
// catalogue answering with status 200.
class CoverSearchTest : public ::testing::Test {
protected:
    // Returns a fresh configuration on each call, so a test can change its copy before building a
    // CoverSearch without touching another search.
    CoverSearchConfig Config() const {
        CoverSearchConfig config;
        config.Addresses[kStoreKey] = catalogue_.BaseUrl();
        config.AccessKeyId = "TESTKEY0123456789ABC";
        config.TempFolder = temp_.Path();
        return config;
    }

    // The answer the catalogue gives for one ItemPage.
    void SetPage(int page, std::string answer) {
        std::lock_guard lock(mutex_);
        pages_[std::to_string(page)] = std::move(answer);
    }
    // Any status but 200 makes the catalogue answer with that status and no content. The cover
    // routes ignore it and go on serving.
    void SetCatalogueStatus(int status) { catalogueStatus_ = status; }

    std::string CoverUrl(const std::string& name) const { return catalogue_.BaseUrl() + "/covers/" + name; }
    // An item whose cover the catalogue serves as the bytes "JPEG:<name>".
    std::string ItemWithCover(const std::string& title, const std::string& name) const {
        // The name must consist of word characters, since the cover route matches \w+. With "a"
        // the URL ends in /covers/ok-a.jpg, the file holds the six bytes "JPEG:a" and the EAN is
        // "EAN-a".
        return Item(title, "EAN-" + name, LargeImage(CoverUrl("ok-" + name + ".jpg")));
    }

    std::vector<SeenRequest> Queries() const { return queries_.All(); }

    std::vector<std::string> TempFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(temp_.Path()))
            names.push_back(entry.path().filename());
        // A directory is listed in no particular order, so the names are sorted to compare them
        // with a fixed list. They sort as text: cover10.jpg comes before cover2.jpg.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Reads the file at the expected path and not at the one in the row, so a wrong name and wrong
    // contents show up as separate failures.
    static void ExpectCover(const CoverRow& row, const fs::path& path, const std::string& bytes) {
        EXPECT_EQ(row.CoverPath, path) << row.Title;
        EXPECT_EQ(ReadFileBytes(path), Text(bytes)) << row.Title;
    }

    test::TempDir temp_;

private:
    // Guards pages_, which the test thread fills while a server thread may be reading it.
    std::mutex mutex_;
    std::map<std::string, std::string> pages_;
    std::atomic<int> catalogueStatus_ = 200;
    test::RequestLog queries_;

    void Routes(httplib::Server& s) {
        s.Get("/onca/xml", [this](const httplib::Request& request, httplib::Response& response) {
            // Logged before the status is looked at, so requests that are answered with an error
            // count in Queries() too.
            queries_.Add(request);
            if (catalogueStatus_ != 200) {
                response.status = catalogueStatus_;
                return;
            }
            std::lock_guard lock(mutex_);
            // A page nobody has set is answered with status 200 and an empty body. The lookup with
            // [] also inserts that empty entry, so even this read changes the map and needs the
            // lock.
            response.set_content(pages_[request.get_param_value("ItemPage")], "text/xml");
        });
        // The captured part of the path becomes the body, so a cover's bytes tell which URL it
        // came from. A name outside this pattern and the two routes below gets a 404.
        s.Get(R"(/covers/ok-(\w+)\.jpg)", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content("JPEG:" + request.matches[1].str(), "image/jpeg");
        });
        // The target would be served by the route above as "JPEG:moved". A client that followed
        // the redirect would therefore end up with a cover, which the test could not miss.
        s.Get("/covers/redirect.jpg", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/covers/ok-moved.jpg");
        });
        s.Get("/covers/huge.jpg", [](const httplib::Request&, httplib::Response& response) {
            // Announces one byte more than a cover may have, the smallest size that has to be
            // refused. The body is produced in blocks of at most 64 KiB, so the server never holds
            // it whole.
            response.set_content_provider(kMaxCoverBytes + 1, "image/jpeg",
                                          [](size_t, size_t length, httplib::DataSink& sink) {
                                              const std::string block(std::min<size_t>(length, 65536), '\0');
                                              return sink.write(block.data(), block.size());
                                          });
        });
    }

    // Last, so that it stops before the members its handlers use go away.
    test::StandInServer catalogue_{[this](httplib::Server& s) { Routes(s); }};
};

TEST_F(CoverSearchTest, ThreeItemsWithTheSecondLackingALargeImageGiveTwoRowsWithTheirCovers) {
    SetPage(1, Answer(Item("First &amp; Best", "0724384260927", LargeImage(CoverUrl("ok-a.jpg"))) +
                      Item("No Cover", "0000000000022", "") + ItemWithCover("Third", "c")));
    CoverSearch search(Config());
    const SearchOutcome outcome = search.Search("Salt & Pepper", "", kStore);
    ASSERT_TRUE(outcome) << outcome.Error;

    const auto& rows = search.Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Title, "First &amp; Best");
    EXPECT_EQ(rows[0].EAN, "0724384260927");
    ExpectCover(rows[0], temp_ / "cover1.jpg", "JPEG:a");
    // Covers are numbered by row, not by position in the answer: this is the third item but the
    // second row, so its file is cover2.jpg.
    EXPECT_EQ(rows[1].Title, "Third");
    ExpectCover(rows[1], temp_ / "cover2.jpg", "JPEG:c");
    EXPECT_THAT(TempFiles(), ElementsAre("cover1.jpg", "cover2.jpg"));
    // SearchPage is the page the next Search will ask for, so one successful search moves it from
    // 1 to 2.
    EXPECT_EQ(search.SearchPage(), 2);

    const auto queries = Queries();
    ASSERT_EQ(queries.size(), 1u);
    // Compares the whole target, so the order of the parameters counts as well. The keywords are
    // the artist, a space and the album, each character encoded: the empty album leaves the
    // trailing %20, and the ampersand must become %26 or it would start a new parameter.
    EXPECT_EQ(queries[0].target,
              "/onca/xml?Service=AWSECommerceService&AWSAccessKeyId=TESTKEY0123456789ABC&AssociateTag="
              "&Operation=ItemSearch&SearchIndex=Music&Keywords=Salt%20%26%20Pepper%20&ItemPage=1"
              "&ResponseGroup=Medium");
}

TEST_F(CoverSearchTest, TheNextPageAppendsAndNumbersOnAndResetPagingStartsOver) {
    const auto tenItems = [this](const std::string& page) {
        std::string items;
        // The cover name joins page and position, so the bytes identify both: the last item of
        // page 1 holds "JPEG:19", the first of page 2 "JPEG:20".
        for (int i = 0; i < 10; ++i) items += ItemWithCover("Page " + page, page + std::to_string(i));
        return Answer(items);
    };
    SetPage(1, tenItems("1"));
    SetPage(2, tenItems("2"));
    CoverSearch search(Config());

    ASSERT_TRUE(search.Search("Artist", "Album", kStore));
    ASSERT_EQ(search.Rows().size(), 10u);
    ASSERT_TRUE(search.Search("Artist", "Album", kStore));
    const auto& rows = search.Rows();
    ASSERT_EQ(rows.size(), 20u);
    // The numbering runs on across the page boundary: index 9 is the last row of page 1 with
    // cover10.jpg, index 10 the first row of page 2 with cover11.jpg.
    ExpectCover(rows[9], temp_ / "cover10.jpg", "JPEG:19");
    ExpectCover(rows[10], temp_ / "cover11.jpg", "JPEG:20");
    ExpectCover(rows[19], temp_ / "cover20.jpg", "JPEG:29");
    EXPECT_EQ(search.SearchPage(), 3);
    EXPECT_THAT(Queries().back().target, HasSubstr("&ItemPage=2&"));

    // New words: back to the first page; the rows stay until that search empties them.
    search.ResetPaging();
    EXPECT_EQ(search.SearchPage(), 1);
    EXPECT_EQ(search.Rows().size(), 20u);
    ASSERT_TRUE(search.Search("Other", "Album", kStore));
    ASSERT_EQ(search.Rows().size(), 10u);
    ExpectCover(search.Rows()[0], temp_ / "cover1.jpg", "JPEG:10");
    EXPECT_THAT(Queries().back().target, HasSubstr("&ItemPage=1&"));
}

// A page is the ten rows it asks for, and its covers write a bounded number of bytes.
TEST_F(CoverSearchTest, APageTakesTenRowsAndItsCoversWriteBoundedBytes) {
    std::string items;
    // From 'a' to 'l' makes twelve items, two more than a page may list.
    for (char name = 'a'; name <= 'l'; ++name) items += ItemWithCover("Row", std::string(1, name));
    SetPage(1, Answer(items));
    CoverSearchConfig config = Config();
    // Three covers of six bytes ("JPEG:a") fit, the fourth would pass the limit. One after
    // another, so the first three are the ones that fit.
    config.MaxPageBytes = 20;
    config.CoverDownloadsAtOnce = 1;
    CoverSearch search(config);
    ASSERT_TRUE(search.Search("Artist", "Album", kStore));
    const auto& rows = search.Rows();
    ASSERT_EQ(rows.size(), 10u);
    for (size_t i = 0; i < 3; ++i)
        ExpectCover(rows[i], temp_ / ("cover" + std::to_string(i + 1) + ".jpg"),
                    "JPEG:" + std::string(1, static_cast<char>('a' + i)));
    // Passing the byte limit costs a row its cover, not its place: three covers make 18 bytes, a
    // fourth would make 24, so rows 3 to 9 stay listed with an empty path and the reason.
    for (size_t i = 3; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].CoverPath, fs::path()) << i;
        EXPECT_EQ(rows[i].CoverError, "The covers of one result page may hold 20 bytes at most") << i;
    }
    EXPECT_THAT(TempFiles(), ElementsAre("cover1.jpg", "cover2.jpg", "cover3.jpg"));

    // Fetched at once, which three fit depends on the order they arrive in; never more.
    config.CoverDownloadsAtOnce = kCoverDownloadsAtOnce;
    CoverSearch atOnce(config);
    ASSERT_TRUE(atOnce.Search("Artist", "Album", kStore));
    ASSERT_EQ(atOnce.Rows().size(), 10u);
    // Counts the covers instead of naming them, because the rows that win a share of the 20 bytes
    // may differ from run to run.
    std::size_t kept = 0;
    for (const CoverRow& row : atOnce.Rows()) {
        if (row.CoverPath.empty())
            EXPECT_EQ(row.CoverError, "The covers of one result page may hold 20 bytes at most");
        else
            ++kept;
    }
    EXPECT_EQ(kept, 3u);
}

TEST_F(CoverSearchTest, AnAnswerCutOffInsideAnItemListsTheCompleteItemsBeforeIt) {
    // The text ends inside the second item's title, so "</Items>" is missing as well. The search
    // must still report success, as the answer is scanned for items and not required to be a
    // complete document.
    SetPage(1, "<ItemSearchResponse><Items>" + ItemWithCover("Complete", "a") +
                   "<Item><ItemAttributes><Title>Cu");
    CoverSearch search(Config());
    ASSERT_TRUE(search.Search("Artist", "Album", kStore));
    ASSERT_EQ(search.Rows().size(), 1u);
    EXPECT_EQ(search.Rows()[0].Title, "Complete");
}

TEST_F(CoverSearchTest, AFailedRequestAddsNoRows) {
    for (const int status : {404, 500}) {
        SetCatalogueStatus(status);
        CoverSearch search(Config());
        const SearchOutcome outcome = search.Search("Artist", "Album", kStore);
        EXPECT_FALSE(outcome) << status;
        EXPECT_TRUE(search.Rows().empty());
        // A first page that failed is not passed over: the next Search asks for page 1 again.
        EXPECT_EQ(search.SearchPage(), 1);
        EXPECT_THAT(outcome.Error, HasSubstr(std::to_string(status)));
    }

    test::RefusingPort refusing;
    CoverSearchConfig config = Config();
    // An address at which no catalogue answers must leave the same state as an error status: no
    // rows, and still page 1.
    config.Addresses[kStoreKey] = refusing.BaseUrl();
    CoverSearch search(config);
    EXPECT_FALSE(search.Search("Artist", "Album", kStore));
    EXPECT_TRUE(search.Rows().empty());
    EXPECT_EQ(search.SearchPage(), 1);
}

TEST_F(CoverSearchTest, AFailedFurtherPageKeepsTheRowsListedAndStillMovesOn) {
    SetPage(1, Answer(ItemWithCover("One", "a") + ItemWithCover("Two", "b")));
    CoverSearch search(Config());
    ASSERT_TRUE(search.Search("Artist", "Album", kStore));
    // Changed between two searches of the same object, so page 1 succeeds and only the request for
    // page 2 fails.
    SetCatalogueStatus(500);
    EXPECT_FALSE(search.Search("Artist", "Album", kStore));
    EXPECT_EQ(search.Rows().size(), 2u);
    // Unlike a failed first page, page 2 counts as used, so a third Search would ask for page 3
    // and not try page 2 again.
    EXPECT_EQ(search.SearchPage(), 3);
}

TEST_F(CoverSearchTest, AStoreOutsideTheListFailsWithoutARequest) {
    CoverSearchConfig config = Config();
    // Gives each number below kStoreCount a working address. If a number outside the list were
    // mapped onto one of them, the request would reach the catalogue and show up in its log.
    for (int store = 0; store < kStoreCount; ++store)
        config.Addresses["Store" + std::to_string(store)] = config.Addresses[kStoreKey];
    CoverSearch search(config);
    for (const uint8_t store : {kStoreListSize, 255}) {
        const SearchOutcome outcome = search.Search("Artist", "Album", store);
        // The cast prints the store as a number; a uint8_t would be streamed as a character.
        EXPECT_FALSE(outcome) << int(store);
        EXPECT_FALSE(outcome.Error.empty());
    }
    EXPECT_TRUE(Queries().empty());
}

TEST_F(CoverSearchTest, AFailedCoverDownloadKeepsItsRowWithoutACover) {
    test::TempDir elsewhere;
    test::WriteFileBytes(elsewhere / "secret.txt", Text("local secret"));
    // Placed under the name the second row will use. That row's download gets a 404, so the old
    // file would be taken for its cover if it were not removed.
    test::WriteFileBytes(temp_ / "cover2.jpg", Text("cover of an earlier list"));
    SetPage(1, Answer(ItemWithCover("Fine", "a") + Item("Missing", "2", LargeImage(CoverUrl("missing.jpg"))) +
                      Item("Local", "3", LargeImage("file://" + (elsewhere / "secret.txt").string())) +
                      Item("Huge", "4", LargeImage(CoverUrl("huge.jpg"))) +
                      Item("Moved", "5", LargeImage(CoverUrl("redirect.jpg")))));
    CoverSearch search(Config());
    ASSERT_TRUE(search.Search("Artist", "Album", kStore));

    const auto& rows = search.Rows();
    ASSERT_EQ(rows.size(), 5u);
    ExpectCover(rows[0], temp_ / "cover1.jpg", "JPEG:a");
    for (size_t i = 1; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].CoverPath, fs::path()) << rows[i].Title;
        // The failing items carry the EANs 2 to 5, so index i must hold i + 1. This shows that no
        // failure dropped a row or shifted the ones after it.
        EXPECT_EQ(rows[i].EAN, std::to_string(i + 1));
    }
    // A store's cover may come from any host, but over http or https only.
    EXPECT_THAT(rows[2].CoverError, HasSubstr("only http and https are allowed"));
    // Neither a partial download nor an older cover of the same number is left to pass for one.
    EXPECT_THAT(TempFiles(), ElementsAre("cover1.jpg"));
    EXPECT_EQ(search.SearchPage(), 2);
}

TEST_F(CoverSearchTest, ACoverFileThatCannotBeCreatedStopsTheScan) {
    SetPage(1, Answer(ItemWithCover("One", "a") + ItemWithCover("Two", "b")));
    CoverSearchConfig config = Config();
    // The folder does not exist, so creating cover1.jpg fails on the first row. Unlike a failed
    // download, which is noted in its row, this leaves Search as an exception.
    config.TempFolder = temp_ / "missing";
    CoverSearch search(config);
    try {
        search.Search("Artist", "Album", kStore);
        // Reached only if Search returned normally; without it a missing exception would not be
        // reported as such.
        ADD_FAILURE() << "no EFCreateError";
    } catch (const EFCreateError& error) {
        EXPECT_THAT(error.Message(), HasSubstr("cover1.jpg"));
    }
    // The row is listed before its cover file is created, so the first item remains without a path
    // and the second is never reached.
    ASSERT_EQ(search.Rows().size(), 1u);
    EXPECT_EQ(search.Rows()[0].CoverPath, fs::path());
}

TEST_F(CoverSearchTest, ApplyProxyRoutesRequestsAsTheProxyPanelSays) {
    // An answer without items leads to no cover downloads, so a direct search adds exactly one
    // request to the catalogue's log.
    SetPage(1, Answer(""));
    test::StandInProxy proxy;
    std::ostringstream hex;
    // The port is also written in hexadecimal, to be given with a "$" or "0x" prefix: 8080 would
    // become "$1f90" and " 0x1f90", the latter with a leading space that has to be accepted.
    hex << std::hex << proxy.Port();
    const struct {
        const char* server;
        std::string port;
        ProxyOutcome outcome;
    } steps[] = {
        {"127.0.0.1", "$" + hex.str(), ProxyOutcome::Set},
        {"127.0.0.1", "80 80", ProxyOutcome::InvalidPort},
        {"127.0.0.1", " 0x" + hex.str(), ProxyOutcome::Set},
        {"", std::to_string(proxy.Port()), ProxyOutcome::Cleared},
        {"127.0.0.1", std::to_string(proxy.Port()), ProxyOutcome::Set},
        {"127.0.0.1", "", ProxyOutcome::Cleared},
    };
    // One object goes through all steps in order, so each starts with the proxy left by the step
    // before. That is what shows that an invalid port, an empty server or an empty port drops the
    // proxy set earlier.
    CoverSearch search(Config());
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.server) + " port '" + step.port + "'");
        EXPECT_EQ(search.ApplyProxy(step.server, step.port, test::kProxyUser, test::kProxyPassword),
                  step.outcome);
        // Both counts are taken before the search, so a step is judged by its own requests alone.
        const size_t proxied = proxy.Seen().size();
        const size_t direct = Queries().size();
        const SearchOutcome outcome = search.Search("Artist", "Album", kStore);
        ASSERT_TRUE(outcome) << outcome.Error;
        if (step.outcome == ProxyOutcome::Set) {
            EXPECT_GT(proxy.Seen().size(), proxied);
            // The proxy answers by itself, so any growth of the catalogue's log would mean the
            // client had gone around it.
            EXPECT_EQ(Queries().size(), direct);
            // A request sent through an HTTP proxy names the full URL instead of just the path, so
            // the catalogue's base address must appear in the target.
            EXPECT_THAT(proxy.Seen().back().target, HasSubstr(Config().Addresses[kStoreKey] + "/onca/xml?"));
        } else {
            EXPECT_EQ(proxy.Seen().size(), proxied);
            EXPECT_EQ(Queries().size(), direct + 1);
        }
    }
}

}  // namespace
}  // namespace sleevit
