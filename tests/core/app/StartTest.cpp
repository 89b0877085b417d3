// The start as the window and headless mode run it through TellmarkService: a refusal says why.
#include <gtest/gtest.h>

#include <asio.hpp>
#include <fstream>
#include <string>

#include "app/TellmarkService.h"
#include "testkit/ChildProcess.h"
#include "testkit/TempDir.h"

namespace tellmark {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// The outcome of a start with the random-prize source on the given port.
StartOutcome StartOnPort(const std::string& port) {
    TellmarkService service(nullptr, [] { return PriceSources{}; });
    service.Settings().Update([&port](HeldSettings& s) {
        s.UseKestrelPrice = false;
        s.ServerPort = port;
    });
    return service.Start();
}

TEST(Start, ErrorOpeningServerSaysThePortAndWhy) {
    asio::io_context ctx;
    asio::ip::tcp::acceptor busy(ctx, {asio::ip::tcp::v4(), 0});
    const std::string busyPort = std::to_string(busy.local_endpoint().port());
    const struct {
        std::string port;
        std::string reason;
    } cases[] = {
        {"9101x", "Not a number"},
        {"4000 5", "Not a number"},
        {"70000", "Out of range (0 to 65535)"},
        {"-1", "Out of range (0 to 65535)"},
        {busyPort, "Address already in use"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        const StartOutcome outcome = StartOnPort(c.port);
        EXPECT_FALSE(outcome.started);
        EXPECT_EQ(outcome.message,
                  "Error opening server.\n\r\n\rPort " + c.port + ": " + c.reason + ".");
    }
}

TEST(Start, LowPortNeedsAdministratorRights) {
    int unprivilegedStart = 1024;
    std::ifstream("/proc/sys/net/ipv4/ip_unprivileged_port_start") >> unprivilegedStart;
    if (unprivilegedStart <= 1)
        GTEST_SKIP() << "every port is open to ordinary users here";
    const auto message = test::RunAsOrdinaryUser([] { return StartOnPort("1").message; });
    ASSERT_TRUE(message);
    EXPECT_EQ(*message,
              "Error opening server.\n\r\n\rPort 1: Permission denied (ports below 1024 need "
              "administrator rights).");
}

// A settings file that is there but holds no text is not read: the held settings keep their
// defaults (no automatic start), the start says why instead of asking for a polling path, and the
// file stays as it is.
TEST(Start, UnreadableSettingsFileIsReportedAndNotServed) {
    TempDir dir;
    const std::string bytes =
        std::string("[Server]\nAutoStartServer=1\nUseKestrelPrice=0\nPort=0\n") + '\0' + "\x01\x02";
    WriteFileBytes(dir / "t.INI", bytes);
    TellmarkService service(nullptr, [] { return PriceSources{}; });
    const std::string message = "Unable to read the settings file\n\r" + (dir / "t.INI").string() +
                                "\n\rNot a text file.\n\r\n\rTellmark neither uses nor changes "
                                "this file. Correct it and start Tellmark again.";
    EXPECT_EQ(service.LoadSettings(dir / "t.INI"), std::vector<std::string>{message});
    EXPECT_TRUE(service.SettingsFile().Unreadable());
    EXPECT_FALSE(service.Settings().Settings().AutoStartServer);
    const StartOutcome outcome = service.Start();
    EXPECT_FALSE(outcome.started);
    EXPECT_EQ(outcome.message, message);
    EXPECT_FALSE(service.Server().Active());
    EXPECT_EQ(ReadFileBytes(dir / "t.INI"), bytes);
}

}  // namespace
}  // namespace tellmark
