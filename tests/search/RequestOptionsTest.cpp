// What each request brings to the HTTP client: the hosts and redirects it may follow, an overall
// deadline, a stop from another thread, and the pacing with its retries of busy answers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <memory>
#include <sstream>
#include <thread>

#include "search/FakeClock.h"
#include "search/HttpClient.h"
#include "search/StandIn.h"

namespace sleevit {
namespace {

using namespace std::chrono_literals;
using test::FakeClock;
using test::Gate;
using test::RequestLog;
using test::StandInServer;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// 1,048,576. At 512 bytes about every 5 ms, /endless sends some 40 KB before its deadline of 400
// ms, so that test stays far below this figure.
constexpr std::size_t kLimit = 1 << 20;

// The archive's policy, with `openOrigin` as the address the user set.
RedirectPolicy ArchivePolicy(const std::string& openOrigin) {
    // The 5 is the number of redirects allowed, which the hop tests below rely on. The origin is
    // host and port together, without a scheme.
    return {5, {"coverartarchive.org", "archive.org", "*.archive.org"}, {openOrigin}};
}

// Leaves the deadline, the stop and the pacing at their defaults, so the redirect tests depend on
// the policy alone.
RequestOptions Following(const RedirectPolicy& policy) {
    RequestOptions options{kLimit};
    options.Redirects = policy;
    return options;
}

// Two separate rules are at work: an allowed host needs https, while the open origin may use
// either scheme but must match in host and port.
TEST(RedirectPolicy, AdmitsHttpsToTheAllowedHostsAndAnythingWebToExactlyTheOpenOrigin) {
    const RedirectPolicy policy = ArchivePolicy("127.0.0.1:8080");
    // The capital letters check that neither the scheme nor the host is compared by case.
    for (const char* address : {"https://coverartarchive.org/release/x", "https://archive.org/download/x",
                                "https://ia800209.us.archive.org/x", "HTTPS://IA8.US.ARCHIVE.ORG/x",
                                "http://127.0.0.1:8080/x", "https://127.0.0.1:8080/x"})
        EXPECT_EQ(RefusedAddress(address, policy), std::nullopt) << address;
    // Each address comes close to an allowed one: plain http, a name that ends in archive.org
    // without the dot, an allowed name as the start of a longer one, or one placed before the @,
    // where it is a user name and evil.example is the host. The last two have no port, so they
    // mean 80 and 443 and not 8080. localhost is refused although it usually leads to the same
    // machine, as names are compared and not resolved.
    for (const char* address :
         {"http://coverartarchive.org/x", "http://ia800209.us.archive.org/x", "https://evilarchive.org/x",
          "https://archive.org.evil.example/x", "https://coverartarchive.org.example/x",
          "https://archive.org@evil.example/x", "http://localhost:8080/x", "https://127.0.0.2:8080/x",
          "http://127.0.0.1:8081/x", "http://127.0.0.1/x", "https://127.0.0.1/x"}) {
        const auto refused = RefusedAddress(address, policy);
        // Must be an ASSERT, since the next line reads the optional's value.
        ASSERT_TRUE(refused) << address;
        EXPECT_THAT(*refused, HasSubstr("only https to coverartarchive.org, archive.org, *.archive.org"));
    }
    // Nothing but web addresses, whatever the policy.
    for (const RedirectPolicy& any : {policy, RedirectPolicy{}}) {
        // The ftp addresses name an allowed host and the open origin, so it is the scheme alone
        // that gets them refused.
        for (const char* address : {"file:///etc/passwd", "ftp://archive.org/x", "ftp://127.0.0.1:8080/x",
                                    "gopher://127.0.0.1:8080/", "", "no address"}) {
            const auto refused = RefusedAddress(address, any);
            ASSERT_TRUE(refused) << address;
            EXPECT_THAT(*refused, HasSubstr("only http and https are allowed"));
        }
    }
    // Without allowed hosts a request goes to any host over http or https.
    EXPECT_EQ(RefusedAddress("http://localhost:8080/x", RedirectPolicy{}), std::nullopt);
    EXPECT_EQ(RefusedAddress("https://images.example:444/x", RedirectPolicy{}), std::nullopt);
}

// The open origin stays on http, because a server the user set may not speak https. A foreign host
// is kept as it is too: upgrading does not decide whether an address is admitted.
TEST(RedirectPolicy, PlainHttpToAnAllowedHostIsUpgradedAndAllElseKept) {
    const RedirectPolicy policy = ArchivePolicy("127.0.0.1:8080");
    const struct {
        const char* address;
        const char* expected;
    } cases[] = {
        {"http://coverartarchive.org/release/x/1.jpg", "https://coverartarchive.org/release/x/1.jpg"},
        {"HTTP://ia8.us.archive.org/x", "https://ia8.us.archive.org/x"},
        {"https://archive.org/x", "https://archive.org/x"},
        {"http://127.0.0.1:8080/x", "http://127.0.0.1:8080/x"},
        {"http://evil.example/x", "http://evil.example/x"},
        {"ftp://archive.org/x", "ftp://archive.org/x"},
    };
    for (const auto& c : cases) EXPECT_EQ(UpgradedToHttps(c.address, policy), c.expected) << c.address;
    // A policy without hosts has no allowed host to upgrade, though it admits this address.
    EXPECT_EQ(UpgradedToHttps("http://archive.org/x", RedirectPolicy{}), "http://archive.org/x");
    // OriginOf fills in the scheme's default port and lowers the case of the host, so two
    // spellings of one origin compare as equal strings.
    EXPECT_EQ(OriginOf("http://127.0.0.1:8080/x"), "127.0.0.1:8080");
    EXPECT_EQ(OriginOf("https://Example.ORG/x"), "example.org:443");
    EXPECT_EQ(OriginOf("http://example.org"), "example.org:80");
}

// Logs each request before it is routed, so a test can tell a target that was refused from one
// that was reached. The log is declared before the server, so it outlives the handlers that write
// to it.
class RedirectingServer : public ::testing::Test {
protected:
    RequestLog log;
    StandInServer server{[this](httplib::Server& s) {
        s.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
            log.Add(request);
            return httplib::Server::HandlerResponse::Unhandled;
        });
        // /hops/N redirects N times, by 307 and 302 in turn, before the answer.
        s.Get(R"(/hops/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            // /hops/5 answers 307 to 4, 302 to 3, 307 to 2, 302 to 1 and 307 to 0: five redirects,
            // then the body. /hops/6 needs one more than the policy allows.
            const int left = std::stoi(request.matches[1]);
            if (left == 0) {
                response.set_content("arrived", "text/plain");
                return;
            }
            response.set_redirect("/hops/" + std::to_string(left - 1), left % 2 == 1 ? 307 : 302);
            // Gives the client something wrong to store: if it wrote the bodies of redirects too,
            // the result would not be just "arrived".
            response.set_content("a redirect's own body", "text/plain");
        });
        s.Get("/loop/a",
              [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/loop/b"); });
        s.Get("/loop/b",
              [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/loop/a"); });
        s.Get("/to", [](const httplib::Request& request, httplib::Response& response) {
            response.set_redirect(request.get_param_value("target"));
        });
        // A redirect status without a Location header.
        s.Get("/nowhere",
              [](const httplib::Request&, httplib::Response& response) { response.status = 302; });
    }};

    // Compares the whole target, so a request for /to with /hops/0 in its query does not count.
    // The comparison adds 1 or 0.
    size_t Arrivals() const {
        size_t count = 0;
        for (const auto& seen : log.All()) count += seen.target == "/hops/0";
        return count;
    }
};

TEST_F(RedirectingServer, FollowsAtMostFiveHopsToAllowedHostsAndNothingElse) {
    const std::string base = server.BaseUrl();
    const struct {
        std::string path;
        const char* error;  // empty: the answer arrives
    } cases[] = {
        {"/hops/5", ""},
        {"/hops/6", "More than 5 redirects"},
        {"/loop/a", "A redirect loop through "},
        {"/to?target=" + std::string("http://localhost:") + std::to_string(server.Port()) + "/hops/0",
         "is refused"},
        {"/to?target=file:///etc/passwd", "is refused"},
        {"/to?target=ftp://127.0.0.1:" + std::to_string(server.Port()) + "/hops/0", "is refused"},
        {"/to?target=http://archive.org/hops/0", "is refused"},
        {"/to?target=https://archive.org.invalid/hops/0", "is refused"},
        {"/nowhere", "A redirect without a target"},
    };
    HttpClient client;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The log grows over all cases, so each case compares with the count before it.
        const size_t arrivalsBefore = Arrivals();
        std::ostringstream file;
        const HttpResult result = client.Get(base + c.path, file, Following(ArchivePolicy(OriginOf(base))));
        if (*c.error == '\0') {
            EXPECT_TRUE(result) << result.Error;
            // Only the last answer's body is the result.
            EXPECT_EQ(file.str(), "arrived");
            EXPECT_EQ(Arrivals(), arrivalsBefore + 1);
        } else {
            EXPECT_FALSE(result);
            EXPECT_THAT(result.Error, HasSubstr(c.error));
            // A failed request must leave the output empty, even after redirects that had bodies.
            EXPECT_EQ(file.str(), "");
            EXPECT_EQ(Arrivals(), arrivalsBefore) << "a refused target was reached";
        }
    }
}

TEST_F(RedirectingServer, AFirstAddressOutsideTheAllowedHostsIsNotRequested) {
    const std::string port = std::to_string(server.Port());
    // The next port, or 1 after the highest, since 65536 is not a port.
    const std::string otherPort = std::to_string(server.Port() == 65535 ? 1 : server.Port() + 1);
    HttpClient client;
    // Another host of the same port, and the same host on another port.
    for (const std::string& origin : {"localhost:" + port, "127.0.0.1:" + otherPort}) {
        const HttpText answer = client.Get(server.BaseUrl() + "/hops/0", Following(ArchivePolicy(origin)));
        EXPECT_FALSE(answer) << origin;
        EXPECT_THAT(answer.Error, HasSubstr("is refused"));
    }
    // An empty log shows that the first address is checked before anything is sent, not just the
    // redirect targets.
    EXPECT_THAT(log.All(), IsEmpty());
}

// Sends a byte at a time with pauses far shorter than the read time-out, or blocks without end,
// until the test is over.
class SlowServer : public ::testing::Test {
protected:
    // Runs before the members are destroyed, so a handler still waiting in /stall returns at once
    // and does not hold up the server's end for its 10 s.
    ~SlowServer() override { over->Open(); }

