// The window with the real server: registered units connecting and scanning, and the rule that
// workers never wait for the user-interface thread.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "GuiTestSupport.h"
#include "server/TellmarkServer.h"

using namespace tellmark;
using tellmark::test::Unit;
using tellmark::test::WindowFixture;

namespace {

const char* const kTwoUnits =
    "[Server]\nPort=0\nUseKestrelPrice=0\nAutoStartServer=1\n"
    "[PEER 127.0.0.1]\nUnitLocation=Front Door\nStoreName=Main Street\n"
    "[PEER 127.0.0.3]\nUnitLocation=Aisle 9\nStoreName=Main Street\n";

// The not-found answer: clear, then lines 00, 02 and 03.
const std::string kNotFound =
    "\x1b%\r\n\x1b'00ITEM NOT FOUND\r\n\x1b'02Please contact a\r\n\x1b'03store associate\r\n";

QStringList Row(QTreeWidget* view, int i) {
    QTreeWidgetItem* item = view->topLevelItem(i);
    return {item->text(0), item->text(1), item->text(2)};
}

}  // namespace

class ServingWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void unitsConnectScanAndLeave();
    void workersNeverWaitForTheWindow();
    void operatorMessageWhileServing();
    void stoppingDoesNotWaitForALookUp();
    void closingWhileStoppingEndsCleanly();
    void screenshots();
};

void ServingWindowTest::unitsConnectScanAndLeave() {
    WindowFixture f(kTwoUnits);
    QVERIFY(f.Started());
    TfrmTellmarkMain& w = *f.window;
    QVERIFY(w.Server().Active());
    const std::uint16_t port = w.Server().Port();

    auto third = std::make_unique<Unit>("127.0.0.3", port);
    auto first = std::make_unique<Unit>("127.0.0.1", port);
    Unit stranger("127.0.0.2", port);
    QVERIFY(third->Connected() && first->Connected() && stranger.Connected());
    QTRY_COMPARE(w.lvConnectedUnits->topLevelItemCount(), 2);
    QCOMPARE(Row(w.lvConnectedUnits, 0), (QStringList{"127.0.0.1", "Front Door", "Main Street"}));
    QCOMPARE(Row(w.lvConnectedUnits, 1), (QStringList{"127.0.0.3", "Aisle 9", "Main Street"}));
    // The status line follows the server's events.
    QCOMPARE(w.lblServerState->text(), QStringLiteral("Server active on port %1").arg(port));
    QCOMPARE(w.lblUnits->text(), QStringLiteral("Units: 2 of 2 connected"));
    QCOMPARE(w.lblScans->text(), QStringLiteral("Scans: 0"));

    QCOMPARE(first->Scan("123"), kNotFound);
    // The line follows the answer: wait for it before the other unit scans.
    QTRY_COMPARE(w.ScanLog().size(), std::size_t{1});
    QCOMPARE(third->Scan("456"), kNotFound);
    QTRY_COMPARE(w.ScanLog().size(), std::size_t{2});
    QCOMPARE(w.ScanLog(), (std::vector<std::string>{"123, Item not found, Main Street",
                                                    "456, Item not found, Main Street"}));
    QCOMPARE(w.reScanDisplay->toPlainText(),
             QStringLiteral("123, Item not found, Main Street\n456, Item not found, Main Street"));
    QCOMPARE(w.lblScans->text(), QStringLiteral("Scans: 2"));
    QCOMPARE(w.lblFound->text(), QStringLiteral("Found: 0, not found: 2"));

    first.reset();
    QTRY_COMPARE(w.lvConnectedUnits->topLevelItemCount(), 1);
    QCOMPARE(w.lvConnectedUnits->topLevelItem(0)->text(0), QStringLiteral("127.0.0.3"));

    // Stopping closes the remaining connection and empties the list at once.
    w.btnActivateServer->click();
    QVERIFY(!w.Server().Active());
    QCOMPARE(w.lvConnectedUnits->topLevelItemCount(), 0);
    QCOMPARE(w.lblUnits->text(), QStringLiteral("Units: 0 of 2 connected"));
    QTRY_COMPARE(w.lblServerState->text(), QStringLiteral("Server stopped"));
    QCOMPARE(w.lblScans->text(), QStringLiteral("Scans: 2"));  // kept for the session
    QCOMPARE(f.prompts.AskedSoFar().size(), std::size_t{0});
}

