// Catalogues and cover servers that work against the client: answers that trickle, never end
// or close at once, covers too large, cut off or announced with a length they do not keep.
// None may hang the search, flood its memory or leave a partial cover in use.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "search/CatalogueText.h"
#include "search/CoverSearch.h"
#include "search/StandIn.h"
#include "support/LoopbackSocket.h"
#include "support/TestFiles.h"

namespace sleevit {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Answer;
using test::Item;
using test::LargeImage;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr uint8_t kStore = 1;
// Has to stay below the one second between two trickled bytes, or the read timeout would never
// strike. The test also looks for this number in the error message.
constexpr auto kShortReadTimeout = 300ms;
// Bytes the kernel's socket buffers may still take after the client stopped reading.
constexpr size_t kBufferedSlack = size_t{16} << 20;
// The sent counter moves in steps of this size.
constexpr size_t kBlock = 64 * 1024;

// Accepts every connection on 127.0.0.1 and closes it before reading or sending anything.
class ClosingServer {
public:
    ClosingServer() {
        // Started in the constructor's body, when the socket is already listening and stopping_
        // has its value, since the loop uses both at once.
        thread_ = std::thread([this] {
            while (true) {
                const int connection = ::accept(socket_.Descriptor(), nullptr, nullptr);
                // A negative result is how the loop learns that the destructor has shut the socket
                // down.
                if (connection < 0 || stopping_) break;
                ::close(connection);
            }
        });
    }
    ~ClosingServer() {
        // The flag is set before the shutdown, so the loop finds it when it wakes. The shutdown is
        // what ends a blocked accept; without it the join would wait for a connection that never
        // comes.
        stopping_ = true;
        ::shutdown(socket_.Descriptor(), SHUT_RDWR);
        // Has to happen before the members are destroyed: the loop still uses the socket, and
        // destroying a std::thread that has not been joined ends the program.
        thread_.join();
    }
    // The thread holds a pointer to this object, so a copy could not take it over.
    ClosingServer(const ClosingServer&) = delete;
    ClosingServer& operator=(const ClosingServer&) = delete;
    std::string BaseUrl() const { return socket_.BaseUrl(); }

private:
    test::LoopbackSocket socket_{test::LoopbackSocket::Mode::Listening};
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
};

// Sends blocks without end (up to a safety cap) and counts what the client took.
bool SendEndlessly(httplib::DataSink& sink, std::atomic<size_t>& sent, size_t cap) {
    const std::string block(kBlock, 'x');
    // The cap is checked before writing, so the total can pass it by up to one block. Returning
    // false ends the response, and a failed write means the client has gone.
    if (sent > cap || !sink.write(block.data(), block.size())) return false;
    // Counts what was handed to the socket, which can be more than the client has read. That is
    // why the tests allow kBufferedSlack on top of a limit.
    sent += block.size();
    return true;
}

// Offers each kind of misbehaviour under its own path, so a test picks one through the catalogue
// address or a cover URL. The client adds /onca/xml to the address itself.
class HostileServerTest : public testing::Test {
protected:
    test::TempDir temp;
    // Not locked, so a test must set it before its search starts, as a server thread reads it.
    std::string answer;  // the catalogue's answer on /onca/xml
    // Shared with the handlers, which keep their own pointer, so the gate lasts as long as any
    // response that may still be waiting on it. The counter below is shared for the same reason.
    std::shared_ptr<test::Gate> trickleGate = std::make_shared<test::Gate>();
    std::shared_ptr<std::atomic<size_t>> sent = std::make_shared<std::atomic<size_t>>(0);
    ClosingServer closing;

    std::string CoverUrl(const std::string& name) const { return server.BaseUrl() + "/covers/" + name; }

    // The catalogue address is a parameter of its own, so a bad catalogue and bad covers can be
    // tested apart. Settings not named here keep their defaults.
    CoverSearch Search(const std::string& catalogue, std::chrono::milliseconds readTimeout,
                       SourceDeadlines deadlines = {}) const {
        CoverSearchConfig config;
        config.Addresses["Store1"] = catalogue;
        config.AccessKeyId = "TESTKEY0123456789ABC";
        config.TempFolder = temp.Path();
        config.ReadTimeout = readTimeout;
        config.Deadlines = deadlines;
        return CoverSearch(config);
    }

