// A unit that vanishes without closing its connection (switched off, cable pulled) is noticed by
// TCP keep-alive and let go of, while a unit that is merely silent stays connected.
//
// The server and the unit each live in a network namespace that the test makes for itself, joined
// by a veth pair whose addresses (198.18.0.1 and 198.18.0.2, of the benchmarking range) exist only
// there; taking the unit's end of the pair down makes it vanish. The test thread moves between the
// namespaces with setns (sockets stay in the namespace they were made in) and goes back to its own
// at the end. Without the rights to make namespaces, or without the ip program, the test skips.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "server/TellmarkServer.h"
#include "settings/ConnectedUnitList.h"
#include "settings/SettingsStore.h"
#include "testkit/ChildProcess.h"
#include "testkit/LoadDriver.h"

namespace tellmark {
namespace {

using namespace std::chrono_literals;

constexpr const char* kServerAddress = "198.18.0.1";
constexpr const char* kUnitAddress = "198.18.0.2";

std::string IpProgram() {
    for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"}) {
        if (std::filesystem::exists(path))
            return path;
    }
    return "";
}

int OpenOwnNetworkNamespace() {
    return ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
}

// The calling thread's network namespaces: the one it came from, and two new ones, the server's
// and the unit's. The thread is in the namespace last entered; it goes back to its own at the end.
class Namespaces {
  public:
    Namespaces() {
        original_ = OpenOwnNetworkNamespace();
        if (original_ < 0) {
            error_ = std::string("cannot open the network namespace: ") + std::strerror(errno);
            return;
        }
        for (int* fd : {&server_, &unit_}) {
            if (::unshare(CLONE_NEWNET) != 0) {
                error_ = std::string("cannot make a network namespace: ") + std::strerror(errno);
                return;
            }
            *fd = OpenOwnNetworkNamespace();
        }
    }
    ~Namespaces() {
        if (original_ >= 0)
            ::setns(original_, CLONE_NEWNET);
        for (int fd : {original_, server_, unit_})
            if (fd >= 0)
                ::close(fd);
    }
    Namespaces(const Namespaces&) = delete;
    Namespaces& operator=(const Namespaces&) = delete;

    const std::string& Error() const { return error_; }
    void EnterServer() { ASSERT_EQ(::setns(server_, CLONE_NEWNET), 0) << std::strerror(errno); }
    void EnterUnit() { ASSERT_EQ(::setns(unit_, CLONE_NEWNET), 0) << std::strerror(errno); }
    // A path that names the server's namespace for another program.
    std::string ServerPath() const {
        return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(server_);
    }

  private:
    int original_ = -1;
    int server_ = -1;
    int unit_ = -1;
    std::string error_;
};

// Runs ip in the calling thread's network namespace.
test::RunResult RunIp(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::RunProgram(argv, 10s);
}

void Ip(const std::string& program, const std::vector<std::string>& args) {
    const test::RunResult r = RunIp(program, args);
    ASSERT_EQ(r.status, 0) << "ip failed: " << r.err;
}

class CountingChanges final : public ServerEvents {
  public:
    void ConnectedUnitsChanged() override { ++changes; }
    std::atomic<int> changes{0};
};

TEST(KeepAliveTest, AVanishedUnitIsLetGoOfAndASilentOneIsKept) {
    const std::string ip = IpProgram();
    if (ip.empty())
        GTEST_SKIP() << "no ip program (iproute2) to set up the network namespaces";
    Namespaces ns;
    if (!ns.Error().empty())
        GTEST_SKIP() << ns.Error() << " (needs CAP_NET_ADMIN and CAP_SYS_ADMIN)";

    // In the unit's namespace (entered last): the pair, one end moved to the server's.
    const test::RunResult pair = RunIp(ip, {"link", "add", "tmunit", "type", "veth", "peer", "name",
                                            "tmserver", "netns", ns.ServerPath()});
    if (pair.status != 0)
        GTEST_SKIP() << "cannot make a veth pair: " << pair.err;
    Ip(ip, {"addr", "add", std::string(kUnitAddress) + "/30", "dev", "tmunit"});
    Ip(ip, {"link", "set", "tmunit", "up"});
    ns.EnterServer();
    Ip(ip, {"addr", "add", std::string(kServerAddress) + "/30", "dev", "tmserver"});
    Ip(ip, {"link", "set", "tmserver", "up"});
    if (HasFatalFailure())
        return;

    HeldSettings settings;
    UnitList units;
    tTellmarkUnit unit;
    unit.IpAddress = kUnitAddress;
    units.Append(unit);
    SettingsStore store;
    store.Assign(settings, std::move(units));
    ConnectedUnitList connected;
    CountingChanges events;
    ServerOptions options;
    options.keepAliveIdleSeconds = 1;
    options.keepAliveIntervalSeconds = 1;
    options.keepAliveProbes = 3;
    TellmarkServer server(store, connected, PriceSources{}, &events, options);
    server.Start(0);  // listens in the server's namespace

    ns.EnterUnit();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(server.Port());
    ::inet_pton(AF_INET, kServerAddress, &to.sin_addr);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0)
        << std::strerror(errno);
    auto scan = [&] {
        const std::string request = "X1\r";
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != 3)
            return std::string();
        std::string answer;
        while (answer.size() < load::kNotFoundBytes.size()) {
            pollfd p{fd, POLLIN, 0};
            char buffer[256];
            if (::poll(&p, 1, 5000) != 1)
                break;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            answer.append(buffer, static_cast<std::size_t>(n));
        }
        return answer;
    };
    ASSERT_EQ(scan(), load::kNotFoundBytes);
    ASSERT_EQ(connected.Items(), std::vector<std::string>{kUnitAddress});

    // Silent for longer than the keep-alive takes to give up on a dead peer: its probes are
    // answered, the unit stays.
    std::this_thread::sleep_for(6s);
    EXPECT_EQ(connected.Items(), std::vector<std::string>{kUnitAddress});
    EXPECT_EQ(server.WorkerCount(), 1u);
    ASSERT_EQ(scan(), load::kNotFoundBytes);

    // The unit vanishes: its link goes down, nothing more comes back from it.
    Ip(ip, {"link", "set", "tmunit", "down"});
    const auto vanished = std::chrono::steady_clock::now();
    EXPECT_TRUE(load::WaitFor([&] { return server.WorkerCount() == 0; }, 30s));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - vanished).count();
    EXPECT_EQ(connected.size(), 0u);
    EXPECT_EQ(events.changes, 2);  // listed, unlisted
    std::printf("the vanished unit was let go of after %.1f s (keep-alive %d + %d x %d s)\n",
                seconds, options.keepAliveIdleSeconds, options.keepAliveProbes,
                options.keepAliveIntervalSeconds);
    server.Stop();
}

}  // namespace
}  // namespace tellmark
