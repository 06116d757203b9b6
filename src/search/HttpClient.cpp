#include "search/HttpClient.h"

#include <algorithm>
#include <climits>

#include "platform/Exceptions.h"

namespace sleevit {

namespace {

using Clock = std::chrono::steady_clock;
using BodySink = HttpClient::BodySink;

constexpr const char* kAcceptHeader = "Accept: text/html, */*";
constexpr const char* kUserAgent = "Mozilla/3.0 (compatible; Indy Library)";
// Cover addresses come from the catalogue's answer: they may name nothing but plain web requests.
constexpr const char* kAllowedProtocols = "http,https";

void EnsureCurlInitialised() {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!initialised) throw Exception("The HTTP library could not be initialised");
}

bool IsSuccessStatus(long status) { return status >= 200 && status <= 299; }

long ResponseStatus(CURL* easy) {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

struct TransferState {
    CURL* easy;
    const BodySink& sink;
    std::size_t maxBytes;
    std::size_t received = 0;
    bool tooLarge = false;
    bool sinkRefused = false;
    Clock::time_point lastActivity = Clock::now();
};

size_t ReceiveHeader(char*, size_t size, size_t count, void* context) {
    static_cast<TransferState*>(context)->lastActivity = Clock::now();
    return size * count;
}

// Returning fewer bytes than offered makes libcurl abandon the transfer.
size_t ReceiveBody(char* data, size_t size, size_t count, void* context) {
    auto& transfer = *static_cast<TransferState*>(context);
    const size_t length = size * count;
    transfer.lastActivity = Clock::now();
    // The body of a failed answer (a 407 before the retry with credentials, a 404 page) is no result.
    if (!IsSuccessStatus(ResponseStatus(transfer.easy))) return length;
    if (length > transfer.maxBytes - transfer.received) {
        transfer.tooLarge = true;
        return 0;
    }
    transfer.received += length;
    if (!transfer.sink(std::string_view(data, length))) {
        transfer.sinkRefused = true;
        return 0;
    }
    return length;
}

// Points the handle at one transfer's state and error buffer and adds it to the multi handle;
// undoes both when the transfer ends, so nothing dangles between transfers.
class BoundTransfer {
public:
    BoundTransfer(CURLM* multi, CURL* easy, TransferState& state, char* errorBuffer)
        : multi_(multi), easy_(easy) {
        curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(easy_, CURLOPT_HEADERDATA, &state);
        curl_easy_setopt(easy_, CURLOPT_WRITEDATA, &state);
        added_ = curl_multi_add_handle(multi_, easy_) == CURLM_OK;
    }
    ~BoundTransfer() {
        if (added_) curl_multi_remove_handle(multi_, easy_);
        curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));
        curl_easy_setopt(easy_, CURLOPT_HEADERDATA, static_cast<void*>(nullptr));
        curl_easy_setopt(easy_, CURLOPT_WRITEDATA, static_cast<void*>(nullptr));
    }
    BoundTransfer(const BoundTransfer&) = delete;
    BoundTransfer& operator=(const BoundTransfer&) = delete;
    bool Added() const { return added_; }

private:
    CURLM* multi_;
    CURL* easy_;
    bool added_ = false;
};

enum class TransferEnd { Finished, Silent, Broken };

// Drives the added transfer until it ends or no byte has arrived for the read time-out. libcurl's
// own low-speed limit counts whole seconds; waiting here counts milliseconds.
TransferEnd Drive(CURLM* multi, const TransferState& state, std::chrono::milliseconds readTimeout) {
    int running = 0;
    CURLMcode status = curl_multi_perform(multi, &running);
    while (status == CURLM_OK && running > 0) {
        const auto silentUntil = state.lastActivity + readTimeout;
        const auto now = Clock::now();
        if (now >= silentUntil) return TransferEnd::Silent;
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(silentUntil - now).count();
        status =
            curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::min<long long>(wait, INT_MAX)), nullptr);
        if (status == CURLM_OK) status = curl_multi_perform(multi, &running);
    }
    return status == CURLM_OK ? TransferEnd::Finished : TransferEnd::Broken;
}

CURLcode FinishedResult(CURLM* multi, CURL* easy) {
    int remaining = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi, &remaining)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) return message->data.result;
    }
    return CURLE_RECV_ERROR;
}

}  // namespace