    std::vector<std::string> TempFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(temp.Path()))
            names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    void Routes(httplib::Server& s) {
        s.Get("/onca/xml", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(answer, "text/xml");
        });
        const auto gate = trickleGate;
        s.Get("/trickle/onca/xml", [gate](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("text/xml", [gate](size_t offset, httplib::DataSink& sink) {
                // The first byte goes out at once, so the client has already received part of an
                // answer when the silence begins. Later bytes come a second apart, up to 60, so
                // reading to the end would take about a minute.
                if (offset > 0) gate->WaitAtMost(1s);  // one byte per second
                return offset < 60 && sink.write("<", 1);
            });
        });
        // A byte every 20 ms: never silent for long, never done, until the test is over.
        const auto steady = [gate](size_t, httplib::DataSink& sink) {
            // Keeps the gaps so short that a read timeout, which starts anew with each byte, does
            // not strike; only a limit on the whole transfer can.
            gate->WaitAtMost(20ms);
            return sink.write("<", 1);
        };
        s.Get("/steady/onca/xml", [steady](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("text/xml", steady);
        });
        s.Get("/covers/steady.jpg", [steady](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("image/jpeg", steady);
        });
        const auto counter = sent;
        s.Get("/endless/onca/xml", [counter](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("text/xml", [counter](size_t, httplib::DataSink& sink) {
                // The cap of twice the limit lets a client that reads on regardless come to an
                // end, so the test fails instead of running forever.
                return SendEndlessly(sink, *counter, 2 * kMaxAnswerBytes);
            });
        });
        s.Get("/announced/onca/xml", [counter](const httplib::Request&, httplib::Response& response) {
            // The announced length is one byte over the limit, so the client can refuse the answer
            // from its headers alone.
            response.set_content_provider(kMaxAnswerBytes + 1, "text/xml",
                                          [counter](size_t, size_t, httplib::DataSink& sink) {
                                              return SendEndlessly(sink, *counter, 2 * kMaxAnswerBytes);
                                          });
        });
        s.Get("/covers/fine.jpg", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("JPEG:fine", "image/jpeg");
        });
        // Announces more than it sends, then closes the connection.
        s.Get("/covers/lying.jpg", [](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(
                5000, "image/jpeg", [](size_t offset, size_t, httplib::DataSink& sink) {
                    // Sends 1000 of the 5000 bytes announced. The second call has offset 1000 and
                    // returns false, which breaks the response off with 4000 bytes missing.
                    return offset == 0 && sink.write(std::string(1000, 'L').data(), 1000);
                });
        });
        // No length announced; stops in the middle without the closing chunk.
        s.Get("/covers/cut.jpg", [](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("image/jpeg", [](size_t offset, httplib::DataSink& sink) {
                // The missing final chunk is the only sign that these 3000 bytes are not the whole
                // cover, so the client must not take the end of the connection for the end of the
                // file.
                return offset == 0 && sink.write(std::string(3000, 'C').data(), 3000);
            });
        });
        // No length announced and no end: only counting the bytes can stop it.
        s.Get("/covers/endless.jpg", [counter](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("image/jpeg", [counter](size_t, httplib::DataSink& sink) {
                return SendEndlessly(sink, *counter, 2 * kMaxCoverBytes);
            });
        });
    }

public:
    // Last, so that it stops before the members its handlers use go away.
    test::StandInServer server{[this](httplib::Server& s) { Routes(s); }};
};

TEST_F(HostileServerTest, ACatalogueTricklingOneBytePerSecondFailsAtTheReadTimeout) {
    CoverSearch search = Search(server.BaseUrl() + "/trickle", kShortReadTimeout);
    const auto start = std::chrono::steady_clock::now();
    const SearchOutcome outcome = search.Search("Artist", "Album", kStore);
    const auto took = std::chrono::steady_clock::now() - start;
    // Releases the waiting handler before anything is checked, so it does not hold up the server's
    // shutdown.
    trickleGate->Open();
    EXPECT_FALSE(outcome);
    // Far above the 300 ms timeout, to leave room for a slow machine, and far below the minute the
    // whole answer would take.
    EXPECT_LT(took, 3s);
    EXPECT_THAT(outcome.Error, HasSubstr("300 ms"));
    EXPECT_TRUE(search.Rows().empty());
}

