#pragma once
// A blocking HTTP client over libcurl for the search requests and the cover downloads. One
// handle serves the whole run, so cookies an answer sets go back with every later request.
// Each request brings its own options: size limit, deadline, redirects it may follow, pacing,
// and a stop request another thread can make.
#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "search/RequestPacing.h"

namespace sleevit {

// How long an answer may stay silent (no byte arriving, the connection included) before the
// request counts as failed.
constexpr std::chrono::milliseconds kDefaultReadTimeout{30000};
// How long a whole request may take, however steadily its bytes arrive: long enough for a page of
// results on a slow line, short enough that a trickling server cannot hold a search for ever.
constexpr std::chrono::milliseconds kDefaultAnswerDeadline{60000};
// The same for a cover, which is larger.
constexpr std::chrono::milliseconds kDefaultCoverDeadline{120000};

// The error of a request ended by its stop request.
inline constexpr std::string_view kRequestStopped = "The request was stopped";

// Where a request may go: never anywhere but http or https. Without allowed hosts it may go to
// any host and follows no redirect (a 30x answer fails). With them, the first address and every
// redirect target must be https on one of the hosts ("*.example.org" admits every host below
// example.org), or http or https on exactly one of the open origins; at most MaxHops redirects
// are followed.
struct RedirectPolicy {
    int MaxHops = 0;
    std::vector<std::string> AllowedHosts;
    // The host and port ("127.0.0.1:5002", see OriginOf) of each base address the user set in
    // place of a built-in one; tests point them at stand-ins.
    std::vector<std::string> OpenOrigins;
};

struct RequestOptions {
    // A body larger than this is abandoned as a failure.
    std::size_t MaxBytes = 0;
    std::chrono::milliseconds Deadline = kDefaultAnswerDeadline;
    RedirectPolicy Redirects{};
    // Empty sends the client's own User-Agent.
    std::string UserAgent{};
    // Requests to a service that limits its rate share one pacing; a 503 answer is then retried.
    RequestPacing* Pacing = nullptr;
    std::stop_token Stop{};
};

// The end of a request: an empty Error means the last answer's status was 2xx.
struct HttpResult {
    std::string Error;
    // The last answer's status; 0 when none came.
    long Status = 0;
    // Failed because the body passed MaxBytes.
    bool TooLarge = false;
    explicit operator bool() const { return Error.empty(); }
};

struct HttpText : HttpResult {
    std::string Body;
};

struct ProxySettings {
    std::string Server;
    int32_t Port = 0;
    std::string User;
    std::string Password;
};

class HttpClient {
public:
    explicit HttpClient(std::chrono::milliseconds readTimeout = kDefaultReadTimeout);
    HttpClient(HttpClient&&) noexcept = default;
    HttpClient& operator=(HttpClient&&) noexcept = default;
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;
    ~HttpClient() = default;

    // GET whose body comes back as text.
    HttpText Get(const std::string& url, const RequestOptions& options);
    // GET writing the body into an open file; on failure the file may hold part of it. Only the
    // body of the 2xx answer is written, never that of a redirect or a failed answer.
    HttpResult Get(const std::string& url, std::ostream& file, const RequestOptions& options);

    // Requests go through this HTTP proxy; its user name and password are sent only after the
    // proxy asks for them. An empty server means no proxy; a port outside 1 to 65535 makes every
    // request fail until the proxy is set again.
    void SetProxy(const ProxySettings& proxy);
    // Requests go directly, whatever proxy the environment names.
    void ClearProxy();

    // Takes the body piece by piece; returning false abandons the transfer.
    using BodySink = std::function<bool(std::string_view chunk)>;

private:
    struct Attempt;
    HttpResult Request(const std::string& url, const BodySink& sink, const RequestOptions& options);
    Attempt Transfer(const std::string& url, const BodySink& sink, const RequestOptions& options,
                     std::chrono::steady_clock::time_point deadline);
    // A new handle with the options of the whole run and no proxy.
    void StartHandle();

    struct MultiCleanup {
        void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
    };
    struct ShareCleanup {
        void operator()(CURLSH* share) const { curl_share_cleanup(share); }
    };
    struct HeaderListCleanup {
        void operator()(curl_slist* list) const { curl_slist_free_all(list); }
    };
    struct EasyCleanup {
        void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
    };
    // Declared so that the easy handle goes first: it points at the cookie store and the header list.
    std::unique_ptr<CURLM, MultiCleanup> multi_;
    // The cookies of the run, kept apart from the handle's options.
    std::unique_ptr<CURLSH, ShareCleanup> cookies_;
    std::unique_ptr<curl_slist, HeaderListCleanup> requestHeaders_;
    std::unique_ptr<CURL, EasyCleanup> easy_;
    std::chrono::milliseconds readTimeout_;
    // Set when the configured proxy cannot be used, so requests fail instead of going elsewhere.
    std::optional<std::string> proxyFault_;
};

// Why the policy keeps a request away from `address`; nothing when it may go there.
std::optional<std::string> RefusedAddress(const std::string& address, const RedirectPolicy& policy);

// The address over https when it names an allowed host over plain http (services list their
// pictures over http); every other address as it is.
std::string UpgradedToHttps(const std::string& address, const RedirectPolicy& policy);

// The host and port of an address, the port its scheme's default when none is written
// ("127.0.0.1:8080" of "http://127.0.0.1:8080/x", "example.org:443" of "https://example.org/"),
// in lower case; empty when the address cannot be read.
std::string OriginOf(const std::string& url);

}  // namespace sleevit
