// The server over real sockets on loopback.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RecordingEvents.h"
#include "server/RequestReader.h"
#include "server/TellmarkServer.h"
#include "settings/ConnectedUnitList.h"
#include "settings/SettingsStore.h"
#include "testkit/ChildProcess.h"
#include "testkit/LoopbackClient.h"

// Present only when the program runs under UndefinedBehaviorSanitizer.
extern "C" void __ubsan_handle_dynamic_type_cache_miss(void*, void*, void*) __attribute__((weak));

namespace tellmark {
namespace {

using namespace std::chrono_literals;
using test::Eventually;
using test::LoopbackClient;
using test::RecordingEvents;

// These are the exact bytes of the standard-framing answer when the look-up finds nothing. Tests
// read exactly this many bytes and compare the whole string.
const std::string kNotFound =
    "\x1b\x25\x0d\x0a"
    "\x1b\x27\x30\x30ITEM NOT FOUND\x0d\x0a"
    "\x1b\x27\x30\x32Please contact a\x0d\x0a"
    "\x1b\x27\x30\x33store associate\x0d\x0a";

// Builds the standard-framing answer for a found item: the description on one CR LF line, then
// "Price " and the price on the next. For example, after Add("1", "ONE", "$1.00"), scanning code 1
// reads exactly Price("ONE", "$1.00").
std::string Price(const std::string& description, const std::string& price) {
    return "\x1b%\r\n\x1b'00" + description + "\r\n\x1b'02Price " + price + "\r\n";
}

// Answers from a table; "THROW" fails the request. Records the codes it was asked for.
class TableSource : public PriceSource {
  public:
    // The code is recorded before anything else, so Codes() also lists codes that threw or were
    // not found. An unknown code returns a default LookupResult, which the fixture's tests show
    // answered with kNotFound.
    LookupResult Lookup(const tTellmarkUnit&, const std::string& code,
                        const HeldSettings&) override {
        std::lock_guard lock(mu_);
        codes_.push_back(code);
        // A look-up failure: the server must close only this connection, unanswered.
        if (code == "THROW")
            throw LookupError("register offline");
        auto it = items_.find(code);
        return it == items_.end() ? LookupResult{} : it->second;
    }
    void Add(const std::string& code, const std::string& description, const std::string& price,
             const std::string& message = "") {
        std::lock_guard lock(mu_);
        // Fields in order: found, description, empty, price, false, empty, then the operator
        // message. Adding a code again replaces its earlier entry.
        items_[code] = LookupResult{true, description, "", price, false, "", message};
    }
    // Returns a copy taken under the lock, so the test thread can read while workers still append.
    std::vector<std::string> Codes() const {
        std::lock_guard lock(mu_);
        return codes_;
    }

  private:
    mutable std::mutex mu_;
    std::map<std::string, LookupResult> items_;
    std::vector<std::string> codes_;
};

// Holds every look-up until released; the answer may carry a message for the operator.
class GateSource : public PriceSource {
  public:
    explicit GateSource(std::string message = "") : message_(std::move(message)) {}
    // Marks the gate as entered and wakes WaitEntered before blocking until Open(). Once opened,
    // every later call returns at once with the same "HELD" answer.
    LookupResult Lookup(const tTellmarkUnit&, const std::string&, const HeldSettings&) override {
        std::unique_lock lock(mu_);
        entered_ = true;
        cv_.notify_all();
        cv_.wait(lock, [this] { return open_; });
        return LookupResult{true, "HELD", "", "$1.00", false, "", message_};
    }
    // Gives up after 5 s, so a scan that never reaches the source fails the test instead of
    // hanging.
    bool WaitEntered() {
        std::unique_lock lock(mu_);
        return cv_.wait_for(lock, 5s, [this] { return entered_; });
    }
    // Releases every waiting look-up. The gate never closes again.
    void Open() {
        std::lock_guard lock(mu_);
        open_ = true;
        cv_.notify_all();
    }

