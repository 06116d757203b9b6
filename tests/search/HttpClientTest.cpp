/*
 * Runs HttpClient against servers and proxies started inside the test process, so a test decides
 * what the other side answers and compares that with what Get hands back. The handlers given to
 * StandInServer run while Get waits for them. What they share with the test, a RequestLog, a Gate
 * or a counter, is declared before the server or held by shared_ptr, so that it lives as long as
 * they may use it. Two forms of Get are covered: one returns the body in an HttpText, the other
 * writes it to a stream and returns an HttpResult.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <thread>

#include "search/HttpClient.h"
#include "search/StandIn.h"
#include "support/TestFiles.h"

namespace sleevit {
namespace {

using namespace std::chrono_literals;
using test::Gate;
using test::RefusingPort;
using test::RequestLog;
using test::StandInProxy;
using test::StandInServer;
using ::testing::HasSubstr;
using ::testing::Not;

// 1 << 20 is 1,048,576 bytes, far above the bodies fetched with it, so a failure in those tests
// cannot come from the size limit.
constexpr std::size_t kGenerousLimit = 1 << 20;

// Gives the byte limit alone; any other option a request may have keeps its default.
RequestOptions Limit(std::size_t maxBytes) { return {maxBytes}; }

// The body of a successful answer; nothing when the request failed.
std::optional<std::string> BodyOf(const HttpText& answer) {
    // Success is taken from the answer itself and not from the length of Body: a successful answer
    // without a body gives an empty string, a failed one gives nullopt, and nullopt equals no
    // string in a comparison.
    return answer ? std::optional(answer.Body) : std::nullopt;
}
// Short enough that a stalled answer costs the test a fraction of a second.
constexpr auto kShortReadTimeout = 150ms;

// Both forms of Get fetch the same page, so the log has to hold exactly two requests.
TEST(HttpClient, SendsItsHeadersAndReturnsTheBody) {
    RequestLog log;
    StandInServer server([&](httplib::Server& s) {
        s.Get("/page", [&](const httplib::Request& request, httplib::Response& response) {
            log.Add(request);
            response.set_content("<html>answer</html>", "text/html");
        });
    });
    HttpClient client;
    EXPECT_EQ(BodyOf(client.Get(server.BaseUrl() + "/page", Limit(kGenerousLimit))), "<html>answer</html>");
    std::ostringstream file;
    EXPECT_TRUE(client.Get(server.BaseUrl() + "/page", file, Limit(kGenerousLimit)));
    EXPECT_EQ(file.str(), "<html>answer</html>");

    const auto seen = log.All();
    // An ASSERT, because indexing a shorter vector below would read past its end.
    ASSERT_EQ(seen.size(), 2u);
    // Header values are compared in full, so a change to either in the client has to be made here
    // too.
    EXPECT_EQ(seen[0].Header("Accept"), "text/html, */*");
    EXPECT_EQ(seen[0].Header("User-Agent"), "Mozilla/3.0 (compatible; Indy Library)");
}