    // The handlers hold their own shared pointers to these, so the gates and the flag live as long
    // as a handler may use them.
    std::shared_ptr<Gate> over = std::make_shared<Gate>();
    std::shared_ptr<Gate> arrived = std::make_shared<Gate>();
    std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>>(false);
    StandInServer server{[gate = over, arrived = arrived, finished = finished](httplib::Server& s) {
        // A byte about every 20 ms keeps a read time-out from expiring, so just an overall
        // deadline can end this answer. Returning false breaks it off once the test is over.
        s.Get("/trickle", [gate, finished](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("text/plain",
                                                  [gate, finished](size_t, httplib::DataSink& sink) {
                                                      gate->WaitAtMost(20ms);
                                                      if (*finished) return false;
                                                      return sink.write("x", 1);
                                                  });
        });
        // The same without an end but with more data, so the client is busy receiving and not
        // waiting when the deadline passes.
        s.Get("/endless", [gate, finished](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider(
                "text/plain", [gate, finished](size_t, httplib::DataSink& sink) {
                    gate->WaitAtMost(5ms);
                    const std::string block(512, 'e');
                    return !*finished && sink.write(block.data(), block.size());
                });
        });
        s.Get("/stall", [gate, arrived](const httplib::Request&, httplib::Response& response) {
            // Opened before the wait, so the test knows that the request is under way and has no
            // answer yet.
            arrived->Open();
            gate->WaitAtMost(10s);
            response.set_content("late", "text/plain");
        });
    }};
};

TEST_F(SlowServer, AnAnswerThatKeepsComingFailsAtItsDeadline) {
    for (const char* path : {"/trickle", "/endless"}) {
        HttpClient client;  // the read time-out of 30 s never comes into play
        RequestOptions options{kLimit, 400ms};
        const auto start = std::chrono::steady_clock::now();
        const HttpText answer = client.Get(server.BaseUrl() + path, options);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_FALSE(answer) << path;
        EXPECT_THAT(answer.Error, HasSubstr("No complete answer within 400 ms")) << path;
        // A wide bound for slow machines that still lies well below the read time-out.
        EXPECT_LT(took, 10s) << path;
    }
    *finished = true;
}

TEST_F(SlowServer, AStopFromAnotherThreadEndsTheRequestAtOnce) {
    std::stop_source stop;
    // Stops after the server has the request, so it is the wait for the answer that is
    // interrupted, not the sending. The 10 s keep the thread from hanging if the request does not
    // arrive.
    std::thread stopper([this, &stop] {
        arrived->WaitAtMost(10s);
        stop.request_stop();
    });
    HttpClient client;
    RequestOptions options{kLimit};
    options.Stop = stop.get_token();
    const auto start = std::chrono::steady_clock::now();
    const HttpText answer = client.Get(server.BaseUrl() + "/stall", options);
    const auto took = std::chrono::steady_clock::now() - start;
    stopper.join();
    EXPECT_FALSE(answer);
    EXPECT_EQ(answer.Error, kRequestStopped);
    // The handler answers after 10 s at the latest, so less than 9 s means the stop ended the
    // request.
    EXPECT_LT(took, 9s) << "the request waited for the server instead of the stop";

    // Once stopped, nothing more is sent.
    std::ostringstream file;
    // The token stays stopped, so a second request with the same options must fail too.
    EXPECT_EQ(client.Get(server.BaseUrl() + "/trickle", file, options).Error, kRequestStopped);
    EXPECT_EQ(file.str(), "");
}

// Members are declared in the order they depend on each other: the pacing uses the clock, and the
// server's handler uses the log, the mutex and the statuses.
class BusyServer : public ::testing::Test {
protected:
    // Replaces what is left in the queue. The parameter hides the member, hence the this->.
    void Queue(std::vector<int> statuses) {
        std::lock_guard lock(mutex);
        this->statuses.assign(statuses.begin(), statuses.end());
    }