  private:
    const std::string message_;
    std::mutex mu_;
    std::condition_variable cv_;
    bool entered_ = false;
    bool open_ = false;
};

// A server of its own whose look-ups wait at a gate, with one unit's scan ("1") held there once
// Held() is true.
struct HeldScan {
    // Members are built in declaration order, gate, then server, then unit, so the gate exists
    // before Sources(gate) uses it. Start(0) lets the system pick a free port, which the client
    // then connects to. "X1\r" is one complete request, so its look-up goes straight into the
    // gate.
    HeldScan(SettingsStore& store, ConnectedUnitList& connected, ServerEvents& events,
             const std::string& message = "")
        : gate(std::make_shared<GateSource>(message)),
          server(store, connected, Sources(gate), &events) {
        server.Start(0);
        unit.emplace(server.Port());
        unit->Send("X1\r");
    }
    // Only the corvane source is set. The fixture's settings select corvane over kestrel, so every
    // look-up reaches the gate.
    static PriceSources Sources(std::shared_ptr<PriceSource> source) {
        PriceSources sources;
        sources.corvane = std::move(source);
        return sources;
    }
    bool Held() { return gate->WaitEntered(); }

    // Declared before server so it is constructed first, and it outlives the server on
    // destruction.
    std::shared_ptr<GateSource> gate;
    TellmarkServer server;
    // Optional because the client can only be made after Start has chosen the port.
    std::optional<LoopbackClient> unit;
};

class ServerTest : public ::testing::Test {
  protected:
    ServerTest() {
        settings_.UseKestrelPrice = false;  // the polling source: kestrel
        settings_.UseCorvanePrice = true;
        Register({"127.0.0.1", "127.0.0.3"});
        PriceSources sources;
        sources.corvane = source_;
        // The server holds store_, connected_ and events_. server_ is declared last, so it is
        // destroyed before all of them.
        server_ = std::make_unique<TellmarkServer>(store_, connected_, sources, &events_);
        server_->Start(0);
    }

    // Replaces the whole unit list, and re-applies settings_ with it. Tests call it mid-run to
    // drop units that are still connected.
    void Register(const std::vector<std::string>& addresses) {
        UnitList units;
        for (const std::string& address : addresses) {
            tTellmarkUnit unit;
            unit.IpAddress = address;
            unit.StoreName = "Main Street";
            units.Append(unit);
        }
        store_.Assign(settings_, std::move(units));
    }

    std::uint16_t Port() const { return server_->Port(); }