TEST(HttpClient, OnlyA2xxAnswerSucceedsAndRedirectsAreNotFollowed) {
    RequestLog elsewhere;
    StandInServer server([&](httplib::Server& s) {
        // The status to answer with is part of the address, so one handler serves all the cases:
        // /status/404 puts "404" into matches[1] and answers 404 with "body of 404".
        s.Get(R"(/status/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            response.status = std::stoi(request.matches[1]);
            // The redirect leads to a page that works and keeps a log. A client that followed it
            // would end with a 200 and leave an entry there, so both checks would notice.
            if (response.status == 302) response.set_header("Location", "/elsewhere");
            // HTTP allows a 204 no body. The failing statuses do get one, which gives the checks
            // below something that must not come through.
            if (response.status != 204)
                response.set_content("body of " + request.matches[1].str(), "text/plain");
        });
        s.Get("/elsewhere", [&](const httplib::Request& request, httplib::Response& response) {
            elsewhere.Add(request);
            response.set_content("redirected", "text/plain");
        });
    });
    struct Case {
        int status;
        bool succeeds;
    };
    // 299 is the last status that counts as success; 302 stands for the ones just above that
    // range.
    for (const Case c : {Case{200, true}, Case{204, true}, Case{299, true}, Case{302, false},
                         Case{404, false}, Case{500, false}}) {
        HttpClient client;
        const std::string url = server.BaseUrl() + "/status/" + std::to_string(c.status);
        const HttpText text = client.Get(url, Limit(kGenerousLimit));
        EXPECT_EQ(static_cast<bool>(text), c.succeeds) << c.status;
        // The status is kept for a failed answer as well, since the server did reply.
        EXPECT_EQ(text.Status, c.status);
        std::ostringstream file;
        const HttpResult written = client.Get(url, file, Limit(kGenerousLimit));
        EXPECT_EQ(static_cast<bool>(written), c.succeeds) << c.status;
        if (!c.succeeds) {
            EXPECT_EQ(text.Body, "") << "the body of a failed answer is no result: " << c.status;
            // The stream has to stay untouched, so the client cannot pass a body on before it
            // knows the status.
            EXPECT_EQ(file.str(), "") << "the body of a failed answer is no result: " << c.status;
            EXPECT_THAT(text.Error, HasSubstr(std::to_string(c.status)));
            EXPECT_THAT(written.Error, HasSubstr(std::to_string(c.status)));
        }
    }
    // Checked after the loop, so it covers the 302 case in both forms of Get.
    EXPECT_TRUE(elsewhere.All().empty());
}

TEST(HttpClient, ARefusedConnectionFails) {
    RefusingPort refusing;
    HttpClient client;
    const HttpText answer = client.Get(refusing.BaseUrl() + "/page", Limit(kGenerousLimit));
    EXPECT_FALSE(answer);
    EXPECT_FALSE(answer.Error.empty());
    // No answer arrived, so there is no status to report; 0 tells this apart from a server that
    // replied with a failure.
    EXPECT_EQ(answer.Status, 0);
}

// The server falls silent at two different points: before it has sent any header, and after half
// of the body.
TEST(HttpClient, AnAnswerThatFallsSilentLongerThanTheReadTimeoutFails) {
    // The handlers hold their own copies of the pointers, so a gate stays alive for a handler that
    // is still waiting on it.
    auto beforeHeaders = std::make_shared<Gate>();
    auto midBody = std::make_shared<Gate>();
    StandInServer server([beforeHeaders, midBody](httplib::Server& s) {
        s.Get("/before-headers", [beforeHeaders](const httplib::Request&, httplib::Response& response) {
            // The wait ends by itself after 5 s even if the gate stays shut, so a handler cannot
            // hang for good. That is still far longer than the client's 150 ms.
            beforeHeaders->WaitAtMost(5s);
            response.set_content("late", "text/plain");
        });
        s.Get("/mid-body", [midBody](const httplib::Request&, httplib::Response& response) {
            // Eight bytes are announced and sent in two calls of four. The call at offset 0 writes
            // at once; the one at offset 4 waits at the gate, so the client has the headers and
            // "abcd" when the silence begins.
            response.set_content_provider(8, "text/plain",
                                          [midBody](size_t offset, size_t, httplib::DataSink& sink) {
                                              if (offset > 0) midBody->WaitAtMost(5s);
                                              sink.write("abcd", 4);
                                              return true;
                                          });
        });
    });
    for (const auto& [path, gate] :
         {std::pair{"/before-headers", beforeHeaders}, std::pair{"/mid-body", midBody}}) {
        HttpClient client(kShortReadTimeout);
        const HttpText answer = client.Get(server.BaseUrl() + path, Limit(kGenerousLimit));
        // Had the client waited for the server's own limit, the whole answer would have arrived.
        gate->Open();
        // For /mid-body this also shows that the half that did arrive is not handed out as a
        // result.
        EXPECT_EQ(BodyOf(answer), std::nullopt) << path;
        // The text repeats the value of kShortReadTimeout, so the two have to change together.
        EXPECT_THAT(answer.Error, HasSubstr("150 ms")) << path;
    }
}

