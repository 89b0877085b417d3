// The server under many units at once, under strangers that open and drop connections, and under
// bytes that no unit sends: everything answered on its own connection, counted once, and let go.
// Scaled down from bench_load_items and bench_connection_abuse so that CI runs them.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "server/RequestReader.h"
#include "testkit/ItemLoad.h"
#include "testkit/LoopbackClient.h"

namespace tellmark {
namespace {

using namespace std::chrono_literals;
using load::ItemAnswer;
using load::ItemBarcode;
using load::ItemLoad;
using load::kNotFoundBytes;
using load::UnitAddress;
using test::LoopbackClient;

TEST(LoadTest, FiftyUnitsScanningAtOnceAreEachAnsweredInOrderAndCountedOnce) {
    constexpr int kUnits = 50;
    constexpr int kScans = 100;
    ItemLoad load(kUnits, 1000);
    const load::LoadReport r = load.Run(kScans);

    EXPECT_EQ(r.expectedScans, std::size_t{kUnits * kScans});
    EXPECT_EQ(r.expectedFound, r.expectedScans / 2);
    EXPECT_EQ(r.drive.scans, r.expectedScans);
    EXPECT_EQ(r.drive.wrongAnswers, 0u);
    EXPECT_EQ(r.drive.failedUnits, 0u);
    EXPECT_EQ(r.scanCountSum, static_cast<std::int64_t>(r.expectedFound));
    EXPECT_EQ(r.itemsMiscounted, 0u);
    EXPECT_EQ(r.logLines, r.expectedScans);
    EXPECT_EQ(r.foundLogLines, r.expectedFound);
    EXPECT_EQ(r.peakConnected, std::size_t{kUnits});
    EXPECT_EQ(r.workersAfter, 0u);
    EXPECT_EQ(r.connectedAfter, 0u);
}

// A store's table as another program made it (the sqlite3 shell: rollback journal, no index but
// the table's own), scanned at a fixed offered rate by many units from addresses of their own,
// random codes of which a tenth are not in the table (bench_real_store scaled down, as a check
// of the answers and the counts, not of the times): every scan gets its own right answer, the
// table's ScanCount adds up to the items answered, and the table is left in WAL mode.
TEST(LoadTest, AStoresTableUnderAnOpenLoopLoadAnswersEveryScanRightAndLosesNoCount) {
    constexpr int kUnits = 100, kItems = 20000;
    ItemLoad load(kUnits, kItems, ItemLoad::Table::Foreign);
    std::vector<int> units = load::ConnectUnits(load.Server().Port(), kUnits,
                                                [&] { return load.Server().WorkerCount(); });
    const load::OpenLoopReport r = load::DriveOpenLoop(
        units, 400, 3.0, [](std::mt19937_64& rng) { return load::RandomScan(rng, kItems, 0.1); },
        13);
    for (int fd : units)
        if (fd >= 0)
            ::close(fd);
    EXPECT_GT(r.offered, 600u);
    EXPECT_EQ(r.wrong, 0u) << r.firstWrong;
    EXPECT_EQ(r.unanswered, 0u);
    EXPECT_EQ(r.answered, r.offered);
    EXPECT_GT(r.answeredFound, r.answered / 2);
    EXPECT_EQ(load.ScanCountSum(), static_cast<std::int64_t>(r.answeredFound));
    EXPECT_EQ(test::RunSqliteShell(load.DataFolder() / "TMItems.dat", "PRAGMA journal_mode").out,
              "wal\n");
}

// Two registered units, unit 0 and unit 1 (the bystander), on an items table of 100 items.
class AbuseTest : public ::testing::Test {
  protected:
    std::uint16_t Port() { return load_.Server().Port(); }
    bool Eventually(const std::function<bool()>& condition) {
        return load::WaitFor(condition, 10s);
    }
    // The bystander scans item 7 and gets its answer.
    void BystanderScans(LoopbackClient& bystander) {
        bystander.Send("X" + ItemBarcode(7) + "\r");
        EXPECT_EQ(bystander.Read(ItemAnswer(7).size()), ItemAnswer(7));
    }

