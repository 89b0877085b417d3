#include "units/UnitPing.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>

namespace tellmark {

namespace {

constexpr std::size_t kHeaderSize = 8;
constexpr std::uint16_t kSequence = 1;

// The Internet checksum of the ICMP message.
std::uint16_t Checksum(const std::uint8_t* data, std::size_t size) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        sum += static_cast<std::uint32_t>(data[i] << 8 | data[i + 1]);
    if (size % 2 != 0)
        sum += static_cast<std::uint32_t>(data[size - 1] << 8);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

class IcmpSocket {
  public:
    // The datagram socket where the system allows it, else a raw one.
    IcmpSocket() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd_ >= 0)
            return;
        const int datagramError = errno;
        fd_ = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd_ >= 0) {
            raw_ = true;
            return;
        }
        throw PingError(
            "Unable to ping: the system refuses this program an ICMP socket (" +
            std::string(std::strerror(datagramError)) +
            ").\n\r\n\rAllow unprivileged ping for its group (sysctl net.ipv4.ping_group_range) "
            "or give it the CAP_NET_RAW capability.");
    }
    ~IcmpSocket() { ::close(fd_); }
    IcmpSocket(const IcmpSocket&) = delete;
    IcmpSocket& operator=(const IcmpSocket&) = delete;

    int fd() const { return fd_; }
    // A raw socket receives the IP header before the ICMP message, and every ICMP message of the
    // host; a datagram socket only the messages of its own echo identifier.
    bool raw() const { return raw_; }

  private:
    int fd_ = -1;
    bool raw_ = false;
};

}  // namespace

UnitPing::UnitPing() {
    cancelFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (cancelFd_ < 0)
        throw PingError("Unable to ping: " + std::string(std::strerror(errno)));
}

UnitPing::~UnitPing() {
    ::close(cancelFd_);
}

void UnitPing::Cancel() {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t ignored = ::write(cancelFd_, &one, sizeof one);
}

PingOutcome UnitPing::Run(const std::string& address, std::chrono::milliseconds timeout) {
    sockaddr_in target{};
    target.sin_family = AF_INET;
    if (::inet_pton(AF_INET, address.c_str(), &target.sin_addr) != 1)
        throw PingError("Unable to ping " + address + ": not an IPv4 address.");
    IcmpSocket socket;

    // The request: echo header, then data that only this request carries, so that a reply to
    // another ping on the host is not taken for ours.
    static thread_local std::mt19937 random{std::random_device{}()};
    const auto identifier = static_cast<std::uint16_t>(random());
    std::array<std::uint8_t, kPacketSize> request{};
    request[0] = ICMP_ECHO;
    request[4] = static_cast<std::uint8_t>(identifier >> 8);
    request[5] = static_cast<std::uint8_t>(identifier);
    request[6] = static_cast<std::uint8_t>(kSequence >> 8);
    request[7] = static_cast<std::uint8_t>(kSequence);
    for (std::size_t i = kHeaderSize; i < request.size(); ++i)
        request[i] = static_cast<std::uint8_t>(random());
    const std::uint16_t sum = Checksum(request.data(), request.size());
    request[2] = static_cast<std::uint8_t>(sum >> 8);
    request[3] = static_cast<std::uint8_t>(sum);

    if (::sendto(socket.fd(), request.data(), request.size(), 0,
                 reinterpret_cast<const sockaddr*>(&target), sizeof target) < 0) {
        throw PingError("Unable to ping " + address + ": " + std::strerror(errno));
    }

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::array<std::uint8_t, 2048> buffer;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return PingOutcome::Timeout;
        pollfd fds[2] = {{socket.fd(), POLLIN, 0}, {cancelFd_, POLLIN, 0}};
        const int ready = ::poll(fds, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR)
            throw PingError("Unable to ping " + address + ": " + std::strerror(errno));
        if (ready <= 0)
            continue;
        if (fds[1].revents != 0)
            return PingOutcome::Cancelled;
        if ((fds[0].revents & POLLIN) == 0)
            continue;

        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        const ssize_t n = ::recvfrom(socket.fd(), buffer.data(), buffer.size(), MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (n <= 0 || from.sin_addr.s_addr != target.sin_addr.s_addr)
            continue;
        std::size_t at = 0;
        if (socket.raw()) {
            at = static_cast<std::size_t>(buffer[0] & 0x0F) * 4;  // past the IP header
        }
        if (static_cast<std::size_t>(n) < at + request.size())
            continue;
        const std::uint8_t* reply = buffer.data() + at;
        // The datagram socket puts its own identifier into the request and matches the replies to
        // it; a raw socket sees the host's every reply, so the identifier is checked here.
        const bool ours = reply[0] == ICMP_ECHOREPLY &&
                          (!socket.raw() || std::memcmp(reply + 4, request.data() + 4, 2) == 0) &&
                          std::memcmp(reply + 6, request.data() + 6, 2) == 0 &&
                          std::memcmp(reply + kHeaderSize, request.data() + kHeaderSize,
                                      request.size() - kHeaderSize) == 0;
        if (ours)
            return PingOutcome::Reply;
    }
}

const char* PingMessage(PingOutcome outcome) {
    return outcome == PingOutcome::Reply ? "Reply received." : "Connection Timeout.";
}

}  // namespace tellmark