TEST(HttpClient, AnAnswerThatKeepsArrivingSlowlyIsNoTimeout) {
    StandInServer server([](httplib::Server& s) {
        s.Get("/trickle", [](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
                // The offset counts the body bytes already sent: the calls at 0 to 5 each write
                // one x, and the call at 6 ends the body. Without done() the client would go on
                // waiting for another chunk.
                if (offset >= 6) {
                    sink.done();
                    return true;
                }
                std::this_thread::sleep_for(80ms);
                sink.write("x", 1);
                return true;
            });
        });
    });
    // Six pauses of 80 ms add up to more than the time-out; none of them alone comes near it.
    HttpClient client(400ms);
    EXPECT_EQ(BodyOf(client.Get(server.BaseUrl() + "/trickle", Limit(kGenerousLimit))), "xxxxxx");
}

TEST(HttpClient, CookiesSetByOneAnswerGoWithLaterRequests) {
    RequestLog log;
    StandInServer server([&](httplib::Server& s) {
        s.Get("/first", [&](const httplib::Request& request, httplib::Response& response) {
            log.Add(request);
            // The path makes the cookie valid for /cover.jpg as well. It is an attribute for the
            // client only, so the Cookie header expected below holds just the name and the value.
            response.set_header("Set-Cookie", "session-id=123-4567; Path=/");
            response.set_content("first", "text/plain");
        });
        s.Get("/cover.jpg", [&](const httplib::Request& request, httplib::Response& response) {
            log.Add(request);
            response.set_content("jpeg", "image/jpeg");
        });
    });
    HttpClient client;
    // Setting the proxy anew starts the options over (as at start-up, before any request); the
    // cookies stay.
    client.ClearProxy();
    ASSERT_TRUE(client.Get(server.BaseUrl() + "/first", Limit(kGenerousLimit)));
    // Comes between the answer that sets the cookie and the request that must carry it, so a reset
    // that dropped cookies would show.
    client.ClearProxy();
    std::ostringstream file;
    // Uses the stream form, while the cookie came in through the text form: both share one set of
    // cookies.
    ASSERT_TRUE(client.Get(server.BaseUrl() + "/cover.jpg", file, Limit(kGenerousLimit)));

    const auto seen = log.All();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[0].HasHeader("Cookie"));
    EXPECT_EQ(seen[1].Header("Cookie"), "session-id=123-4567");
    // A new client (a new run) starts without them.
    HttpClient nextRun;
    ASSERT_TRUE(nextRun.Get(server.BaseUrl() + "/first", Limit(kGenerousLimit)));
    EXPECT_FALSE(log.All().back().HasHeader("Cookie"));
}

TEST(HttpClient, AnAnswerLargerThanTheLimitIsAbandoned) {
    constexpr std::size_t kLimit = 1000;
    // Atomic because the server may run the handler on a thread of its own, and shared so that the
    // handler keeps the counter alive.
    auto sent = std::make_shared<std::atomic<std::size_t>>(0);
    StandInServer server([sent](httplib::Server& s) {
        s.Get(R"(/sized/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(std::string(std::stoul(request.matches[1]), 'a'), "text/plain");
        });
        // No length announced: only counting the bytes as they come can stop this one.
        s.Get("/endless", [sent](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("text/plain", [sent](size_t, httplib::DataSink& sink) {
                const std::string block(4096, 'b');
                // Returning false breaks the answer off: either the write failed because the
                // client has gone, or 64 MiB have been sent. The second bound ends the handler
                // even for a client that never stops reading.
                if (*sent > (64u << 20) || !sink.write(block.data(), block.size())) return false;
                *sent += block.size();
                return true;
            });
        });
    });
    HttpClient client;
    // The limit is inclusive: 1000 bytes pass and 1001 fail.
    EXPECT_EQ(BodyOf(client.Get(server.BaseUrl() + "/sized/1000", Limit(kLimit))), std::string(kLimit, 'a'));
    const HttpText tooLarge = client.Get(server.BaseUrl() + "/sized/1001", Limit(kLimit));
    EXPECT_EQ(BodyOf(tooLarge), std::nullopt);
    EXPECT_THAT(tooLarge.Error, HasSubstr("larger than 1000 bytes"));
    std::ostringstream file;
    const HttpResult endless = client.Get(server.BaseUrl() + "/endless", file, Limit(kLimit));
    EXPECT_FALSE(endless);
    // Part of the body may already be in the stream when the limit is hit, so it need not be
    // empty, but it never holds more than 1000 bytes. A single block of 4096 already goes beyond
    // that.
    EXPECT_LE(file.str().size(), kLimit);
    EXPECT_THAT(endless.Error, HasSubstr("larger than 1000 bytes"));
}

