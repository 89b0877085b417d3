// The unit ping: a reply from this computer, and in network namespaces of the test's own a host
// that ignores echoes (the time-out), the unprivileged datagram socket, and a cancelled wait.
#include "units/UnitPing.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace tellmark {
namespace {

using namespace std::chrono_literals;

bool WriteProcFile(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

constexpr int kNoNamespace = 77;

// Runs body in a child process inside a new network namespace whose loopback interface is up
// (as `unshare -n` and `ip link set lo up` make it), with the sysctl settings given. Returns the
// child's exit status: body's result, or kNoNamespace when the system refuses the namespace.
int InNetworkNamespace(const std::vector<std::pair<const char*, std::string>>& sysctls,
                       const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWNET) != 0) {
            // An ordinary user: a user namespace of its own, where it is the superuser.
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
                _exit(kNoNamespace);
            WriteProcFile("/proc/self/setgroups", "deny");
            WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
            WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
        }
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ifreq lo{};
        std::strncpy(lo.ifr_name, "lo", IFNAMSIZ - 1);
        if (fd < 0 || ::ioctl(fd, SIOCGIFFLAGS, &lo) != 0)
            _exit(kNoNamespace);
        lo.ifr_flags |= IFF_UP;
        if (::ioctl(fd, SIOCSIFFLAGS, &lo) != 0)
            _exit(kNoNamespace);
        ::close(fd);
        for (const auto& [path, value] : sysctls) {
            if (!WriteProcFile(path, value))
                _exit(kNoNamespace);
        }
        _exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

constexpr const char* kIgnoreEchoes = "/proc/sys/net/ipv4/icmp_echo_ignore_all";
constexpr const char* kPingGroups = "/proc/sys/net/ipv4/ping_group_range";

// What a ping in the child ended with, as its exit status.
int PingStatus(std::chrono::milliseconds timeout = UnitPing::kTimeout) {
    try {
        UnitPing ping;
        switch (ping.Run("127.0.0.1", timeout)) {
            case PingOutcome::Reply:
                return 10;
            case PingOutcome::Timeout:
                return 11;
            case PingOutcome::Cancelled:
                return 12;
        }
    } catch (const PingError&) {
        return 13;
    }
    return 14;
}

TEST(UnitPing, ReplyFromThisComputer) {
    UnitPing ping;
    try {
        EXPECT_EQ(ping.Run("127.0.0.1"), PingOutcome::Reply);
    } catch (const PingError& e) {
        GTEST_SKIP() << "no ICMP socket for this user: " << e.what();
    }
    EXPECT_EQ(std::string(PingMessage(PingOutcome::Reply)), "Reply received.");
    EXPECT_THROW(ping.Run("10.0.0"), PingError);
    EXPECT_THROW(ping.Run("::1"), PingError);
}

// A host that ignores echoes: "Connection Timeout." after the whole four seconds.
TEST(UnitPing, TimeoutWhenNoReplyComes) {
    const auto start = std::chrono::steady_clock::now();
    const int status = InNetworkNamespace({{kIgnoreEchoes, "1"}}, [] { return PingStatus(); });
    if (status == kNoNamespace)
        GTEST_SKIP() << "this system does not let the test make a network namespace";
    EXPECT_EQ(status, 11);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 3900ms);
    EXPECT_EQ(std::string(PingMessage(PingOutcome::Timeout)), "Connection Timeout.");
}

// The datagram socket that an ordinary user gets where the system allows it; where it allows
// neither socket, the reason; and a cancelled wait, which ends at once.
TEST(UnitPing, DatagramSocketRefusalAndCancel) {
    int status = InNetworkNamespace({{kPingGroups, "0 2147483647"}}, [] { return PingStatus(); });
    if (status == kNoNamespace)
        GTEST_SKIP() << "this system does not let the test make a network namespace";
    EXPECT_EQ(status, 10);

    status = InNetworkNamespace({{kPingGroups, "1 0"}}, [] {
        // An ordinary user, who may open no raw socket.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            return kNoNamespace;
        return PingStatus();
    });
    if (status != kNoNamespace) {
        EXPECT_EQ(status, 13);
    }

    status = InNetworkNamespace({{kIgnoreEchoes, "1"}}, [] {
        UnitPing ping;
        std::thread cancel([&] {
            std::this_thread::sleep_for(200ms);
            ping.Cancel();
        });
        const auto start = std::chrono::steady_clock::now();
        const PingOutcome outcome = ping.Run("127.0.0.1");
        cancel.join();
        const bool early = std::chrono::steady_clock::now() - start < 3s;
        return outcome == PingOutcome::Cancelled && early ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace tellmark