HttpClient::HttpClient(std::chrono::milliseconds readTimeout) : readTimeout_(readTimeout) {
    EnsureCurlInitialised();
    multi_.reset(curl_multi_init());
    cookies_.reset(curl_share_init());
    requestHeaders_.reset(curl_slist_append(nullptr, kAcceptHeader));
    if (!multi_ || !cookies_ || !requestHeaders_) throw Exception("The HTTP client could not be created");
    curl_share_setopt(cookies_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    StartHandle();
}

std::optional<std::string> HttpClient::Get(const std::string& url, std::size_t maxBytes) {
    std::string body;
    const auto append = [&body](std::string_view chunk) {
        body.append(chunk);
        return true;
    };
    if (!Transfer(url, append, maxBytes)) return std::nullopt;
    return body;
}

bool HttpClient::Get(const std::string& url, std::ostream& file, std::size_t maxBytes) {
    const auto write = [&file](std::string_view chunk) {
        file.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        return file.good();
    };
    return Transfer(url, write, maxBytes);
}

void HttpClient::SetProxy(const ProxySettings& proxy) {
    StartHandle();
    if (proxy.Server.empty()) return;
    CURL* easy = easy_.get();
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.Server.c_str());
    // A port no socket can have must not fall back to libcurl's default proxy port.
    if (proxy.Port < 1 || proxy.Port > 65535) {
        proxyFault_ = "The proxy port " + std::to_string(proxy.Port) + " is out of range";
    } else {
        curl_easy_setopt(easy, CURLOPT_PROXYPORT, static_cast<long>(proxy.Port));
    }
    // Name and password go in their own options, never into an address that could be shown.
    if (!proxy.User.empty() || !proxy.Password.empty()) {
        curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, proxy.User.c_str());
        curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, proxy.Password.c_str());
    }
}

void HttpClient::ClearProxy() { StartHandle(); }

// Every proxy setting gets a new handle, which knows nothing of credentials an earlier proxy asked
// for. The cookies live in their own store and the open connections in the multi handle, so both
// outlast the change.
void HttpClient::StartHandle() {
    std::unique_ptr<CURL, EasyCleanup> handle(curl_easy_init());
    if (!handle) throw Exception("The HTTP client could not be created");
    CURL* easy = handle.get();
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_SHARE, cookies_.get());
    // An empty cookie file switches the cookie engine on without reading anything from disk.
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(easy, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, requestHeaders_.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, ReceiveHeader);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, ReceiveBody);
    // Basic only, and only once the proxy has answered 407: no credentials on the first request.
    curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_BASIC | CURLAUTH_ONLY));
    // An empty proxy (rather than none) keeps http_proxy and its kin out of the way, and an empty
    // exception list keeps no_proxy from bypassing a proxy the user set.
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    easy_ = std::move(handle);
    proxyFault_.reset();
}

bool HttpClient::Fail(std::string reason) {
    lastError_ = std::move(reason);
    return false;
}

bool HttpClient::Transfer(const std::string& url, const BodySink& sink, std::size_t maxBytes) {
    lastError_.clear();
    if (proxyFault_) return Fail(*proxyFault_);

    CURL* easy = easy_.get();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
    TransferState state{easy, sink, maxBytes};
    char errorText[CURL_ERROR_SIZE] = "";
    BoundTransfer bound(multi_.get(), easy, state, errorText);
    if (!bound.Added()) return Fail("The request could not be started");

    const TransferEnd end = Drive(multi_.get(), state, readTimeout_);
    if (end == TransferEnd::Silent) {
        return Fail("No answer within " + std::to_string(readTimeout_.count()) + " ms");
    }
    if (end == TransferEnd::Broken) return Fail("The request could not be run");
    const CURLcode result = FinishedResult(multi_.get(), easy);
    if (state.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        return Fail("The answer is larger than " + std::to_string(maxBytes) + " bytes");
    }
    if (state.sinkRefused) return Fail("The answer could not be stored");
    if (result != CURLE_OK) return Fail(errorText[0] != '\0' ? errorText : curl_easy_strerror(result));
    const long status = ResponseStatus(easy);
    if (!IsSuccessStatus(status)) return Fail("The server answered with status " + std::to_string(status));
    return true;
}

}  // namespace sleevit