    FakeClock clock;
    // A gap of 1 s between requests, then the waits before the first, second and third retry.
    RequestPacing pacing{1s, {1s, 2s, 4s}, clock};
    RequestLog log;
    std::mutex mutex;
    std::deque<int> statuses;
    StandInServer server{[this](httplib::Server& s) {
        s.Get("/busy", [this](const httplib::Request& request, httplib::Response& response) {
            log.Add(request);
            std::lock_guard lock(mutex);
            if (!statuses.empty()) {
                response.status = statuses.front();
                statuses.pop_front();
                return;
            }
            response.set_content("fine", "text/plain");
        });
    }};

    // The options point to the fixture's one pacing, so the gap carries over from one request to
    // the next.
    RequestOptions Paced() {
        RequestOptions options{kLimit};
        options.Pacing = &pacing;
        return options;
    }
};

TEST_F(BusyServer, A503IsRetriedThreeTimesAfterGrowingWaits) {
    HttpClient client;
    // Two busy answers and then "fine": three arrivals with waits of 1 s and 2 s between them. The
    // first request has none before it to keep a gap from.
    Queue({503, 503});
    const HttpText answer = client.Get(server.BaseUrl() + "/busy", Paced());
    EXPECT_TRUE(answer) << answer.Error;
    EXPECT_EQ(answer.Body, "fine");
    EXPECT_EQ(log.All().size(), 3u);
    EXPECT_THAT(clock.Waits(), ElementsAre(1s, 2s));

    // One more 503 than there are retries: the first try and three retries make four arrivals, and
    // the last 503 becomes the result.
    Queue({503, 503, 503, 503});
    const HttpText refused = client.Get(server.BaseUrl() + "/busy", Paced());
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.Status, 503);
    EXPECT_THAT(refused.Error, HasSubstr("503"));
    EXPECT_EQ(log.All().size(), 3u + 4u);
    // The gap after the earlier request, then the three retries.
    EXPECT_THAT(clock.Waits(), ElementsAre(1s, 2s, 1s, 1s, 2s, 4s));

