// The server with the Corvane source over real sockets on loopback, Corvane being the substitute
// server registered in a class registry of the test's own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RecordingEvents.h"
#include "automation/ClassRegistry.h"
#include "server/TellmarkServer.h"
#include "settings/ConnectedUnitList.h"
#include "settings/SettingsStore.h"
#include "sources/CorvanePriceLookup.h"
#include "sources/SourceFactory.h"
#include "testkit/CorvaneTestSetup.h"
#include "testkit/LoopbackClient.h"

namespace tellmark {
namespace {

using namespace std::chrono_literals;
using test::Eventually;
using test::LoopbackClient;
using test::RecordingEvents;

// Expected answers, compared byte for byte; each read asks for exactly their length.
const std::string kNotFound =
    "\x1b%\r\n\x1b'00ITEM NOT FOUND\r\n\x1b'02Please contact a\r\n\x1b'03store associate\r\n";
const std::string kWidget = "\x1b%\r\n\x1b'00WIDGET\r\n\x1b'02Price $4.99\r\n";
const std::string kGadget =
    "\x1b%\r\n\x1b'00GADGET\r\n\x1b'02Regular Price $9.99\r\n\x1b'04Sale Price $7.49\r\n";

class CorvaneServerTest : public ::testing::Test {
  protected:
    // Two Corvane units that differ only in address and Corvane location. With the Kestrel price
    // off and the Corvane path pointing at corvane_'s setup, lookups go to the substitute.
    CorvaneServerTest() {
        HeldSettings settings;
        settings.UseKestrelPrice = false;
        settings.UseCorvanePrice = true;
        settings.CorvanePath = corvane_.CorvanePath();
        UnitList units;
        for (const auto& [address, location] :
             {std::pair{"127.0.0.1", "MAIN"}, std::pair{"127.0.0.3", "EAST"}}) {
            tTellmarkUnit unit;
            unit.IpAddress = address;
            unit.StoreName = "Main Street";
            unit.CorvaneLocation = location;
            unit.IsCorvane = true;
            units.Append(unit);
        }
        store_.Assign(settings, std::move(units));
        // server_ is declared after the stores and the events it is given, so it is destroyed
        // before them; the destructor also stops it first.
        server_ =
            std::make_unique<TellmarkServer>(store_, connected_, MakePriceSources(), &events_);
        // Start is given 0 and the clients connect through Port(), so the port is read back from
        // the server rather than fixed in the test.
        server_->Start(0);
    }
    ~CorvaneServerTest() override { server_->Stop(); }

    std::uint16_t Port() const { return server_->Port(); }

