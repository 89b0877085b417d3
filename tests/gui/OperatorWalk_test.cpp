// An operator's first afternoon, from the running main window: each of the four price sources
// chosen in the preferences, a unit registered for each (the polling one from a polling database
// found with Find), pinged, Close, and scans from those units with tellmark-scan --bind, the server
// running all along.
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include "GuiTestSupport.h"
#include "prefs/TdlgAddUnit.h"
#include "prefs/TfrmProperties.h"
#include "server/TellmarkServer.h"
#include "sources/SourceFactory.h"
#include "testkit/ChildProcess.h"
#include "testkit/CorvaneTestSetup.h"
#include "testkit/PollingDatabaseBuilder.h"
#include "units/UnitPing.h"

using namespace tellmark;
using tellmark::test::RunProgram;
using tellmark::test::WhenShown;
using tellmark::test::WindowFixture;
using Kind = ScriptedUserPrompts::Kind;

namespace {

const std::string kBin = TELLMARK_BINARY_DIR;

// Registers a unit through Add Unit and pings it, on the Tellmark page.
void AddAndPing(TfrmProperties* p, const QString& address, const QString& location,
                const QString& connectTo, const QString& store) {
    p->pcPages->setCurrentWidget(p->tsTellmark);
    test::AnswerUnitDialog(location, address, connectTo, store);
    QTest::mouseClick(p->btnAddUnit, Qt::LeftButton);
    const QList<QTreeWidgetItem*> rows = p->lvUnits->findItems(address, Qt::MatchExactly, 0);
    QCOMPARE(rows.size(), 1);
    p->lvUnits->setCurrentItem(rows.front());
    QTest::mouseClick(p->btnPingUnit, Qt::LeftButton);
}

// What the unit at `from` shows for the code.
std::string Scan(const char* from, std::uint16_t port, const char* code) {
    const test::RunResult run = RunProgram(
        {kBin + "/tools/tellmark-scan", "--bind", from, "127.0.0.1", std::to_string(port), code});
    return run.status == 0 ? run.out : "failed: " + run.err;
}

}  // namespace

class OperatorWalkTest : public QObject {
    Q_OBJECT
  private slots:
    void fourSourcesWithoutARestart();
};

void OperatorWalkTest::fourSourcesWithoutARestart() {
    try {
        UnitPing probe;
        probe.Run("127.0.0.1");
    } catch (const PingError& e) {
        QSKIP(e.what());
    }
    WindowFixture f("[Server]\r\nPort=0\r\nRanGen=1\r\n", {}, [] { return MakePriceSources(); });
    QVERIFY(f.Started());
    // The polling program under a Windows layer, its database made by tellmark-polling-builder.
    const QString prefix = f.dir.filePath("wine");
    const QString kestrel = prefix + "/drive_c/Larkfield Systems/Kestrel";
    QDir().mkpath(kestrel);
    test::WriteFileBytes((kestrel + "/KestrelPolling.exe").toStdString(), "MZ");
    QCOMPARE(RunProgram({kBin + "/tools/tellmark-polling-builder", kestrel.toStdString()}).status,
             0);
    qputenv("WINEPREFIX", prefix.toUtf8());
    // Corvane, answered by the substitute automation server; the item table and the prize table
    // as the demo makes them.
    test::CorvaneTestSetup corvane;
    const std::string items = f.dir.filePath("items").toStdString();
    const std::string prizes = f.dir.filePath("prizes").toStdString();
    QCOMPARE(RunProgram({kBin + "/tools/tellmark-demo", items, "--source", "items"}).status, 0);
    QCOMPARE(RunProgram({kBin + "/tools/tellmark-demo", prizes, "--source", "prize"}).status, 0);

    // Polling.
    WhenShown<TfrmProperties>([&](TfrmProperties* p) {
        p->pcPages->setCurrentWidget(p->tsKestrel);
        QTest::mouseClick(p->btnFindKestrel, Qt::LeftButton);
        QCOMPARE(p->cbPollingLocation->text(), kestrel);
        AddAndPing(p, "127.0.0.11", "Aisle 1", "CASIO1", {});
        QTest::mouseClick(p->btnClose, Qt::LeftButton);
    });
    f.window->miPreferences->trigger();
    qunsetenv("WINEPREFIX");
    QTest::mouseClick(f.window->btnActivateServer, Qt::LeftButton);
    QVERIFY(f.window->Server().Active());
    const std::uint16_t port = f.window->Server().Port();
    QCOMPARE(Scan("127.0.0.11", port, "12345678905"),
             std::string("line 00: COFFEE 12OZ\nline 02: Regular Price $7.99\n"
                         "line 04: Sale Price $6.49\n"));

    // Corvane.
    WhenShown<TfrmProperties>([&](TfrmProperties* p) {
        QTest::mouseClick(p->rbCorvanePrice, Qt::LeftButton);
        p->pcPages->setCurrentWidget(p->tsCorvane);
        p->cbCorvanePath->setText(QString::fromStdString(corvane.CorvanePath()));
        AddAndPing(p, "127.0.0.12", "Front", "MAIN", "Uptown");
        QTest::mouseClick(p->btnClose, Qt::LeftButton);
    });
    f.window->miPreferences->trigger();
    QVERIFY(Scan("127.0.0.12", port, "0123").starts_with("line 00: "));
    QVERIFY(Scan("127.0.0.12", port, "0123").find("$4.99") != std::string::npos);

    // The item table, showing prices.
    WhenShown<TfrmProperties>([&](TfrmProperties* p) {
        QTest::mouseClick(p->rbTicketOption, Qt::LeftButton);
        p->pcPages->setCurrentWidget(p->tsTicketOption);
        p->cbDataLocation->setText(QString::fromStdString(items + "/data"));
        p->rbPrice->setChecked(true);
        p->edtTicketCaption->setText(QStringLiteral("Price"));
        AddAndPing(p, "127.0.0.13", "Toys", {}, "Mall");
        QTest::mouseClick(p->btnClose, Qt::LeftButton);
    });
    f.window->miPreferences->trigger();
    QCOMPARE(Scan("127.0.0.13", port, "012345678905"),
             std::string("line 00: COFFEE MUG\nline 02: Price $7.99\n"));

    // The random prize.
    WhenShown<TfrmProperties>([&](TfrmProperties* p) {
        QTest::mouseClick(p->rbRandomGen, Qt::LeftButton);
        p->edtRanGenStart->setText(QStringLiteral("1"));
        p->edtRanGenEnd->setText(QStringLiteral("100"));
        p->pcPages->setCurrentWidget(p->tsTicketOption);
        p->cbDataLocation->setText(QString::fromStdString(prizes + "/data"));
        AddAndPing(p, "127.0.0.14", "Till", {}, "Mall");
        QTest::mouseClick(p->btnClose, Qt::LeftButton);
    });
    f.window->miPreferences->trigger();
    QVERIFY(Scan("127.0.0.14", port, "1001").find("Your Prize") != std::string::npos);

    QCOMPARE(f.prompts.Texts(Kind::Information), QStringList(4, QStringLiteral("Reply received.")));
    QCOMPARE(f.prompts.Texts(Kind::Error), QStringList());
    // Every scan in the scan log, the store of its unit at its end.
    QTRY_COMPARE(f.window->ScanLog().size(), std::size_t{5});
    QVERIFY2(f.window->ScanLog().back().ends_with(", Mall"), f.window->ScanLog().back().c_str());
}

QTEST_MAIN(OperatorWalkTest)
#include "OperatorWalk_test.moc"