    // Without a pacing a 503 is an ordinary failure.
    Queue({503});
    // One arrival more and no retry. The queue is empty again afterwards.
    EXPECT_EQ(client.Get(server.BaseUrl() + "/busy", RequestOptions{kLimit}).Status, 503);
    EXPECT_EQ(log.All().size(), 3u + 4u + 1u);
}

TEST_F(BusyServer, RequestsOfOnePacingKeepTheirGapAndAWaitPastTheDeadlineFailsAtOnce) {
    HttpClient client;
    ASSERT_TRUE(client.Get(server.BaseUrl() + "/busy", Paced()));
    ASSERT_TRUE(client.Get(server.BaseUrl() + "/busy", Paced()));
    // Just the second request waits, as the first has no predecessor.
    EXPECT_THAT(clock.Waits(), ElementsAre(1s));

    // A new pacing has no earlier request, so the first try goes out without a gap. After the 503
    // the retry would wait 10 min, far beyond the 1000 ms allowed.
    RequestPacing patient(1s, {10min}, clock);
    RequestOptions options{kLimit, 1000ms};
    options.Pacing = &patient;
    Queue({503});
    const HttpText answer = client.Get(server.BaseUrl() + "/busy", options);
    EXPECT_THAT(answer.Error, HasSubstr("No complete answer within 1000 ms"));
    // Still the one wait from before: the request failed without starting the wait of 10 min.
    EXPECT_THAT(clock.Waits(), ElementsAre(1s));
}

// The steady clock, telling the test when a wait begins.
class SignallingClock final : public WaitClock {
public:
    TimePoint Now() const override { return SteadyWaitClock().Now(); }
    bool Wait(std::chrono::milliseconds duration, std::stop_token stop) override {
        // Opened before the real wait starts, so the stop may come just before it or during it;
        // the token passed on covers both.
        waiting.Open();
        return SteadyWaitClock().Wait(duration, stop);
    }
    Gate waiting;
};

TEST_F(BusyServer, AStopEndsTheWaitForTheNextTurn) {
    SignallingClock steady;
    // A gap of 50 s, far longer than the test should take, and no retries.
    RequestPacing slow(50s, {}, steady);
    HttpClient client;
    RequestOptions options{kLimit};
    options.Pacing = &slow;
    // Takes the first turn without waiting, so the next request has to wait for the gap. The stop
    // token is set after it.
    ASSERT_TRUE(client.Get(server.BaseUrl() + "/busy", options));
    std::stop_source stop;
    options.Stop = stop.get_token();
    std::thread stopper([&] {
        steady.waiting.WaitAtMost(10s);
        stop.request_stop();
    });
    const auto start = std::chrono::steady_clock::now();
    const HttpText answer = client.Get(server.BaseUrl() + "/busy", options);
    const auto took = std::chrono::steady_clock::now() - start;
    stopper.join();
    EXPECT_EQ(answer.Error, kRequestStopped);
    // Less than the gap of 50 s, so the wait was cut short and not sat out.
    EXPECT_LT(took, 40s);
    // Just the first request arrived: the stopped one was not sent.
    EXPECT_EQ(log.All().size(), 1u);
}

}  // namespace
}  // namespace sleevit