void ServingWindowTest::workersNeverWaitForTheWindow() {
    WindowFixture f(kTwoUnits);
    QVERIFY(f.Started());
    TfrmTellmarkMain& w = *f.window;
    const std::uint16_t port = w.Server().Port();
    constexpr int kScans = 300;

    // Two units scan while the user-interface thread is held busy and processes no events.
    std::atomic<int> answered{0};
    auto scanAll = [&](const char* from, char tag) {
        Unit unit(from, port);
        for (int i = 0; i < kScans; ++i) {
            if (unit.Scan(tag + std::to_string(i)) != kNotFound)
                return false;
            ++answered;
        }
        return true;
    };
    auto a = std::async(std::launch::async, scanAll, "127.0.0.1", 'a');
    auto b = std::async(std::launch::async, scanAll, "127.0.0.3", 'b');
    // Busy for at least two seconds, and until both units are through (bounded).
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(2) ||
           (answered < 2 * kScans &&
            std::chrono::steady_clock::now() - start < std::chrono::seconds(60))) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    QCOMPARE(answered.load(), 2 * kScans);  // every scan answered while the window was busy
    QVERIFY(a.get() && b.get());
    QVERIFY(w.ScanLog().empty());  // the log lines are still waiting in the queue

    QTRY_COMPARE(w.ScanLog().size(), std::size_t{2 * kScans});
    // Each unit's lines in the order of its scans.
    int nextA = 0;
    int nextB = 0;
    for (const std::string& line : w.ScanLog()) {
        int& next = line[0] == 'a' ? nextA : nextB;
        QCOMPARE(line, line.substr(0, 1) + std::to_string(next) + ", Item not found, Main Street");
        ++next;
    }
    QCOMPARE(nextA, kScans);
    QCOMPARE(w.reScanDisplay->document()->blockCount(), 2 * kScans);
}

// A source that tells the operator something on every look-up, as the random prize does when its
// prizes run out, and answers found.
class TellingSource final : public PriceSource {
  public:
    LookupResult Lookup(const tTellmarkUnit&, const std::string& code,
                        const HeldSettings&) override {
        LookupResult r;
        r.found = true;
        r.description = "PRIZE";
        r.price = "1";
        r.operatorMessage = "Prize table is empty.\n\r\n\rCode " + code;
        return r;
    }
};

void ServingWindowTest::operatorMessageWhileServing() {
    WindowFixture f(kTwoUnits, {}, [] {
        PriceSources sources;
        sources.prize = std::make_shared<TellingSource>();
        return sources;
    });
    QVERIFY(f.Started());
    TfrmTellmarkMain& w = *f.window;
    Unit unit("127.0.0.1", w.Server().Port());
    // The unit is answered at once; the box comes later from the user-interface thread, which
    // does not wait for it to be closed.
    QCOMPARE(unit.Scan("77", 2), std::string("\x1b%\r\n\x1b'00PRIZE\r\n\x1b'02Price 1\r\n"));
    QVERIFY(f.prompts.AskedSoFar().empty());
    QTRY_COMPARE(f.prompts.Texts(ScriptedUserPrompts::Kind::Notify),
                 QStringList{QStringLiteral("Prize table is empty.\n\nCode 77")});
    QTRY_COMPARE(w.ScanLog(), std::vector<std::string>{"77, PRIZE, Main Street"});
}

// Holds the look-ups of the code `held` (of every code when none is named) until Open, then answers
// them not found; answers the other codes from `items` (not found when an item is missing).
class GateSource final : public PriceSource {
  public:
    explicit GateSource(std::string held = {}, std::map<std::string, LookupResult> items = {})
        : held_(std::move(held)), items_(std::move(items)) {}

    LookupResult Lookup(const tTellmarkUnit&, const std::string& code,
                        const HeldSettings&) override {
        if (!held_.empty() && code != held_) {
            const auto it = items_.find(code);
            return it == items_.end() ? LookupResult{} : it->second;
        }
        std::unique_lock lock(mu_);
        entered_ = true;
        cv_.notify_all();
        cv_.wait(lock, [this] { return open_; });
        return {};
    }
    bool WaitEntered() {
        std::unique_lock lock(mu_);
        return cv_.wait_for(lock, std::chrono::seconds(5), [this] { return entered_; });
    }
    void Open() {
        std::lock_guard lock(mu_);
        open_ = true;
        cv_.notify_all();
    }

  private:
    const std::string held_;
    const std::map<std::string, LookupResult> items_;
    std::mutex mu_;
    std::condition_variable cv_;
    bool entered_ = false;
    bool open_ = false;
};

// A window serving a unit whose scan is held in the look-up.
struct HeldScan {
    std::shared_ptr<GateSource> gate = std::make_shared<GateSource>();
    WindowFixture f{kTwoUnits, {}, [gate = gate] {
                        PriceSources sources;
                        sources.prize = gate;
                        return sources;
                    }};
    std::future<std::string> scan;

    bool Hold() {
        if (!f.Started() || !f.window->Server().Active())
            return false;
        const std::uint16_t port = f.window->Server().Port();
        scan = std::async(std::launch::async, [port] { return Unit("127.0.0.1", port).Scan("5"); });
        return gate->WaitEntered();
    }
};