    HeldSettings settings_;
    SettingsStore store_;
    ConnectedUnitList connected_;
    RecordingEvents events_;
    std::shared_ptr<TableSource> source_ = std::make_shared<TableSource>();
    std::unique_ptr<TellmarkServer> server_;
};

TEST_F(ServerTest, RegisteredUnitGetsTheNotFoundScreenAndALogLine) {
    ASSERT_TRUE(server_->Active());
    ASSERT_NE(Port(), 0);
    LoopbackClient unit(Port());
    unit.Send("X123\r");
    EXPECT_EQ(unit.Read(kNotFound.size()), kNotFound);
    // The log line comes from the worker and may arrive after the answer bytes, so it is polled.
    // Its form is "code, description, store name".
    EXPECT_TRUE(Eventually([&] { return events_.Lines().size() == 1; }));
    EXPECT_EQ(events_.Lines(), std::vector<std::string>{"123, Item not found, Main Street"});
    EXPECT_EQ(source_->Codes(), std::vector<std::string>{"123"});
    EXPECT_EQ(connected_.Items(), std::vector<std::string>{"127.0.0.1"});
    // One connection from one address gives exactly one list change.
    EXPECT_EQ(events_.Changes(), 1);
}

TEST_F(ServerTest, UnregisteredPeerIsClosedUnansweredAndUnlisted) {
    LoopbackClient stranger(Port(), "127.0.0.2");
    stranger.Send("X123\r");
    std::string received;
    EXPECT_TRUE(stranger.WaitClosed(received));
    EXPECT_EQ(received, "");
    // The stranger's worker must end and be reaped without ever adding to the connected list.
    EXPECT_TRUE(Eventually([&] { return server_->WorkerCount() == 0; }));
    EXPECT_EQ(connected_.size(), 0u);
    EXPECT_EQ(events_.Changes(), 0);
    EXPECT_TRUE(events_.Lines().empty());
    EXPECT_TRUE(source_->Codes().empty());
}

TEST_F(ServerTest, RequestsAreAnsweredInOrderHoweverTheyArrive) {
    source_->Add("1", "ONE", "$1.00");
    source_->Add("2", "TWO", "$2.00");
    source_->Add("123", "THREE", "$3.00");
    LoopbackClient unit(Port());

    // Two requests in one segment must give two answers in request order.
    unit.Send("X1\rX2\r");  // one segment
    const std::string both = Price("ONE", "$1.00") + Price("TWO", "$2.00");
    EXPECT_EQ(unit.Read(both.size()), both);

    unit.Send("X1");  // one request over three segments: nothing until its CR
    unit.Send("2");
    // Reading one byte with a 100 ms limit gives "" because no answer comes before the CR.
    EXPECT_EQ(unit.Read(1, 100ms), "");
    unit.Send("3\r");
    EXPECT_EQ(unit.Read(Price("THREE", "$3.00").size()), Price("THREE", "$3.00"));

    EXPECT_TRUE(Eventually([&] { return events_.Lines().size() == 3; }));
    EXPECT_EQ(events_.Lines(),
              (std::vector<std::string>{"1, ONE, Main Street", "2, TWO, Main Street",
                                        "123, THREE, Main Street"}));
}

TEST_F(ServerTest, AUnitThatReconnectsIsListedOnce) {
    for (int round = 0; round < 2; ++round) {
        LoopbackClient unit(Port());
        unit.Send("X9\r");
        ASSERT_EQ(unit.Read(kNotFound.size()), kNotFound);
        EXPECT_EQ(connected_.Items(), std::vector<std::string>{"127.0.0.1"});
        unit.Close();
        EXPECT_TRUE(Eventually([&] { return connected_.size() == 0; }));
    }
    // Each round adds one entry and removes one, so 2 rounds × 2 changes = 4.
    EXPECT_EQ(events_.Changes(), 4);
    // Ended workers are reaped as they end.
    EXPECT_TRUE(Eventually([&] { return server_->WorkerCount() == 0; }));
}

// The second connection from the same address adds nothing. Closing the first removes the shared
// entry even though the second stays open and is still served.
TEST_F(ServerTest, TwoConnectionsFromOneAddressShareOneEntryTheFirstCloseRemovesIt) {
    LoopbackClient first(Port());
    LoopbackClient second(Port());
    for (LoopbackClient* unit : {&first, &second}) {
        unit->Send("X9\r");
        ASSERT_EQ(unit->Read(kNotFound.size()), kNotFound);
    }
    EXPECT_EQ(connected_.Items(), std::vector<std::string>{"127.0.0.1"});
    first.Close();
    EXPECT_TRUE(Eventually([&] { return connected_.size() == 0; }));
    second.Send("X9\r");  // still served
    EXPECT_EQ(second.Read(kNotFound.size()), kNotFound);
}

TEST_F(ServerTest, StopEndsAWaitingUnitWithoutAnswerOrEventsAndStartsAgain) {
    LoopbackClient unit(Port());
    // Without its CR the request stays incomplete, so the worker is waiting on the socket when
    // Stop comes.
    unit.Send("X12");  // waits for its CR
    ASSERT_TRUE(Eventually([&] { return connected_.size() == 1; }));
    const int changes = events_.Changes();
    const std::uint16_t oldPort = Port();

    // Stop clears the connected list without counting a change and closes the client unanswered.
    server_->Stop();
    EXPECT_FALSE(server_->Active());
    EXPECT_EQ(server_->WorkerCount(), 0u);
    EXPECT_EQ(connected_.size(), 0u);
    std::string received;
    EXPECT_TRUE(unit.WaitClosed(received));
    EXPECT_EQ(received, "");
    EXPECT_TRUE(events_.Lines().empty());
    EXPECT_EQ(events_.Changes(), changes);

    // A new start, on another port this time, serves again.
    server_->Start(0);
    ASSERT_TRUE(server_->Active());
    // The restart asked for port 0, so the same number can come back. The test only proves its
    // point on a different one.
    if (Port() == oldPort)
        GTEST_SKIP() << "the system gave the same port again";
    LoopbackClient again(Port());
    again.Send("X5\r");
    EXPECT_EQ(again.Read(kNotFound.size()), kNotFound);
    EXPECT_TRUE(Eventually([&] { return events_.Lines().size() == 1; }));
}

TEST_F(ServerTest, StopDuringALookUpWaitsForItAndLogsNothing) {
    HeldScan held(store_, connected_, events_);
    ASSERT_TRUE(held.Held());
    TellmarkServer& server = held.server;

    // Stop runs on its own thread because it waits for the worker still held in the gate.
    std::thread stopper([&] { server.Stop(); });
    std::string received;
    EXPECT_TRUE(held.unit->WaitClosed(received));  // the stop has detached the events and shut it
    // The gate opens only after the client has seen its close. This shows the stop shuts the
    // connection before waiting for the look-up, which would otherwise deadlock the test.
    held.gate->Open();
    stopper.join();
    EXPECT_EQ(received, "");
    EXPECT_EQ(server.WorkerCount(), 0u);
    EXPECT_TRUE(events_.Lines().empty());
}

TEST_F(ServerTest, BeginStopEndsEverythingButTheWaitAndPostsNothingOfALateLookUp) {
    HeldScan held(store_, connected_, events_, "Prize table is empty.");
    ASSERT_TRUE(held.Held());
    TellmarkServer& server = held.server;

    // Returns while the look-up still runs: no wait for the worker on the caller's thread.
    std::atomic<bool> done{false};
    // BeginStop returns at once. Its callback runs only when the held worker ends.
    ASSERT_TRUE(server.BeginStop([&] { done = true; }));
    EXPECT_FALSE(server.Active());
    EXPECT_TRUE(server.Stopping());
    EXPECT_EQ(connected_.size(), 0u);
    std::string received;
    EXPECT_TRUE(held.unit->WaitClosed(received));
    EXPECT_FALSE(done);
    // The held worker still counts until its look-up returns.
    EXPECT_EQ(server.WorkerCount(), 1u);
    // A stop already under way refuses a second one, and that callback must never run.
    EXPECT_FALSE(server.BeginStop([] { ADD_FAILURE() << "a second stop"; }));

    // The look-up ends with a message: the events are detached, nothing is posted.
    held.gate->Open();
    // The callback runs once the released look-up ends. Its message must reach neither the unit
    // nor the events.
    EXPECT_TRUE(Eventually([&] { return done.load(); }));
    EXPECT_FALSE(server.Stopping());
    EXPECT_EQ(server.WorkerCount(), 0u);
    EXPECT_EQ(received, "");
    EXPECT_TRUE(events_.Lines().empty());
    EXPECT_TRUE(events_.Messages().empty());
}

TEST_F(ServerTest, AStartWaitsForAStopStillUnderWay) {
    HeldScan held(store_, connected_, events_);
    ASSERT_TRUE(held.Held());
    TellmarkServer& server = held.server;
    std::atomic<bool> done{false};
    ASSERT_TRUE(server.BeginStop([&] { done = true; }));

    // Releases the gate 50 ms later, from another thread, while Start below is blocked.
    std::thread opener([&] {
        std::this_thread::sleep_for(50ms);
        held.gate->Open();
    });
    // Start must wait for the pending stop to finish. That is why done is already true once it
    // returns.
    server.Start(0);
    opener.join();
    EXPECT_TRUE(done);
    EXPECT_TRUE(server.Active());
    LoopbackClient again(server.Port());
    again.Send("X2\r");
    // The gate is open now, so the new scan gets the held answer straight away.
    EXPECT_EQ(again.Read(Price("HELD", "$1.00").size()), Price("HELD", "$1.00"));
}

TEST_F(ServerTest, ALookUpsMessageGoesToTheEventsNotToTheUnit) {
    source_->Add("7", "PRIZE", "$1.00", "Prize table is empty.");
    LoopbackClient unit(Port());
    unit.Send("X7\r");
    // Asking for one byte more, with a 500 ms limit, shows nothing follows the price answer. The
    // message goes only to OperatorMessage.
    EXPECT_EQ(unit.Read(Price("PRIZE", "$1.00").size() + 1, 500ms), Price("PRIZE", "$1.00"));
    EXPECT_TRUE(Eventually([&] { return events_.Lines().size() == 1; }));
    EXPECT_EQ(events_.Messages(), std::vector<std::string>{"Prize table is empty."});
}

TEST_F(ServerTest, StartOnTheSamePortAfterAStop) {
    LoopbackClient unit(Port());
    unit.Send("X1\r");
    ASSERT_EQ(unit.Read(kNotFound.size()), kNotFound);
    const std::uint16_t port = Port();
    server_->Stop();
    // Start must succeed on the same port even with that connection in TIME_WAIT.
    server_->Start(port);  // the served connection's port is still in TIME_WAIT
    EXPECT_EQ(Port(), port);
    LoopbackClient again(port);
    again.Send("X1\r");
    EXPECT_EQ(again.Read(kNotFound.size()), kNotFound);
}

// Both listeners take the system's largest backlog, as ss shows it (Send-Q of a listening socket).
TEST_F(ServerTest, ListensWithTheSystemsLargestBacklog) {
    // ss lists the listening TCP sockets on the server's port without a header line. For a
    // listening socket, the third column, Send-Q, is the backlog.
    const auto run =
        test::RunProgram({"/usr/bin/ss", "-ltnH", "sport = :" + std::to_string(Port())});
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream lines(run.out);
    int listeners = 0;
    // Reads the first three columns, then discards the rest of the line so the next line starts
    // clean.
    for (std::string state, recvQ, sendQ, rest; lines >> state >> recvQ >> sendQ;) {
        std::getline(lines, rest);
        ++listeners;
        EXPECT_EQ(std::stoi(sendQ), TellmarkServer::ListenBacklog()) << run.out;
    }
    EXPECT_GE(listeners, 1) << run.out;
    EXPECT_GT(TellmarkServer::ListenBacklog(), 15);
}

TEST_F(ServerTest, StartOnAPortInUseFails) {
    // A second server with no sources and no events, on a port already in use, must throw
    // ServerStartError and stay inactive.
    TellmarkServer other(store_, connected_, PriceSources{}, nullptr);
    EXPECT_THROW(other.Start(Port()), ServerStartError);
    EXPECT_FALSE(other.Active());
}

TEST_F(ServerTest, FailedRequestsCloseOnlyTheirOwnConnection) {
    source_->Add("1", "ONE", "$1.00");
    // The bystander is served before and after the failing connections, showing their failures
    // never touch it.
    LoopbackClient bystander(Port(), "127.0.0.3");
    bystander.Send("X1\r");
    ASSERT_EQ(bystander.Read(Price("ONE", "$1.00").size()), Price("ONE", "$1.00"));

    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"look-up throws", "XTHROW\rX1\r"},
        {"request over the bound", "X" + std::string(RequestReader::kMaxRequestLength, '7')},
    };
    for (const Case& c : cases) {
        LoopbackClient unit(Port());
        unit.Send(c.bytes);
        std::string received;
        EXPECT_TRUE(unit.WaitClosed(received)) << c.name;
        EXPECT_EQ(received, "") << c.name;
    }
    EXPECT_TRUE(
        Eventually([&] { return connected_.Items() == std::vector<std::string>{"127.0.0.3"}; }));

