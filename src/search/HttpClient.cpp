#include "search/HttpClient.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "platform/Exceptions.h"
#include "platform/Text.h"

namespace sleevit {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using BodySink = HttpClient::BodySink;

constexpr const char* kAcceptHeader = "Accept: text/html, */*";
constexpr const char* kUserAgent = "Mozilla/3.0 (compatible; Indy Library)";
// Addresses come from the services' answers: they may name nothing but plain web requests.
constexpr const char* kAllowedProtocols = "http,https";

void EnsureCurlInitialised() {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!initialised) throw Exception("The HTTP library could not be initialised");
}

bool IsSuccessStatus(long status) { return status >= 200 && status <= 299; }

bool IsRedirectStatus(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

long ResponseStatus(CURL* easy) {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

std::string DurationText(milliseconds duration) { return std::to_string(duration.count()) + " ms"; }

milliseconds Remaining(Clock::time_point deadline) {
    return std::max(milliseconds{0}, std::chrono::floor<milliseconds>(deadline - Clock::now()));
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
    // The body of any other answer (a redirect, a 407 before the retry with credentials, a 404
    // page, a 503 before its retry) is no result.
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

enum class TransferEnd { Finished, Silent, Late, Stopped, Broken };

// Drives the added transfer until it ends, no byte has arrived for the read time-out, the
// deadline has passed or a stop is requested. libcurl's own low-speed limit counts whole seconds;
// waiting here counts milliseconds.
TransferEnd Drive(CURLM* multi, const TransferState& state, milliseconds readTimeout,
                  Clock::time_point deadline, const std::stop_token& stop) {
    int running = 0;
    CURLMcode status = curl_multi_perform(multi, &running);
    while (status == CURLM_OK && running > 0) {
        if (stop.stop_requested()) return TransferEnd::Stopped;
        const auto silentUntil = state.lastActivity + readTimeout;
        const auto now = Clock::now();
        if (now >= silentUntil) return TransferEnd::Silent;
        if (now >= deadline) return TransferEnd::Late;
        const auto wait = std::chrono::ceil<milliseconds>(std::min(silentUntil, deadline) - now).count();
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

struct UrlCleanup {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::string UrlPart(CURLU* url, CURLUPart part, unsigned int flags = 0) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr) return {};
    std::string value(text);
    curl_free(text);
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return value;
}

struct AddressParts {
    std::string Scheme;
    std::string Host;
    // "host:port", the port the scheme's default when none is written.
    std::string Origin;
};

AddressParts ReadAddress(const std::string& address) {
    std::unique_ptr<CURLU, UrlCleanup> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) return {};
    AddressParts parts{UrlPart(url.get(), CURLUPART_SCHEME), UrlPart(url.get(), CURLUPART_HOST), {}};
    const std::string port = UrlPart(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!parts.Host.empty() && !port.empty()) parts.Origin = parts.Host + ":" + port;
    return parts;
}

bool IsWebScheme(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

bool HostMatches(const std::string& host, std::string_view pattern) {
    if (pattern.starts_with("*.")) {
        const std::string_view domain = pattern.substr(1);  // ".example.org"
        return host.size() > domain.size() && std::string_view(host).ends_with(domain);
    }
    return host == pattern;
}

bool IsOpenOrigin(const AddressParts& target, const RedirectPolicy& policy) {
    return std::find(policy.OpenOrigins.begin(), policy.OpenOrigins.end(), target.Origin) !=
           policy.OpenOrigins.end();
}

bool OnAllowedHost(const AddressParts& target, const RedirectPolicy& policy) {
    return std::any_of(policy.AllowedHosts.begin(), policy.AllowedHosts.end(),
                       [&](const std::string& pattern) { return HostMatches(target.Host, pattern); });
}

// Holds a turn of the pacing for as long as one transfer runs.
class PacingTurn {
public:
    explicit PacingTurn(RequestPacing* pacing) : pacing_(pacing) {}
    bool Begin(const std::stop_token& stop, milliseconds budget) {
        taken_ = pacing_ == nullptr || pacing_->BeginTurn(stop, budget);
        return taken_;
    }
    ~PacingTurn() {
        if (taken_ && pacing_ != nullptr) pacing_->EndTurn();
    }
    PacingTurn(const PacingTurn&) = delete;
    PacingTurn& operator=(const PacingTurn&) = delete;

private:
    RequestPacing* pacing_;
    bool taken_ = false;
};

}  // namespace

// One transfer's end: the status of its answer, where a redirect points, or why it failed.
struct HttpClient::Attempt {
    std::string Error;
    long Status = 0;
    std::string RedirectUrl{};
    bool TooLarge = false;
};

std::string OriginOf(const std::string& url) { return ReadAddress(url).Origin; }

std::optional<std::string> RefusedAddress(const std::string& address, const RedirectPolicy& policy) {
    const AddressParts target = ReadAddress(address);
    if (target.Host.empty() || !IsWebScheme(target.Scheme))
        return "The address " + address + " is refused: only http and https are allowed";
    if (policy.AllowedHosts.empty() || IsOpenOrigin(target, policy) ||
        (target.Scheme == "https" && OnAllowedHost(target, policy)))
        return std::nullopt;
    std::string hosts;
    for (const auto& pattern : policy.AllowedHosts) hosts += (hosts.empty() ? "" : ", ") + pattern;
    return "The address " + address + " is refused: only https to " + hosts + " is allowed";
}

std::string UpgradedToHttps(const std::string& address, const RedirectPolicy& policy) {
    const AddressParts target = ReadAddress(address);
    constexpr std::string_view kHttp = "http:";
    if (target.Scheme != "http" || !EqualsIgnoreAsciiCase(address.substr(0, kHttp.size()), kHttp) ||
        IsOpenOrigin(target, policy) || !OnAllowedHost(target, policy))
        return address;
    return "https:" + address.substr(kHttp.size());
}

HttpClient::HttpClient(milliseconds readTimeout) : readTimeout_(readTimeout) {
    EnsureCurlInitialised();
    multi_.reset(curl_multi_init());
    cookies_.reset(curl_share_init());
    requestHeaders_.reset(curl_slist_append(nullptr, kAcceptHeader));
    if (!multi_ || !cookies_ || !requestHeaders_) throw Exception("The HTTP client could not be created");
    curl_share_setopt(cookies_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    StartHandle();
}

HttpText HttpClient::Get(const std::string& url, const RequestOptions& options) {
    HttpText text;
    const auto append = [&text](std::string_view chunk) {
        text.Body.append(chunk);
        return true;
    };
    static_cast<HttpResult&>(text) = Request(url, append, options);
    if (!text) text.Body.clear();
    return text;
}

HttpResult HttpClient::Get(const std::string& url, std::ostream& file, const RequestOptions& options) {
    const auto write = [&file](std::string_view chunk) {
        file.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        return file.good();
    };
    return Request(url, write, options);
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
    // Redirects are followed here, one checked hop at a time, never by libcurl.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_SHARE, cookies_.get());
    // An empty cookie file switches the cookie engine on without reading anything from disk.
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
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

HttpResult HttpClient::Request(const std::string& url, const BodySink& sink, const RequestOptions& options) {
    if (proxyFault_) return {*proxyFault_};
    const auto deadline = Clock::now() + options.Deadline;
    const std::string late = "No complete answer within " + DurationText(options.Deadline);
    // No time left (a result page's deadline has passed): nothing is started.
    if (options.Deadline <= milliseconds{0}) return {late};
    std::vector<std::string> visited{url};
    size_t retries = 0;
    while (true) {
        if (options.Stop.stop_requested()) return {std::string(kRequestStopped)};
        const std::string& address = visited.back();
        if (auto refused = RefusedAddress(address, options.Redirects)) return {*refused};
        Attempt attempt;
        {
            PacingTurn turn(options.Pacing);
            if (!turn.Begin(options.Stop, Remaining(deadline)))
                return {options.Stop.stop_requested() ? std::string(kRequestStopped) : late};
            attempt = Transfer(address, sink, options, deadline);
        }
        if (!attempt.Error.empty()) return {attempt.Error, attempt.Status, attempt.TooLarge};
        const long status = attempt.Status;
        if (status == 503 && options.Pacing != nullptr && retries < options.Pacing->RetryWaits().size()) {
            const milliseconds wait = options.Pacing->RetryWaits()[retries++];
            if (wait > Remaining(deadline)) return {late, status};
            if (!options.Pacing->Clock().Wait(wait, options.Stop))
                return {std::string(kRequestStopped), status};
            continue;
        }
        if (IsRedirectStatus(status) && !options.Redirects.AllowedHosts.empty()) {
            if (attempt.RedirectUrl.empty()) return {"A redirect without a target from " + address, status};
            if (visited.size() > static_cast<size_t>(options.Redirects.MaxHops)) {
                return {"More than " + std::to_string(options.Redirects.MaxHops) + " redirects from " + url,
                        status};
            }
            if (std::find(visited.begin(), visited.end(), attempt.RedirectUrl) != visited.end())
                return {"A redirect loop through " + attempt.RedirectUrl, status};
            visited.push_back(std::move(attempt.RedirectUrl));
            continue;
        }
        if (!IsSuccessStatus(status))
            return {"The server answered with status " + std::to_string(status), status};
        return {{}, status};
    }
}

HttpClient::Attempt HttpClient::Transfer(const std::string& url, const BodySink& sink,
                                         const RequestOptions& options, Clock::time_point deadline) {
    CURL* easy = easy_.get();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT,
                     options.UserAgent.empty() ? kUserAgent : options.UserAgent.c_str());
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.MaxBytes));
    TransferState state{easy, sink, options.MaxBytes};
    char errorText[CURL_ERROR_SIZE] = "";
    BoundTransfer bound(multi_.get(), easy, state, errorText);
    if (!bound.Added()) return {"The request could not be started"};
    // A stop from another thread wakes the wait for the next bytes at once.
    const std::stop_callback wake(options.Stop, [multi = multi_.get()] { curl_multi_wakeup(multi); });

    switch (Drive(multi_.get(), state, readTimeout_, deadline, options.Stop)) {
        case TransferEnd::Silent:
            return {"No answer within " + DurationText(readTimeout_)};
        case TransferEnd::Late:
            return {"No complete answer within " + DurationText(options.Deadline)};
        case TransferEnd::Stopped:
            return {std::string(kRequestStopped)};
        case TransferEnd::Broken:
            return {"The request could not be run"};
        case TransferEnd::Finished:
            break;
    }
    const CURLcode result = FinishedResult(multi_.get(), easy);
    if (state.tooLarge || result == CURLE_FILESIZE_EXCEEDED)
        return {"The answer is larger than " + std::to_string(options.MaxBytes) + " bytes", 0, {}, true};
    if (state.sinkRefused) return {"The answer could not be stored"};
    if (result != CURLE_OK) return {errorText[0] != '\0' ? errorText : curl_easy_strerror(result)};
    Attempt attempt{{}, ResponseStatus(easy)};
    if (IsRedirectStatus(attempt.Status)) {
        const char* target = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &target) == CURLE_OK && target != nullptr)
            attempt.RedirectUrl = target;
    }
    return attempt;
}

}  // namespace sleevit
