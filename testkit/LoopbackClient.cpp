/*
 * Opens loopback TCP connections with Nagle off, sends every byte and reads with deadlines
 * enforced through poll. A failure while connecting or sending throws runtime_error carrying the
 * errno text, while Read and WaitClosed report through what they return. A move leaves the source
 * at -1, so only one object closes the descriptor.
 */
#include "testkit/LoopbackClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace tellmark::test {

namespace {

// The message reads errno, so this must be called right after the call that failed.
[[noreturn]] void Fail(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// Every send leaves at once as its own segment.
void NoDelay(int fd) {
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

}  // namespace

LoopbackClient::LoopbackClient(std::uint16_t port, const std::string& from) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        Fail("socket");
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (::inet_pton(AF_INET, from.c_str(), &local.sin_addr) != 1)
        Fail("inet_pton");
    // Binding before connecting makes the server see this address as the peer.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
        Fail("bind");
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
        Fail("connect");
    }
    NoDelay(fd_);
}

LoopbackClient LoopbackClient::V6(std::uint16_t port) {
    // Uses the private default constructor, then fills in the descriptor.
    LoopbackClient client;
    client.fd_ = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (client.fd_ < 0)
        Fail("socket");
    sockaddr_in6 server{};
    server.sin6_family = AF_INET6;
    server.sin6_port = htons(port);
    server.sin6_addr = in6addr_loopback;
    if (::connect(client.fd_, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
        Fail("connect");
    }
    NoDelay(client.fd_);
    return client;
}

LoopbackClient::LoopbackClient(LoopbackClient&& other) noexcept : fd_(other.fd_) {
    // The source's destructor then finds -1 and closes nothing.
    other.fd_ = -1;
}

LoopbackClient::~LoopbackClient() {
    Close();
}

void LoopbackClient::Close() {
    if (fd_ >= 0)
        ::close(fd_);
    // Resetting to -1 makes a second Close, or the destructor after Close, a no-op.
    fd_ = -1;
}

void LoopbackClient::Send(std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a closed peer into an error that throws, instead of a SIGPIPE that
        // would end the test process.
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0)
            Fail("send");
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::string LoopbackClient::Read(std::size_t n, std::chrono::milliseconds limit) {
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (out.size() < n) {
        // The time left is recomputed on each round, so the whole call stays within the limit:
        // with a 5000 ms limit and 3000 ms already spent, poll gets 2000 ms.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{fd_, POLLIN, 0};
        // A timeout or error returns what has arrived so far; the caller sees a short string.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buffer[4096];
        // Asks for no more than the bytes still wanted, so a later message stays in the socket.
        const ssize_t got = ::recv(fd_, buffer, std::min(sizeof buffer, n - out.size()), 0);
        if (got <= 0)
            break;
        out.append(buffer, static_cast<std::size_t>(got));
    }
    return out;
}

bool LoopbackClient::WaitClosed(std::string& received, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return false;
        char buffer[4096];
        const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
        // Zero bytes means an orderly close by the server.
        if (got == 0)
            return true;
        if (got < 0)
            return errno == ECONNRESET;
        received.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace tellmark::test
