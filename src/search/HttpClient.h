#pragma once
// A blocking HTTP client over libcurl for the catalogue requests and the cover downloads. One
// handle serves the whole run, so cookies an answer sets go back with every later request.
#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace sleevit {

struct ProxySettings {
    std::string Server;
    int32_t Port = 0;
    std::string User;
    std::string Password;
};

class HttpClient {
public:
    // How long an answer may stay silent (no byte arriving) before the request counts as failed.
    static constexpr std::chrono::milliseconds kDefaultReadTimeout{30000};

    explicit HttpClient(std::chrono::milliseconds readTimeout = kDefaultReadTimeout);
    HttpClient(HttpClient&&) noexcept = default;
    HttpClient& operator=(HttpClient&&) noexcept = default;
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;
    ~HttpClient() = default;

    // GET whose body comes back as text; nothing on failure. Only a 2xx answer succeeds, and a
    // body larger than maxBytes is abandoned as a failure.
    std::optional<std::string> Get(const std::string& url, std::size_t maxBytes);
    // GET writing the body into an open file; false on failure, when the file may hold part of it.
    bool Get(const std::string& url, std::ostream& file, std::size_t maxBytes);

    // Requests go through this HTTP proxy; its user name and password are sent only after the
    // proxy asks for them. An empty server means no proxy; a port outside 1 to 65535 makes every
    // request fail until the proxy is set again.
    void SetProxy(const ProxySettings& proxy);
    // Requests go directly, whatever proxy the environment names.
    void ClearProxy();

    // Why the last request failed, for messages; never holds the proxy password.
    const std::string& LastError() const { return lastError_; }

    // Takes the body piece by piece; returning false abandons the transfer.
    using BodySink = std::function<bool(std::string_view chunk)>;

private:
    bool Transfer(const std::string& url, const BodySink& sink, std::size_t maxBytes);
    // A new handle with the options of the whole run and no proxy.
    void StartHandle();
    bool Fail(std::string reason);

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
    std::string lastError_;
};

}  // namespace sleevit