void ServingWindowTest::stoppingDoesNotWaitForALookUp() {
    HeldScan held;
    QVERIFY(held.Hold());
    TfrmTellmarkMain& w = *held.f.window;
    QTRY_COMPARE(w.lvConnectedUnits->topLevelItemCount(), 1);

    // The click returns with the look-up still held: the connections are ended and the list is
    // empty, the button shows the stop under way.
    w.btnActivateServer->click();
    QVERIFY(!w.Server().Active());
    QCOMPARE(w.lvConnectedUnits->topLevelItemCount(), 0);
    QCOMPARE(w.btnActivateServer->text(), QStringLiteral("Stopping..."));
    QVERIFY(!w.btnActivateServer->isEnabled());
    QCOMPARE(w.lblServerState->text(), QStringLiteral("Server stopping"));
    QCOMPARE(held.scan.get(), std::string());  // ended without an answer
    QVERIFY(w.Server().Stopping());

    held.gate->Open();
    QTRY_VERIFY(w.btnActivateServer->isEnabled());
    QCOMPARE(w.btnActivateServer->text(), QStringLiteral("Start Server"));
    QCOMPARE(w.lblServerState->text(), QStringLiteral("Server stopped"));
    QVERIFY(!w.btnActivateServer->isChecked());
    QVERIFY(!w.Server().Stopping());
    QVERIFY(w.ScanLog().empty());
    QCOMPARE(held.f.prompts.AskedSoFar().size(), std::size_t{0});

    // And it starts again.
    w.btnActivateServer->click();
    QVERIFY(w.Server().Active());
    QCOMPARE(w.btnActivateServer->text(), QStringLiteral("Server Active"));
}

void ServingWindowTest::closingWhileStoppingEndsCleanly() {
    HeldScan held;
    QVERIFY(held.Hold());
    TfrmTellmarkMain& w = *held.f.window;
    w.btnActivateServer->click();
    QCOMPARE(w.btnActivateServer->text(), QStringLiteral("Stopping..."));
    QVERIFY(w.close());
    QVERIFY(!w.isVisible());

    // The window's end waits for the stop under way, which ends once the look-up does.
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        held.gate->Open();
    });
    held.f.window.reset();
    opener.join();
    QCOMPARE(held.scan.get(), std::string());
    QCoreApplication::processEvents();  // the stop's late word for the window is dropped
}

// With TELLMARK_SCREENSHOTS set to a folder: the window while its server stops, after a few
// scans, with a look-up still under way (the button greyed, the status line saying so), saved
// there (run under a real X server by scripts/screenshots).
void ServingWindowTest::screenshots() {
    const QString folder = qEnvironmentVariable("TELLMARK_SCREENSHOTS");
    if (folder.isEmpty())
        QSKIP("TELLMARK_SCREENSHOTS is not set");
    const std::map<std::string, LookupResult> items{
        {"012345678905", {true, "Coffee beans 1kg ", "dark roast", "$12.99", false, ""}},
        {"036000291452", {true, "Dish soap 750ml", "", "$3.49", false, ""}},
        {"4006381333931", {true, "Highlighter, yellow", "", "$1.29", false, ""}},
    };
    auto gate = std::make_shared<GateSource>("hold", items);
    WindowFixture f(
        "[Server]\nPort=0\nUseKestrelPrice=0\nAutoStartServer=1\n"
        "[PEER 127.0.0.1]\nUnitLocation=Front Door\nStoreName=Main Street\n"
        "[PEER 127.0.0.3]\nUnitLocation=Aisle 9 Endcap\nStoreName=Main Street\n"
        "[PEER 127.0.0.4]\nUnitLocation=Deli Counter\nStoreName=Harbour Road\n"
        "[PEER 127.0.0.5]\nUnitLocation=Checkout 3\nStoreName=Harbour Road\n",
        {}, [gate] {
            PriceSources sources;
            sources.prize = gate;
            return sources;
        });
    QVERIFY(f.Started());
    TfrmTellmarkMain& w = *f.window;
    const std::uint16_t port = w.Server().Port();
    const char* const codes[] = {"012345678905", "036000291452", "5012345678900", "4006381333931"};
    std::size_t scans = 0;
    for (const char* from : {"127.0.0.1", "127.0.0.3", "127.0.0.4"}) {
        Unit unit(from, port);
        for (const char* code : codes) {
            unit.Scan(code, 0);  // the log line is what counts here, not the answer's lines
            ++scans;
            QTRY_COMPARE(w.ScanLog().size(), scans);
        }
    }
    auto held =
        std::async(std::launch::async, [port] { return Unit("127.0.0.5", port).Scan("hold"); });
    QVERIFY(gate->WaitEntered());
    w.btnActivateServer->click();
    QCOMPARE(w.btnActivateServer->text(), QStringLiteral("Stopping..."));
    QTest::qWait(100);
    QVERIFY(w.grab().save(folder + "/main-window-stopping.png"));
    gate->Open();
    held.get();
    QTRY_VERIFY(w.btnActivateServer->isEnabled());
}

QTEST_MAIN(ServingWindowTest)
#include "ServingWindow_test.moc"