TEST_F(HostileServerTest, AnAnswerOrACoverArrivingSteadilyWithoutEndFailsAtItsDeadline) {
    // The first value bounds the catalogue's answer, the second each cover. They differ so that
    // the error message shows which of the two ended a transfer.
    const SourceDeadlines deadlines{300ms, 400ms};
    CoverSearch stalled = Search(server.BaseUrl() + "/steady", kDefaultReadTimeout, deadlines);
    const SearchOutcome outcome = stalled.Search("Artist", "Album", kStore);
    EXPECT_FALSE(outcome);
    EXPECT_THAT(outcome.Error, HasSubstr("No complete answer within 300 ms"));

    // The endless cover comes first, so the second row shows that a download that ran out of time
    // does not take the others with it.
    answer = Answer(Item("Steady", "1", LargeImage(CoverUrl("steady.jpg"))) +
                    Item("Fine", "2", LargeImage(CoverUrl("fine.jpg"))));
    CoverSearch search = Search(server.BaseUrl(), kDefaultReadTimeout, deadlines);
    ASSERT_TRUE(search.Search("Artist", "Album", kStore));
    trickleGate->Open();
    const auto& rows = search.Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].CoverPath, fs::path());
    EXPECT_THAT(rows[0].CoverError, HasSubstr("No complete answer within 400 ms"));
    EXPECT_EQ(rows[1].CoverPath, temp / "cover2.jpg");
    EXPECT_THAT(TempFiles(), ElementsAre("cover2.jpg"));
}

TEST_F(HostileServerTest, ACatalogueAnswerWithoutEndOrBeyondTheLimitIsAbandoned) {
    // The first path gives no length, so the limit can only be noticed by counting bytes; the
    // second announces too many from the start. The counter is reset for each, as both add to the
    // same one.
    for (const char* path : {"/endless", "/announced"}) {
        SCOPED_TRACE(path);
        *sent = 0;
        CoverSearch search = Search(server.BaseUrl() + path, kDefaultReadTimeout);
        const SearchOutcome outcome = search.Search("Artist", "Album", kStore);
        EXPECT_FALSE(outcome);
        // Shows that the size limit ended the transfer and not a timeout, which would also have
        // made the search fail.
        EXPECT_THAT(outcome.Error, HasSubstr("larger than"));
        EXPECT_TRUE(search.Rows().empty());
        // The client stopped taking bytes at the limit instead of reading on into memory.
        EXPECT_LE(sent->load(), kMaxAnswerBytes + kBufferedSlack);
    }
}

TEST_F(HostileServerTest, ACatalogueClosingTheConnectionAtOnceFailsCleanly) {
    CoverSearch search = Search(closing.BaseUrl(), kDefaultReadTimeout);
    const SearchOutcome outcome = search.Search("Artist", "Album", kStore);
    EXPECT_FALSE(outcome);
    // Only the presence of a message is checked, because the client may see the close as an end of
    // stream or as a connection reset, depending on timing.
    EXPECT_FALSE(outcome.Error.empty());
    EXPECT_TRUE(search.Rows().empty());
}

TEST_F(HostileServerTest, CoversTooLargeCutOffOrWithALyingLengthLeaveTheirRowsWithoutACover) {
    // Good covers stand first and last around four bad ones, so the last row proves that the
    // failures before it neither stop the page nor change its number. The closed one comes from a
    // different server than the rest.
    answer = Answer(Item("Fine", "1", LargeImage(CoverUrl("fine.jpg"))) +
                    Item("Lying", "2", LargeImage(CoverUrl("lying.jpg"))) +
                    Item("Cut", "3", LargeImage(CoverUrl("cut.jpg"))) +
                    Item("Endless", "4", LargeImage(CoverUrl("endless.jpg"))) +
                    Item("Closed", "5", LargeImage(closing.BaseUrl() + "/cover.jpg")) +
                    Item("Last", "6", LargeImage(CoverUrl("fine.jpg"))));
    CoverSearch search = Search(server.BaseUrl(), kDefaultReadTimeout);
    ASSERT_TRUE(search.Search("Artist", "Album", kStore));

    const auto& rows = search.Rows();
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].CoverPath, temp / "cover1.jpg");
    for (size_t i = 1; i < 5; ++i) EXPECT_EQ(rows[i].CoverPath, fs::path()) << rows[i].Title;
    EXPECT_EQ(rows[5].CoverPath, temp / "cover6.jpg");
    // Compares the contents too, so bytes left over from one of the broken downloads would be
    // noticed.
    EXPECT_EQ(test::ReadFileBytes(temp / "cover6.jpg"), test::Text("JPEG:fine"));
    // No partial download is left under any name.
    EXPECT_THAT(TempFiles(), ElementsAre("cover1.jpg", "cover6.jpg"));
    // The catalogue's answer comes from the plain route here, so the counter holds only what the
    // endless cover sent.
    EXPECT_LE(sent->load(), kMaxCoverBytes + kBufferedSlack);
}

}  // namespace
}  // namespace sleevit
