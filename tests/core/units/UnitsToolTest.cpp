// tellmark-units end to end: the list as the preferences show it, add with the dialog's checks and
// messages, remove, ping, and the exit statuses.
#include <gtest/gtest.h>

#include <string>

#include "platform/IniFile.h"
#include "testkit/ChildProcess.h"
#include "testkit/PollingDatabaseBuilder.h"
#include "testkit/TempDir.h"
#include "units/UnitPing.h"

namespace tellmark {
namespace {

using test::RunProgram;
using test::TempDir;
using test::WriteFileBytes;

// The tool is run as a separate process from the build tree, so these tests exercise its argument
// parsing and exit statuses as well as its output.
const std::string kUnits = std::string(TELLMARK_BINARY_DIR) + "/tools/tellmark-units";

class UnitsToolTest : public ::testing::Test {
  protected:
    test::RunResult Run(std::vector<std::string> args) {
        // Every call is pointed at the fixture's own settings file, so the tool never reads or
        // writes any other settings.
        args.insert(args.begin(), {kUnits, "--settings", settings_});
        return RunProgram(args);
    }

    TempDir dir_;
    // This is declared after dir_ and members are built in declaration order, so the temporary
    // folder already exists when this path is made from it.
    std::string settings_ = (dir_ / "tellmark.INI").string();
};

TEST_F(UnitsToolTest, PollingUnitsAddedListedAndRemoved) {
    const SamplePolling sample = BuildSamplePolling(dir_ / "polling");
    // The settings file is written with CRLF line ends and only a polling section, which makes the
    // polling database the unit source.
    WriteFileBytes(settings_, "[KestrelPolling]\r\nPath=" + sample.pollingPath.string() + "\r\n");

    auto add = Run({"add", "--ip", "010.0.0.009", "--location", "Aisle 9", "--machine", "CASIO1"});
    ASSERT_EQ(add.status, 0) << add.err;
    // Only the first line of output is compared.
    EXPECT_EQ(add.out.substr(0, add.out.find('\n')),
              "Registered 10.0.0.9 (Aisle 9) in " + settings_ + " under the polling source.");
    ASSERT_EQ(Run({"add", "--ip", "10.0.0.10", "--location", "Deli", "--machine", "SHARP2"}).status,
              0);
    // The PLU table name is taken from the sample polling data for machine CASIO1 and stored under
    // the unit's PEER section.
    EXPECT_EQ(IniFile(settings_).ReadString("PEER 10.0.0.9", "PluTblName", ""),
              "12.tEcrPrgCasio8500Plu");

    auto list = Run({"list"});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out,
              "IP Address  Unit Location  Store Location  Machine ID\n"
              "10.0.0.10   Deli           Harbor Road     SHARP2\n"
              "10.0.0.9    Aisle 9        Main Street     CASIO1\n"
              "2 units, the polling source\n");

    // Status 1 means input was refused with a message. Status 2 means a usage error, whose text is
    // not checked.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } refusals[] = {
        {{"add", "--ip", "10.0.0.9", "--location", "Again", "--machine", "CASIO1"},
         1,
         "The IP address 10.0.0.9 is already registered.\n\nEdit that unit, or remove it first.\n"},
        {{"add", "--ip", "10.0.0.11", "--location", "X", "--machine", "NOSUCH"},
         1,
         "PLU table name not found.  Unable\nto add the Tellmark unit.\n"},
        {{"add", "--ip", "10.0.0.11", "--machine", "CASIO1"},
         1,
         "Missing Unit Location.\n\nPlease enter a location for this unit \nor press Cancel "
         "to exit.\n"},
        {{"add", "--ip", "10.0.0.11", "--location", "X", "--store", "Mall"}, 2, ""},
        {{"remove", "10.0.0.11"}, 1, "The IP address 10.0.0.11 is not registered.\n"},
        {{"rename", "10.0.0.9"}, 2, ""},
    };
    for (const auto& r : refusals) {
        // The trace shows the command, its first argument and its last argument, so that a failing
        // row can be identified.
        SCOPED_TRACE(r.args[0] + " " + r.args[1] + " " + r.args.back());
        auto run = Run(r.args);
        EXPECT_EQ(run.status, r.status) << run.err;
        if (!r.err.empty()) {
            EXPECT_EQ(run.err, r.err);
        }
    }

    ASSERT_EQ(Run({"remove", "10.0.0.9"}).status, 0);
    EXPECT_EQ(IniFile(settings_).ReadSections(),
              (std::vector<std::string>{"KestrelPolling", "PEER 10.0.0.10"}));
}

TEST_F(UnitsToolTest, OtherSourcesAndPing) {
    // With no polling section and the Corvane flag set, units need a Corvane location ID instead
    // of a machine, and the list shows different columns.
    WriteFileBytes(settings_, "[Server]\r\nUseKestrelPrice=0\r\nUseCorvanePrice=1\r\n");
    auto add = Run({"add", "--ip", "10.0.0.6", "--location", "Front", "--store", "Uptown",
                    "--corvane-code", "LOC7"});
    ASSERT_EQ(add.status, 0) << add.err;
    EXPECT_EQ(Run({"list"}).out,
              "IP Address  Unit Location  Corvane Location  Store Name\n"
              "10.0.0.6    Front          LOC7              Uptown\n"
              "1 unit, Corvane\n");
    // An NQuire with its code-ids off; a terminal Tellmark does not know.
    ASSERT_EQ(Run({"add", "--ip", "10.0.0.8", "--location", "Deli", "--store", "Uptown",
                   "--corvane-code", "LOC8", "--terminal", "NQuire", "--code-id", "0"})
                  .status,
              0);
    EXPECT_EQ(IniFile(settings_).ReadString("PEER 10.0.0.8", "Terminal", ""), "NQuire");
    EXPECT_EQ(IniFile(settings_).ReadString("PEER 10.0.0.8", "CodeId", ""), "0");
    EXPECT_EQ(Run({"add", "--ip", "10.0.0.9", "--location", "X", "--store", "Uptown",
                   "--corvane-code", "LOC9", "--terminal", "Zebra"})
                  .err,
              "Unknown terminal \"Zebra\".\n\nThe terminal must be Standard or NQuire.\n");
    EXPECT_EQ(Run({"add", "--ip", "10.0.0.7", "--location", "Back", "--store", "Uptown"}).err,
              "Missing Corvane Location ID.\n\nPlease enter the Corvane Location ID\nor press "
              "Cancel to exit.\n");

    // An in-process probe checks first whether this user may open an ICMP socket; if not,
    // GTEST_SKIP ends the test here.
    try {
        UnitPing probe;
        probe.Run("127.0.0.1");
    } catch (const PingError& e) {
        GTEST_SKIP() << "no ICMP socket for this user: " << e.what();
    }
    // Ping needs no settings file, and the zero-padded loopback address is accepted.
    auto ping = RunProgram({kUnits, "ping", "127.000.000.001"});
    EXPECT_EQ(ping.status, 0) << ping.err;
    EXPECT_EQ(ping.out, "Reply received.\n");
    // Without an address, ping is a usage error.
    EXPECT_EQ(RunProgram({kUnits, "ping"}).status, 2);
}

}  // namespace
}  // namespace tellmark