    test::CorvaneTestSetup corvane_;
    SettingsStore store_;
    ConnectedUnitList connected_;
    RecordingEvents events_;
    std::unique_ptr<TellmarkServer> server_;
};

TEST_F(CorvaneServerTest, AnswersFoundOnSaleAndNotFound) {
    // A client made without an address is answered as the MAIN unit, as the plain WIDGET answer
    // shows.
    LoopbackClient unit(Port());
    unit.Send("X0123\r");
    EXPECT_EQ(unit.Read(kWidget.size()), kWidget);
    unit.Send("X0456\r");
    EXPECT_EQ(unit.Read(kGadget.size()), kGadget);
    unit.Send("X0999\r");
    EXPECT_EQ(unit.Read(kNotFound.size()), kNotFound);
    // A code containing a quote reaches the lookup and the log line whole.
    unit.Send("XO'NEIL\r");
    const std::string named = "\x1b%\r\n\x1b'00NAMED ITEM\r\n\x1b'02Price $1.00\r\n";
    EXPECT_EQ(unit.Read(named.size()), named);

    // The unit's own Corvane location is asked. (Its log line comes after the first unit's: the
    // line follows the answer, so it is waited for.)
    ASSERT_TRUE(Eventually([&] { return events_.Lines().size() == 4; }));
    LoopbackClient east(Port(), "127.0.0.3");
    // Same code, other unit: the answer comes from the EAST location's entry.
    east.Send("X0123\r");
    const std::string widgetEast = "\x1b%\r\n\x1b'00WIDGET EAST\r\n\x1b'02Price $5.49\r\n";
    EXPECT_EQ(east.Read(widgetEast.size()), widgetEast);

    EXPECT_TRUE(Eventually([&] { return events_.Lines().size() == 5; }));
    EXPECT_EQ(events_.Lines(),
              (std::vector<std::string>{"0123, WIDGET, Main Street", "0456, GADGET, Main Street",
                                        "0999, Item not found, Main Street",
                                        "O'NEIL, NAMED ITEM, Main Street",
                                        "0123, WIDGET EAST, Main Street"}));
}

// Corvane missing closes the asking connection without answer or log line; the server goes on
// serving the other connections once Corvane is back.
TEST_F(CorvaneServerTest, ACorvaneFailureClosesOnlyThatConnection) {
    // Each breakage damages one file the substitute needs: the class registry file, the library
    // path registered for the class id, or the price file.
    const auto registry = corvane_.RegistryFile();
    const Guid classId = *Guid::Parse(kCorvaneClassId);
    // This connection is opened and answered before any breakage and stays open through all three,
    // showing that the failures do not reach it.
    LoopbackClient other(Port(), "127.0.0.3");
    other.Send("X0999\r");
    ASSERT_EQ(other.Read(kNotFound.size()), kNotFound);

    struct Breakage {
        const char* what;
        std::function<void()> breakIt;
    };
    const Breakage breakages[] = {
        {"class not registered", [&] { std::filesystem::remove(registry); }},
        {"library missing",
         [&] { ClassRegistry::Register(registry, classId, "gone/libcorvane_substitute.so"); }},
        {"price file unreadable", [&] { std::filesystem::remove(corvane_.PriceFile()); }},
    };
    for (const Breakage& b : breakages) {
        b.breakIt();
        LoopbackClient unit(Port());
        unit.Send("X0123\r");
        std::string received;
        // WaitClosed gathers whatever arrives until the server closes; the empty text shows that
        // no partial answer was sent.
        EXPECT_TRUE(unit.WaitClosed(received)) << b.what;
        EXPECT_EQ(received, "") << b.what;

        // Mended, the connection still open is answered.
        ClassRegistry::Register(registry, classId, test::CorvaneSubstituteLibrary());
        test::WriteFileBytes(corvane_.PriceFile(), test::CorvaneTestSetup::DefaultPrices());
        other.Send("X0123\r");
        const std::string widgetEast = "\x1b%\r\n\x1b'00WIDGET EAST\r\n\x1b'02Price $5.49\r\n";
        EXPECT_EQ(other.Read(widgetEast.size()), widgetEast) << b.what;
    }
    // Four log lines: the first not-found scan plus one per restored round, because the failed
    // scans log nothing.
    EXPECT_TRUE(Eventually([&] { return events_.Lines().size() == 4; }));
    EXPECT_EQ(events_.Lines(),
              (std::vector<std::string>{
                  "0999, Item not found, Main Street", "0123, WIDGET EAST, Main Street",
                  "0123, WIDGET EAST, Main Street", "0123, WIDGET EAST, Main Street"}));
}

// Each worker asks Corvane in its own apartment with its own object.
TEST_F(CorvaneServerTest, ManyUnitsAtOnce) {
    // Eight units of twenty scans each, alternating between the sale and the regular item; which
    // one comes first depends on the unit's parity.
    constexpr int kUnits = 8;
    constexpr int kScans = 20;
    // Wrong answers are counted across the threads and checked only after all of them have joined.
    std::atomic<int> wrong{0};
    std::vector<std::thread> units;
    for (int u = 0; u < kUnits; ++u) {
        units.emplace_back([&, u] {
            LoopbackClient unit(Port());
            for (int i = 0; i < kScans; ++i) {
                const bool sale = (u + i) % 2 == 0;
                unit.Send(sale ? "X0456\r" : "X0123\r");
                const std::string& expected = sale ? kGadget : kWidget;
                // Reading exactly the expected length keeps each answer paired with its request on
                // the same connection.
                if (unit.Read(expected.size()) != expected)
                    ++wrong;
            }
        });
    }
    for (auto& unit : units)
        unit.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_TRUE(Eventually([&] { return events_.Lines().size() == kUnits * kScans; }));
    // The server is stopped before the count is checked, so by then every object the workers made
    // must have been released.
    server_->Stop();
    EXPECT_EQ(test::CorvaneLiveObjects(), 0);
}

}  // namespace
}  // namespace tellmark
