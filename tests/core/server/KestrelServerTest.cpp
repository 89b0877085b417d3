// The polling source behind the real server, over loopback sockets.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RecordingEvents.h"
#include "platform/MoneyFormat.h"
#include "server/TellmarkServer.h"
#include "settings/ConnectedUnitList.h"
#include "settings/SettingsStore.h"
#include "sources/SourceFactory.h"
#include "testkit/LoopbackClient.h"
#include "testkit/PollingDatabaseBuilder.h"
#include "testkit/TempDir.h"

namespace tellmark {
namespace {

using namespace std::chrono_literals;
using test::Eventually;
using test::LoopbackClient;
using test::RecordingEvents;

// The not-found answer holds no money text, so it is the same in every regional format.
const std::string kNotFound =
    "\x1b%\r\n\x1b'00ITEM NOT FOUND\r\n\x1b'02Please contact a\r\n\x1b'03store associate\r\n";

// Builds the expected sale answer with MoneyText, so the expectations follow the process's money
// format just as the server's answers do.
std::string Sale(const std::string& description, double price, double sale) {
    return "\x1b%\r\n\x1b'00" + description + "\r\n\x1b'02Regular Price " + MoneyText(price) +
           "\r\n\x1b'04Sale Price " + MoneyText(sale) + "\r\n";
}

std::string Regular(const std::string& description, double price) {
    return "\x1b%\r\n\x1b'00" + description + "\r\n\x1b'02Price " + MoneyText(price) + "\r\n";
}

// The sample polling database; 127.0.0.1 is the Casio with both tables, 127.0.0.3 the Sharp.
class KestrelServerTest : public ::testing::Test {
  protected:
    // dir_ is declared before sample_, so the directory exists when the member initializer builds
    // the sample polling database into it.
    KestrelServerTest() : sample_(BuildSamplePolling(dir_.path())) {
        HeldSettings settings;
        settings.UseKestrelPrice = true;
        settings.PollingPath = sample_.pollingPath.string();
        // The Kestrel data path is read from the sample's polling path, not set by hand.
        settings.KestrelDataPath = ReadKestrelDataPath(settings.PollingPath);
        UnitList units;
        units.Append(Unit("127.0.0.1", "CASIO1"));
        units.Append(Unit("127.0.0.3", "SHARP1"));
        store_.Assign(settings, std::move(units));
        server_ =
            std::make_unique<TellmarkServer>(store_, connected_, MakePriceSources(), &events_);
        server_->Start(0);
    }

    // Copies the named register's store name, tables and machine fields from the sample into a
    // unit marked Kestrel.
    tTellmarkUnit Unit(const std::string& address, const std::string& machineId) const {
        for (const SampleRegister& r : sample_.registers) {
            if (r.machine.MachineID != machineId)
                continue;
            tTellmarkUnit unit;
            unit.IpAddress = address;
            unit.StoreName = r.storeName;
            unit.MachineID = machineId;
            unit.PluTblName = r.pluTable;
            unit.ScanTblName = r.scanTable;
            unit.MFG = r.machine.MFG;
            unit.Model = r.machine.Model;
            unit.RomVersion = r.machine.RomVersion;
            unit.IsKestrel = true;
            return unit;
        }
        // An unknown machine id fails the test without stopping it and gives an empty unit.
        ADD_FAILURE() << "no register " << machineId;
        return {};
    }

