#pragma once
// Stand-in servers for the search tests: cpp-httplib on 127.0.0.1 in the test process, on a port
// the system picks, so no test talks to anything beyond this machine.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/LoopbackSocket.h"

namespace sleevit::test {

class StandInServer {
public:
    // `routes` registers the handlers before the server starts listening.
    explicit StandInServer(const std::function<void(httplib::Server&)>& routes);
    ~StandInServer();
    StandInServer(const StandInServer&) = delete;
    StandInServer& operator=(const StandInServer&) = delete;

    int Port() const { return port_; }
    // "http://127.0.0.1:<port>"
    std::string BaseUrl() const;

private:
    httplib::Server server_;
    int port_ = -1;
    std::thread thread_;
};

// What a stand-in server saw of each request, for the test to look at afterwards.
struct SeenRequest {
    std::string target;  // the request target exactly as sent
    httplib::Headers headers;
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const { return headers.count(name) > 0; }
};

class RequestLog {
public:
    void Add(const httplib::Request& request);
    std::vector<SeenRequest> All() const;

private:
    mutable std::mutex mutex_;
    std::vector<SeenRequest> seen_;
};

// Holds a handler back until the test lets it go (or a safety limit passes).
class Gate {
public:
    void Open();
    void WaitAtMost(std::chrono::milliseconds limit);

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

// The proxy user "user" with the password "p@ss:w/rd", whose @, : and / would break it inside an address.
constexpr const char* kProxyUser = "user";
constexpr const char* kProxyPassword = "p@ss:w/rd";
// "user:p@ss:w/rd" in Base64.
constexpr const char* kProxyAuthorization = "Basic dXNlcjpwQHNzOncvcmQ=";

// A stand-in HTTP proxy: it sees requests in absolute form, answers 407 with a basic challenge
// until a request carries kProxyAuthorization, then answers "via proxy: <target>" itself.
class StandInProxy {
public:
    StandInProxy();
    int Port() const { return server_.Port(); }
    std::string BaseUrl() const { return server_.BaseUrl(); }
    std::vector<SeenRequest> Seen() const { return log_.All(); }

private:
    RequestLog log_;
    StandInServer server_;
};

// A port on 127.0.0.1 that is bound but not listening, so connecting to it is refused.
class RefusingPort {
public:
    std::string BaseUrl() const { return socket_.BaseUrl(); }

private:
    LoopbackSocket socket_{LoopbackSocket::Mode::BoundOnly};
};

}  // namespace sleevit::test