    ItemLoad load_{2, 100};
};

TEST_F(AbuseTest, StrangersOpeningAndDroppingConnectionsAreClosedAndLeaveNoWorker) {
    constexpr int kConnections = 1000;
    LoopbackClient bystander(Port(), UnitAddress(1));
    BystanderScans(bystander);
    const std::size_t changes = load_.Events().changes;

    for (int i = 0; i < kConnections; ++i) {
        LoopbackClient stranger(Port(), "127.0.0.2");
        if (i % 2 == 0) {
            // Closed by the server at once, unanswered even when it sends a scan.
            if (i % 4 == 0)
                stranger.Send("X" + ItemBarcode(7) + "\r");
            std::string received;
            ASSERT_TRUE(stranger.WaitClosed(received)) << "connection " << i;
            ASSERT_EQ(received, "") << "connection " << i;
        }
        // Odd ones: dropped by the stranger at once.
    }
    EXPECT_TRUE(Eventually([&] { return load_.Server().WorkerCount() == 1; }));
    EXPECT_EQ(load_.Connected().Items(), std::vector<std::string>{UnitAddress(1)});
    EXPECT_EQ(load_.Events().changes, changes);
    EXPECT_EQ(load_.Events().lines, 1u);
    BystanderScans(bystander);
    bystander.Close();
    EXPECT_TRUE(Eventually([&] { return load_.Server().WorkerCount() == 0; }));
}

// Sends bytes until the peer stops taking them; returns how many it took.
std::size_t SendUntilRefused(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 5000) <= 0)
            break;
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += static_cast<std::size_t>(n);
    }
    return sent;
}

TEST_F(AbuseTest, AMebibyteWithoutACarriageReturnIsCutOffAtTheRequestBound) {
    LoopbackClient bystander(Port(), UnitAddress(1));
    BystanderScans(bystander);

    const int fd = load::ConnectFrom(UnitAddress(0), Port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(Eventually([&] { return load_.Connected().size() == 2; }));
    SendUntilRefused(fd, "X" + std::string(1024 * 1024, '7'));
    // Closed without a byte of answer.
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    char byte = 0;
    EXPECT_LE(::recv(fd, &byte, 1, 0), 0);
    ::close(fd);

    EXPECT_TRUE(Eventually(
        [&] { return load_.Connected().Items() == std::vector<std::string>{UnitAddress(1)}; }));
    EXPECT_TRUE(Eventually([&] { return load_.Server().WorkerCount() == 1; }));
    BystanderScans(bystander);
    // The bystander's two log lines (each follows its answer), nothing for the cut-off unit.
    EXPECT_TRUE(Eventually([&] { return load_.Events().lines == 2; }));
}

TEST_F(AbuseTest, RandomBytesGetWellFormedAnswersAndHarmNoOtherConnection) {
    std::mt19937 random(20261212);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // Requests of every kind of byte but CR: NUL, control characters, quotes, bytes above 127;
    // a quarter of them are codes of the table behind a random leading character.
    std::string stream;
    std::string expected;
    std::size_t found = 0;
    for (int i = 0; i < 400; ++i) {
        char lead = static_cast<char>(pick(256));
        if (lead == '\r')
            lead = '\0';
        std::string code;
        if (pick(4) == 0) {
            const int item = pick(100) + 1;
            code = ItemBarcode(item);
            expected += ItemAnswer(item);
            ++found;
        } else {
            const int length = pick(4) == 0 ? pick(RequestReader::kMaxRequestLength) : pick(40);
            for (int k = 0; k < length; ++k) {
                char c = static_cast<char>(pick(4) == 0 ? pick(4) * 64 : pick(256));
                code += c == '\r' ? '\'' : c;
            }
            expected += kNotFoundBytes;
        }
        stream += lead + code + '\r';
    }

    LoopbackClient bystander(Port(), UnitAddress(1));
    LoopbackClient unit(Port(), UnitAddress(0));
    std::string received;
    for (std::size_t at = 0; at < stream.size();) {
        const std::size_t chunk = std::min<std::size_t>(pick(3000) + 1, stream.size() - at);
        unit.Send(std::string_view(stream).substr(at, chunk));
        at += chunk;
        received += unit.Read(1 << 20, 1ms);  // whatever is there: keep the pipe from filling
    }
    received += unit.Read(expected.size() - received.size(), 10s);
    for (const char c : received)
        ASSERT_GE(c, 0) << "a byte above 127 in an answer";
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected) << "the answers differ from the answers to the codes";
    // The log line follows its answer.
    EXPECT_TRUE(Eventually([&] { return load_.Events().lines == 400; }));
    EXPECT_EQ(load_.Events().foundLines, found);
    EXPECT_EQ(load_.Server().WorkerCount(), 2u);
    BystanderScans(bystander);
    unit.Send("X" + ItemBarcode(9) + "\r");  // still served
    EXPECT_EQ(unit.Read(ItemAnswer(9).size()), ItemAnswer(9));
}

}  // namespace
}  // namespace tellmark
