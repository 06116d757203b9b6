#pragma once
// A TCP socket on 127.0.0.1 at a port the system picks, for tests that need a port which refuses
// connections or a server of their own below HTTP. Closed with the object.
#include <string>

namespace sleevit::test {

class LoopbackSocket {
public:
    enum class Mode { BoundOnly, Listening };
    // BoundOnly: connecting to the port is refused. Raises std::runtime_error when no port can be had.
    explicit LoopbackSocket(Mode mode);
    ~LoopbackSocket();
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;

    int Descriptor() const { return socket_; }
    int Port() const { return port_; }
    // "http://127.0.0.1:<port>"
    std::string BaseUrl() const;

private:
    int socket_ = -1;
    int port_ = -1;
};

}  // namespace sleevit::test