    bystander.Send("X1\r");
    EXPECT_EQ(bystander.Read(Price("ONE", "$1.00").size()), Price("ONE", "$1.00"));
    // Only the bystander's two requests are logged. The failed connections log nothing.
    EXPECT_TRUE(Eventually([&] { return events_.Lines().size() == 2; }));
    EXPECT_EQ(events_.Lines(),
              (std::vector<std::string>{"1, ONE, Main Street", "1, ONE, Main Street"}));
}

TEST_F(ServerTest, EachRequestUsesTheSettingsAndUnitsOfItsMoment) {
    source_->Add("1", "ONE", "$1.00");
    LoopbackClient unit(Port());
    unit.Send("X1\r");
    ASSERT_EQ(unit.Read(Price("ONE", "$1.00").size()), Price("ONE", "$1.00"));

    // The polling source takes over; its default look-up finds nothing.
    store_.Update([](HeldSettings& s) { s.UseKestrelPrice = true; });
    unit.Send("X1\r");
    ASSERT_EQ(unit.Read(kNotFound.size()), kNotFound);

    // The unit is removed while connected: it is served no more. The worker may have copied
    // the record for the next request already, so that one request may still be answered.
    Register({"127.0.0.3"});
    unit.Send("X1\r");
    std::string received;
    // If the answer still came from the older copy, one more request is needed to meet the updated
    // unit list.
    if (unit.Read(kNotFound.size(), 500ms) == kNotFound)
        unit.Send("X1\r");
    EXPECT_TRUE(unit.WaitClosed(received));
    EXPECT_EQ(received, "");
    EXPECT_TRUE(Eventually([&] { return connected_.size() == 0; }));
}

