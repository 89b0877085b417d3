// The window with the real server: registered units connecting and scanning, and the rule that
// workers never wait for the user-interface thread.
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <atomic>
#include <chrono>
#include <future>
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

    QCOMPARE(first->Scan("123"), kNotFound);
    // The line follows the answer: wait for it before the other unit scans.
    QTRY_COMPARE(w.ScanLog().size(), std::size_t{1});
    QCOMPARE(third->Scan("456"), kNotFound);
    QTRY_COMPARE(w.ScanLog().size(), std::size_t{2});
    QCOMPARE(w.ScanLog(), (std::vector<std::string>{"123, Item not found, Main Street",
                                                    "456, Item not found, Main Street"}));
    QCOMPARE(w.reScanDisplay->toPlainText(),
             QStringLiteral("123, Item not found, Main Street\n456, Item not found, Main Street"));

    first.reset();
    QTRY_COMPARE(w.lvConnectedUnits->topLevelItemCount(), 1);
    QCOMPARE(w.lvConnectedUnits->topLevelItem(0)->text(0), QStringLiteral("127.0.0.3"));

    // Stopping closes the remaining connection and empties the list at once.
    w.btnActivateServer->click();
    QVERIFY(!w.Server().Active());
    QCOMPARE(w.lvConnectedUnits->topLevelItemCount(), 0);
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
    explicit TellingSource(ServerEvents* events) : events_(events) {}
    LookupResult Lookup(const tTellmarkUnit&, const std::string& code,
                        const HeldSettings&) override {
        events_->OperatorMessage("Prize table is empty.\n\r\n\rCode " + code);
        LookupResult r;
        r.found = true;
        r.description = "PRIZE";
        r.price = "1";
        return r;
    }

  private:
    ServerEvents* events_;
};

void ServingWindowTest::operatorMessageWhileServing() {
    WindowFixture f(kTwoUnits, {}, [](ServerEvents* events) {
        PriceSources sources;
        sources.prize = std::make_shared<TellingSource>(events);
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

QTEST_MAIN(ServingWindowTest)
#include "ServingWindow_test.moc"
