/*
 * Binds to port 0 on the loopback address so that the system picks a free port, then reads the
 * chosen number back for BaseUrl and Port.
 */
#include "support/LoopbackSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace sleevit::test {

LoopbackSocket::LoopbackSocket(Mode mode) {
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // getsockname must come after bind, which assigns the port.
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        (mode == Mode::Listening && ::listen(socket_, 8) != 0) ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // A constructor that throws gets no destructor call, so the descriptor is closed here.
        if (socket_ >= 0) ::close(socket_);
        throw std::runtime_error("no port could be had on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
}

LoopbackSocket::~LoopbackSocket() { ::close(socket_); }

std::string LoopbackSocket::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

}  // namespace sleevit::test