TEST(HttpClient, FetchesNothingButHttpAndHttps) {
    test::TempDir dir;
    // The file really exists, so reading it would succeed if the scheme were let through.
    test::WriteFileBytes(dir / "secret.txt", test::Text("local file"));
    HttpClient client;
    for (const std::string& url :
         {"file://" + (dir / "secret.txt").string(), std::string("ftp://127.0.0.1:1/x"),
          std::string("dict://127.0.0.1:1/x"), std::string("gopher://127.0.0.1:1/x")}) {
        std::ostringstream file;
        EXPECT_FALSE(client.Get(url, file, Limit(kGenerousLimit))) << url;
        EXPECT_EQ(file.str(), "") << url;
    }
}

using test::kProxyAuthorization;

TEST(HttpClient, ProxyCredentialsAreSentOnlyAfterTheProxyAsksForThem) {
    StandInProxy proxy;
    // Nothing listens at the target itself, so only the proxy can answer.
    RefusingPort target;
    HttpClient client;
    client.SetProxy({"127.0.0.1", proxy.Port(), test::kProxyUser, test::kProxyPassword});

    // The encoded space in the query shows that the address reaches the proxy unchanged.
    const std::string url = target.BaseUrl() + "/onca/xml?Keywords=a%20b";
    EXPECT_EQ(BodyOf(client.Get(url, Limit(kGenerousLimit))), "via proxy: " + url);
    const auto seen = proxy.Seen();
    // One Get makes two requests: the first goes without credentials, and once the proxy has asked
    // for them the same address is requested again with them.
    ASSERT_EQ(seen.size(), 2u);
    // A plain http request through a proxy names the whole address as its target, not just the
    // path.
    EXPECT_EQ(seen[0].target, url);
    EXPECT_FALSE(seen[0].HasHeader("Proxy-Authorization"));
    EXPECT_EQ(seen[1].target, url);
    EXPECT_EQ(seen[1].Header("Proxy-Authorization"), kProxyAuthorization);

    // A proxy set anew has not asked yet.
    client.SetProxy({"127.0.0.1", proxy.Port(), test::kProxyUser, test::kProxyPassword});
    EXPECT_TRUE(client.Get(url, Limit(kGenerousLimit)));
    const auto again = proxy.Seen();
    // Seen() keeps counting from the start: two requests of the first Get and two of this one, so
    // the new pair is at 2 and 3.
    ASSERT_EQ(again.size(), 4u);
    EXPECT_FALSE(again[2].HasHeader("Proxy-Authorization"));
    EXPECT_EQ(again[3].Header("Proxy-Authorization"), kProxyAuthorization);
}

TEST(HttpClient, AProxyThatRefusesTheCredentialsFailsTheRequest) {
    StandInProxy proxy;
    RefusingPort target;
    HttpClient client;
    client.SetProxy({"127.0.0.1", proxy.Port(), test::kProxyUser, "wrong-secret"});
    std::ostringstream file;
    const HttpResult refused = client.Get(target.BaseUrl() + "/cover.jpg", file, Limit(kGenerousLimit));
    EXPECT_FALSE(refused);
    EXPECT_EQ(file.str(), "");
    // 407 is the proxy's demand for credentials. Getting it again after they were sent ends the
    // request as a failure.
    EXPECT_THAT(refused.Error, HasSubstr("407"));
    // The message names the status but must not repeat the password that was set.
    EXPECT_THAT(refused.Error, Not(HasSubstr("wrong-secret")));
}