    test::TempDir dir_;
    SamplePolling sample_;
    SettingsStore store_;
    ConnectedUnitList connected_;
    RecordingEvents events_;
    std::unique_ptr<TellmarkServer> server_;
};

TEST_F(KestrelServerTest, RegularAndSalePricesByteForByte) {
    LoopbackClient unit(server_->Port());
    // 12345678905 is found only through the scan-code table; 999 and 12.5 both give the not-found
    // answer and are logged as Item not found.
    const std::vector<std::pair<std::string, std::string>> scans = {
        {"1001", Sale("FLASHLIGHT", 4.99, 3.99)},
        {"4011", Regular("BANANAS LB", 0.59)},
        {"12345678905", Sale("COFFEE 12OZ", 7.99, 6.49)},  // scan-code table
        {"999", kNotFound},
        {"12.5", kNotFound},
    };
    // The money text is the process's regional format; in the United States format the first
    // answer is, byte for byte:
    if (MoneyFormat::Process() == MoneyFormat::UnitedStates()) {
        // Pins the Sale helper to literal bytes, so the test does not rely only on the helper
        // agreeing with the server; this runs only when the process format is the United States
        // one.
        EXPECT_EQ(scans[0].second,
                  "\x1b\x25\x0d\x0a"
                  "\x1b\x27\x30\x30"
                  "FLASHLIGHT\x0d\x0a"
                  "\x1b\x27\x30\x32"
                  "Regular Price $4.99\x0d\x0a"
                  "\x1b\x27\x30\x34"
                  "Sale Price $3.99\x0d\x0a");
    }
    // Requests go one after another on one connection, and each read waits for the whole expected
    // answer.
    for (const auto& [code, answer] : scans) {
        unit.Send("X" + code + "\r");
        EXPECT_EQ(unit.Read(answer.size()), answer) << code;
    }
    // Log lines follow the answers, so their count is polled.
    ASSERT_TRUE(Eventually([&] { return events_.Lines().size() == scans.size(); }));
    EXPECT_EQ(events_.Lines(), (std::vector<std::string>{
                                   "1001, FLASHLIGHT, Main Street",
                                   "4011, BANANAS LB, Main Street",
                                   "12345678905, COFFEE 12OZ, Main Street",
                                   "999, Item not found, Main Street",
                                   "12.5, Item not found, Main Street",
                               }));
}

// A code made of letters makes the server close that connection with nothing sent, while the other
// unit's connection keeps working.
TEST_F(KestrelServerTest, ALetterCodeClosesOnlyItsOwnConnection) {
    LoopbackClient other(server_->Port(), "127.0.0.3");
    LoopbackClient unit(server_->Port());
    unit.Send("XABC\r");
    std::string received;
    EXPECT_TRUE(unit.WaitClosed(received));
    EXPECT_EQ(received, "");

    other.Send("X4011\r");
    EXPECT_EQ(other.Read(Regular("BANANAS LB", 0.59).size()), Regular("BANANAS LB", 0.59));
    // The letter code leaves no log line, so only the other unit's scan is logged.
    ASSERT_TRUE(Eventually([&] { return events_.Lines().size() == 1; }));
    EXPECT_EQ(events_.Lines(), std::vector<std::string>{"4011, BANANAS LB, Main Street"});
    // The closed unit must drop out of the connected list, leaving only the other address; this
    // can happen a little later, so it is polled.
    EXPECT_TRUE(
        Eventually([&] { return connected_.Items() == std::vector<std::string>{"127.0.0.3"}; }));
}

TEST_F(KestrelServerTest, ManyUnitsLookUpAtOnce) {
    constexpr int kUnits = 8;
    constexpr int kScans = 20;
    const std::vector<std::pair<std::string, std::string>> scans = {
        {"1001", Sale("FLASHLIGHT", 4.99, 3.99)},
        {"12345678905", Sale("COFFEE 12OZ", 7.99, 6.49)},
        {"4011", Regular("BANANAS LB", 0.59)},
        {"7", kNotFound},
    };
    // One failure text per unit, each written only by its own thread; a thread stops at its first
    // wrong answer.
    std::vector<std::string> failures(kUnits);
    std::vector<std::thread> threads;
    for (int u = 0; u < kUnits; ++u) {
        threads.emplace_back([&, u] {
            // Half the units are the Casio, half the Sharp (which has no scan-code table).
            const bool casio = u % 2 == 0;
            LoopbackClient unit(server_->Port(), casio ? "127.0.0.1" : "127.0.0.3");
            for (int i = 0; i < kScans; ++i) {
                // The offset u makes each unit start at a different place in the four scans.
                const auto& [code, casioAnswer] = scans[(u + i) % scans.size()];
                // The second register has no scan-code table, so the code that the first register
                // finds there gives the not-found answer instead.
                const std::string& answer =
                    casio || code != "12345678905" ? casioAnswer : kNotFound;
                unit.Send("X" + code + "\r");
                if (unit.Read(answer.size()) != answer) {
                    failures[u] = "unit " + std::to_string(u) + " scan " + code;
                    return;
                }
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (const std::string& failure : failures)
        EXPECT_EQ(failure, "");
    // Every one of the 160 scans must leave a log line, the not-found ones included.
    EXPECT_TRUE(Eventually([&] { return events_.Lines().size() == kUnits * kScans; }));
}

}  // namespace
}  // namespace tellmark