TEST_F(ServerTest, EachUnitIsServedInItsTerminalsFraming) {
    source_->Add("1", "ONE", "$1.00");
    UnitList units;
    tTellmarkUnit standard;
    standard.IpAddress = "127.0.0.1";
    units.Append(standard);
    tTellmarkUnit nquire;
    nquire.IpAddress = "127.0.0.3";
    nquire.StoreName = "Main Street";
    nquire.Terminal = "NQuire";
    units.Append(nquire);
    // The standard unit has no store name. The NQuire one is the unit under test.
    store_.Assign(settings_, std::move(units));

    LoopbackClient unit(Port(), "127.0.0.3");
    // A code-id, the code, LF; then CR LF. The answers end with ETX and carry no CR or LF.
    unit.Send("#1\nA2\r\n");
    const std::string answers =
        "\x1b%\x1b"
        "B0\x1b'00ONE\x1b'02Price $1.00\x03"
        "\x1b%\x1b"
        "B0\x1b'00ITEM NOT FOUND\x1b'02Please contact a\x1b'03store associate\x03";
    EXPECT_EQ(unit.Read(answers.size()), answers);
    EXPECT_TRUE(Eventually([&] { return events_.Lines().size() == 2; }));
    EXPECT_EQ(events_.Lines(),
              (std::vector<std::string>{"1, ONE, Main Street", "2, Item not found, Main Street"}));

    // The standard unit beside it gets the standard bytes.
    LoopbackClient other(Port());
    other.Send("X1\r");
    EXPECT_EQ(other.Read(Price("ONE", "$1.00").size()), Price("ONE", "$1.00"));
    other.Close();
    EXPECT_TRUE(Eventually([&] { return events_.Comings().size() == 3; }));

    // A terminal that is not known, brought in by a reload, is served no more.
    nquire.Terminal = "Zebra";
    UnitList reloaded;
    reloaded.Append(nquire);
    // Reloads with only the NQuire unit, now given the unknown terminal "Zebra".
    store_.Assign(settings_, std::move(reloaded));
    unit.Send("A1\n");
    std::string received;
    // Any byte back means this request was served from the worker's older copy, so one more
    // request is sent.
    if (unit.Read(1, 500ms).size() == 1)  // the worker may have had its copy for this request
        unit.Send("A1\n");
    EXPECT_TRUE(unit.WaitClosed(received));
    EXPECT_TRUE(Eventually([&] { return events_.Comings().size() == 4; }));
    EXPECT_EQ(events_.Comings(),
              (std::vector<std::string>{"+127.0.0.3", "+127.0.0.1", "-127.0.0.1", "-127.0.0.3"}));
}

