#include "search/StandIn.h"

#include <stdexcept>

namespace sleevit::test {

StandInServer::StandInServer(const std::function<void(httplib::Server&)>& routes) {
    // Answers go out at once instead of waiting for the client's delayed acknowledgement.
    server_.set_tcp_nodelay(true);
    routes(server_);
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("the stand-in server could not bind to 127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() only ends a server that is already running.
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

StandInServer::~StandInServer() {
    server_.stop();
    thread_.join();
}

std::string StandInServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string SeenRequest::Header(const std::string& name) const {
    const auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
}

void RequestLog::Add(const httplib::Request& request) {
    std::lock_guard lock(mutex_);
    seen_.push_back({request.target, request.headers});
}

std::vector<SeenRequest> RequestLog::All() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

void Gate::Open() {
    {
        std::lock_guard lock(mutex_);
        open_ = true;
    }
    opened_.notify_all();
}

void Gate::WaitAtMost(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    opened_.wait_for(lock, limit, [this] { return open_; });
}

StandInProxy::StandInProxy()
    : server_([this](httplib::Server& s) {
          s.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
              log_.Add(request);
              if (request.get_header_value("Proxy-Authorization") != kProxyAuthorization) {
                  response.status = 407;
                  response.set_header("Proxy-Authenticate", "Basic realm=\"stand-in\"");
                  response.set_content("credentials please", "text/plain");
                  return;
              }
              response.set_content("via proxy: " + request.target, "text/plain");
          });
      }) {}

}  // namespace sleevit::test