TEST(HttpClient, ClearingTheProxySendsRequestsDirectly) {
    StandInProxy proxy;
    StandInServer direct([](httplib::Server& s) {
        s.Get("/page", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("direct", "text/plain");
        });
    });
    HttpClient client;
    client.SetProxy({"127.0.0.1", proxy.Port(), test::kProxyUser, test::kProxyPassword});
    client.ClearProxy();
    EXPECT_EQ(BodyOf(client.Get(direct.BaseUrl() + "/page", Limit(kGenerousLimit))), "direct");
    EXPECT_TRUE(proxy.Seen().empty());
}

TEST(HttpClient, AProxyPortNoSocketCanHaveFailsInsteadOfGoingElsewhere) {
    StandInServer direct([](httplib::Server& s) {
        s.Get("/page", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("direct", "text/plain");
        });
    });
    // Valid ports run from 1 to 65535. Cut down to 16 bits, 65536 would become 0 and 70000 would
    // become 4464, a port nobody asked for. The direct server is up, so a client that ignored the
    // proxy would return "direct".
    for (const int32_t port : {0, -1, 65536, 70000}) {
        HttpClient client;
        client.SetProxy({"127.0.0.1", port, "", ""});
        const HttpText answer = client.Get(direct.BaseUrl() + "/page", Limit(kGenerousLimit));
        EXPECT_EQ(BodyOf(answer), std::nullopt) << port;
        EXPECT_THAT(answer.Error, HasSubstr("out of range")) << port;
    }
}

// Sets environment variables for one test and restores them afterwards.
class ScopedEnvironment {
public:
    // Keeps the pointer to the name without copying the text, so the name has to outlive this
    // object; string literals do.
    void Set(const char* name, const std::string& value) {
        const char* old = std::getenv(name);
        // The old value is copied before setenv runs, which may invalidate the pointer from
        // getenv. A separate flag tells an unset variable from an empty one.
        saved_.push_back({name, old != nullptr, old ? old : ""});
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        // Backwards, so that a name set twice ends at its first state: unset, then "a", then "b"
        // is undone to "a" and then to unset.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->existed)
                setenv(it->name, it->value.c_str(), 1);
            else
                unsetenv(it->name);
        }
    }

private:
    struct Saved {
        const char* name;
        bool existed;
        std::string value;
    };
    std::vector<Saved> saved_;
};

TEST(HttpClient, ProxyEnvironmentVariablesChangeNothing) {
    StandInProxy proxy;
    StandInServer direct([](httplib::Server& s) {
        s.Get("/page", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("direct", "text/plain");
        });
    });
    ScopedEnvironment environment;
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        environment.Set(name, proxy.BaseUrl());
    }
    environment.Set("no_proxy", "*");
    environment.Set("NO_PROXY", "*");

    // Created once the variables are set, so it would meet them whether it read them now or at the
    // request.
    HttpClient client;
    EXPECT_EQ(BodyOf(client.Get(direct.BaseUrl() + "/page", Limit(kGenerousLimit))), "direct");
    EXPECT_TRUE(proxy.Seen().empty()) << "a proxy from the environment was used";

    // Nothing answers at this target, so a successful Get must have gone through the proxy in
    // spite of no_proxy.
    RefusingPort target;
    client.SetProxy({"127.0.0.1", proxy.Port(), test::kProxyUser, test::kProxyPassword});
    EXPECT_TRUE(client.Get(target.BaseUrl() + "/page", Limit(kGenerousLimit)))
        << "no_proxy bypassed the set proxy";
}

}  // namespace
}  // namespace sleevit
