#pragma once
// One ICMP echo to a unit's IPv4 address: whether an echo reply comes back within the time-out.
// It tests the network path only, not the unit's price-check protocol.
//
// The echo goes out on an unprivileged ICMP datagram socket where the system allows one
// (net.ipv4.ping_group_range holds the process's group), otherwise on a raw socket, which takes
// the superuser (or CAP_NET_RAW). Only an echo reply to this very request counts: an ICMP error
// from a router on the way (host unreachable) is no reply.
#include <chrono>
#include <stdexcept>
#include <string>

namespace tellmark {

// The echo could not be sent at all; what() says why in the system's words and what would allow
// it.
class PingError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class PingOutcome { Reply, Timeout, Cancelled };

class UnitPing {
  public:
    static constexpr std::chrono::milliseconds kTimeout{4000};
    // The whole ICMP message: the 8-byte echo header and 32 bytes of data.
    static constexpr std::size_t kPacketSize = 40;

    UnitPing();
    ~UnitPing();
    UnitPing(const UnitPing&) = delete;
    UnitPing& operator=(const UnitPing&) = delete;

    // Sends one echo request to the dotted IPv4 address and waits for its reply, at most timeout.
    // Blocks the calling thread; Cancel ends the wait early. Throws PingError when no ICMP socket
    // can be opened, the address is not an IPv4 address, or the request cannot be sent.
    PingOutcome Run(const std::string& address, std::chrono::milliseconds timeout = kTimeout);
    // From any thread: a Run under way (or the next one) returns Cancelled at once.
    void Cancel();

  private:
    int cancelFd_ = -1;
};

// What the operator is told: "Reply received." or "Connection Timeout.".
const char* PingMessage(PingOutcome outcome);

}  // namespace tellmark