TEST_F(ServerTest, ListeningOutlivesAShortageOfDescriptors) {
    // UndefinedBehaviorSanitizer's dynamic-type check probes memory through a pipe: with no
    // descriptor left it fails on sound objects, Asio's among them.
    if (&__ubsan_handle_dynamic_type_cache_miss != nullptr) {
        GTEST_SKIP() << "the dynamic-type check needs descriptors itself";
    }
    const std::uint16_t port = Port();
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // The client's socket takes the last free descriptor: the server cannot accept it.
    const int probe = dup(0);
    ASSERT_GE(probe, 0);
    close(probe);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(probe) + 1;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    std::optional<LoopbackClient> unit;
    try {
        unit.emplace(port);
    } catch (...) {
        setrlimit(RLIMIT_NOFILE, &saved);
        throw;
    }
    std::this_thread::sleep_for(300ms);  // several failed accepts
    // With the limit back, the listener's next accept must succeed, and the pending connection is
    // served.
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    unit->Send("X1\r");
    EXPECT_EQ(unit->Read(kNotFound.size()), kNotFound);
}

TEST_F(ServerTest, ServesIPv6Units) {
    Register({"::1"});
    std::optional<LoopbackClient> unit;
    try {
        // Without an IPv6 loopback the test is skipped, not failed.
        unit.emplace(LoopbackClient::V6(Port()));
    } catch (const std::exception& e) {
        GTEST_SKIP() << "no IPv6 loopback: " << e.what();
    }
    unit->Send("X7\r");
    EXPECT_EQ(unit->Read(kNotFound.size()), kNotFound);
    // The address is listed in the text form used for registration, "::1".
    EXPECT_EQ(connected_.Items(), std::vector<std::string>{"::1"});
}

}  // namespace
}  // namespace tellmark
