#pragma once
// A plain blocking TCP client for the server tests, on loopback only. Every wait is bounded, so a
// server that never answers fails the test instead of hanging it.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace tellmark::test {

class LoopbackClient {
  public:
    // Connects to 127.0.0.1:port from the local address from (any address of 127.0.0.0/8).
    explicit LoopbackClient(std::uint16_t port, const std::string& from = "127.0.0.1");
    // Connects to [::1]:port.
    static LoopbackClient V6(std::uint16_t port);
    ~LoopbackClient();
    LoopbackClient(LoopbackClient&& other) noexcept;
    LoopbackClient(const LoopbackClient&) = delete;
    LoopbackClient& operator=(const LoopbackClient&) = delete;

    void Send(std::string_view bytes);
    // Reads until n bytes have arrived, the server closed, or the limit ran out.
    std::string Read(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(5));
    // Whether the server closed the connection (end of stream or reset) within the limit; bytes
    // that arrive before are added to received.
    bool WaitClosed(std::string& received,
                    std::chrono::milliseconds limit = std::chrono::seconds(5));
    void Close();

  private:
    LoopbackClient() = default;
    int fd_ = -1;
};

}  // namespace tellmark::test
