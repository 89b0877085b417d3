// The preferences dialog driven from the main window by its controls' names: show, change and
// Close (the file and the held settings), Cancel, the page-change guard, the unit list's Add, Edit
// and Remove in each layout of the unit dialog, the ping, and the refusals of Close.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <filesystem>

#include "GuiTestSupport.h"
#include "platform/IniFile.h"
#include "prefs/TdlgAddUnit.h"
#include "prefs/TfrmProperties.h"
#include "testkit/PollingDatabaseBuilder.h"
#include "testkit/SmallFileSystem.h"
#include "units/UnitPing.h"

using namespace tellmark;
using tellmark::test::AnswerUnitDialog;
using tellmark::test::WhenShown;
using tellmark::test::WindowFixture;
using Kind = ScriptedUserPrompts::Kind;

namespace {

// Opens Tools, Preferences and runs act on the dialog once it is shown; returns when it is closed.
void WithPreferences(WindowFixture& f, std::function<void(TfrmProperties*)> act) {
    // The handler is armed before the menu action fires, because the dialog is shown as soon as
    // the action is triggered. Arming it afterwards would leave no handler waiting when the dialog
    // appears.
    WhenShown<TfrmProperties>(std::move(act));
    f.window->miPreferences->trigger();
}

// Collects the text of every column of the top-level item at row. An out-of-range row gives a null
// item, so the loop never runs and an empty list comes back. A wrong row then fails the comparison
// with a readable difference instead of crashing.
QStringList Row(QTreeWidget* list, int row) {
    QStringList texts;
    QTreeWidgetItem* item = list->topLevelItem(row);
    for (int i = 0; item != nullptr && i < list->columnCount(); ++i)
        texts << item->text(i);
    return texts;
}

// Reads one header text per column, so a test can see which columns the Tellmark page shows for
// the chosen price source.
QStringList Captions(QTreeWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->columnCount(); ++i)
        texts << list->headerItem()->text(i);
    return texts;
}

// The raw bytes of tellmark.INI in the fixture's folder, kept for checks on exact section order,
// blank lines and CRLF endings that a parsed read would hide.
std::string FileText(WindowFixture& f) {
    return test::ReadFileBytes(f.dir.filePath(QStringLiteral("tellmark.INI")).toStdString());
}

// A fresh IniFile over the same file on each call, so reads show what is on disk after Close or
// Cancel, not what the window holds.
IniFile Settings(WindowFixture& f) {
    return IniFile(f.dir.filePath(QStringLiteral("tellmark.INI")).toStdString());
}

}  // namespace

// Each slot builds its own WindowFixture from an INI text. The one slot that changes HOME and
// WINEPREFIX puts them back inside its handler, so later slots see them as before.
class PreferencesTest : public QObject {
    Q_OBJECT
  private slots:
    void showChangeClose();
    void cancelKeepsEverythingButTheResetAndTheRegistrations();
    void pageChangeGuard();
    void unitsOfTheItemTable();
    void unitsOfCorvane();
    void unitsOfThePollingDatabase();
    void pingSelectedUnit();
    void closeRefusals();
    void findAndFolderAndFont();
    void screenshots();
};

// The file's values reach the controls; Close writes what the controls hold, hands the settings to
// the running server, and the main window's units follow the file.
void PreferencesTest::showChangeClose() {
    // The starting file chooses Corvane and holds a port, a font and one Corvane unit. RanGen=1 is
    // what makes the random-prize option visible here; the Cancel test, without it, finds the
    // option hidden.
    WindowFixture f(
        "[Server]\r\nPort=9101\r\nRanGen=1\r\nUseKestrelPrice=0\r\nUseCorvanePrice=1\r\n"
        "FontName=Arial\r\nFontSize=12\r\n[Corvane]\r\nCorvanePath=/opt/corvane\r\n"
        "[PEER 10.0.0.9]\r\nIPAddress=10.0.0.9\r\nUnitLocation=Door\r\nIsCorvane=1\r\n"
        "CorvaneLocation=C9\r\nStoreName=Uptown\r\n");
    QVERIFY(f.Started());
    // Set inside the handler and checked after it. Without this flag, a dialog that never appeared
    // would skip every check inside the handler and the slot would still pass.
    bool shown = false;
    WithPreferences(f, [&](TfrmProperties* p) {
        shown = true;
        QCOMPARE(p->windowTitle(), QStringLiteral("Preferences"));
        QCOMPARE(p->pcPages->currentIndex(), 0);
        QCOMPARE(p->edtPort->text(), QStringLiteral("9101"));
        QVERIFY(p->rbCorvanePrice->isChecked());
        // DBConnection follows the chosen source as soon as a radio button is clicked: 1 for
        // Corvane here, 2 after the random prize is clicked below, before any Close.
        QCOMPARE(p->DBConnection, 1);
        QVERIFY(p->rbRandomGen->isVisible());
        QCOMPARE(p->edtFontName->text(), QStringLiteral("Arial"));
        QCOMPARE(p->cbCorvanePath->text(), QStringLiteral("/opt/corvane"));
        // With no TicketOptions DataPath in the file, the data location falls back to the
        // fixture's folder.
        QCOMPARE(p->cbDataLocation->text(), f.dir.path());  // the executable's folder
        // Without a KestrelPolling section the scan table is "N/A", and the checks after Close
        // show that this default is written back to the file.
        QCOMPARE(p->aScanTable, QStringLiteral("N/A"));

        p->edtPort->setText(QStringLiteral("9102"));
        QTest::mouseClick(p->rbRandomGen, Qt::LeftButton);
        QCOMPARE(p->DBConnection, 2);
        p->edtRanGenStart->setText(QStringLiteral("1"));
        // An empty End Range is accepted and stored as 0. A start that is not a number is refused
        // instead, as closeRefusals shows.
        p->edtRanGenEnd->setText(QString());
        p->cbDataLocation->setText(QStringLiteral("/srv/items"));
        p->chkRemoveZeros->setChecked(true);
        // Close writes the file and hands the settings to the running server; everything checked
        // after the handler follows from this click.
        QTest::mouseClick(p->btnClose, Qt::LeftButton);
    });
    QVERIFY(shown);
    const IniFile ini = Settings(f);
    QCOMPARE(ini.ReadString("Server", "Port", ""), std::string("9102"));
    // Choosing the random prize writes UseCorvanePrice back as 0, so only one price source stays
    // switched on in the file.
    QCOMPARE(ini.ReadString("Server", "UseCorvanePrice", ""), std::string("0"));
    QCOMPARE(ini.ReadString("Server", "UseRanGenOption", ""), std::string("1"));
    QCOMPARE(ini.ReadString("Server", "RanGenEnd", ""), std::string("0"));
    QCOMPARE(ini.ReadString("TicketOptions", "DataPath", ""), std::string("/srv/items"));
    QCOMPARE(ini.ReadString("KestrelPolling", "ScanTable", ""), std::string("N/A"));
    // The unit is written again, in Close order, at the end of the file.
    QVERIFY(
        FileText(f).ends_with("[PEER 10.0.0.9]\r\nIPAddress=10.0.0.9\r\nUnitLocation=Door\r\n"
                              "PluTblName=\r\nScanTblName=\r\nMFG=-1\r\nModel=-1\r\n"
                              "RomVersion=-1\r\nIsCorvane=1\r\nStoreName=Uptown\r\n"
                              "CorvaneLocation=C9\r\nMachineID=\r\nTerminal=Standard\r\n"
                              "CodeId=1\r\n"));
    // The settings the main window took from Close match the file. RanGenStart arrives as the
    // number 1, and RemoveZeros carries the checkbox state.
    const HeldSettings held = f.window->Settings().Settings();
    QCOMPARE(held.ServerPort, std::string("9102"));
    QVERIFY(held.UseRanGenOption && !held.UseCorvanePrice);
    QCOMPARE(held.RanGenStart, 1);
    QCOMPARE(held.TicketDataPath, std::string("/srv/items"));
    QVERIFY(held.RemoveZeros);
    // The Corvane unit from the file is still registered, and a valid Close asks the operator
    // nothing at all.
    QVERIFY(f.window->Settings().IsRegistered("10.0.0.9"));
    QVERIFY(f.prompts.AskedSoFar().empty());
}

// Cancel writes nothing of its own, but the random-prize reset of the showing and a unit
// registered meanwhile are in the file, and the main window takes the unit.
void PreferencesTest::cancelKeepsEverythingButTheResetAndTheRegistrations() {
    // The file has no units, and it turns the random prize on without RanGen=1.
    WindowFixture f(
        "[Server]\r\nPort=9101\r\nUseKestrelPrice=0\r\nUseTicketOption=1\r\nUseRanGenOption=1\r\n");
    QVERIFY(f.Started());
    WithPreferences(f, [&](TfrmProperties* p) {
        // Without RanGen=1 the random option and its range boxes are hidden and disabled. The
        // expected file below shows that merely showing the dialog rewrote UseRanGenOption and
        // both range ends to 0.
        QVERIFY(!p->rbRandomGen->isVisible() && !p->rbRandomGen->isEnabled());
        QVERIFY(!p->edtRanGenStart->isVisible() && !p->lblStart->isVisible());
        // Only the control changes. Cancel drops the change, so both the file and the held port
        // keep 9101.
        p->edtPort->setText(QStringLiteral("1"));
        // AnswerUnitDialog queues the answers for the next unit dialog, so it must come before the
        // Add click that opens that dialog.
        AnswerUnitDialog(QStringLiteral("Aisle 1"), QStringLiteral("127.0.0.7"), QString(),
                         QStringLiteral("Mall"));
        QTest::mouseClick(p->btnAddUnit, Qt::LeftButton);
        QCOMPARE(p->lvUnits->topLevelItemCount(), 1);
        QTest::mouseClick(p->btnCancel, Qt::LeftButton);
    });
    // The exact file after Cancel: the range reset sits in the Server section, and the new unit is
    // appended after a blank line with the item-table defaults (PluTblName TMItems, zero MFG,
    // Model and RomVersion, the Standard terminal and CodeId 1).
    QCOMPARE(FileText(f),
             std::string("[Server]\r\nPort=9101\r\nUseKestrelPrice=0\r\nUseTicketOption=1\r\n"
                         "UseRanGenOption=0\r\nRanGenStart=0\r\nRanGenEnd=0\r\n\r\n"
                         "[PEER 127.0.0.7]\r\nIPAddress=127.0.0.7\r\nUnitLocation=Aisle 1\r\n"
                         "StoreName=Mall\r\nPluTblName=TMItems\r\nScanTblName=\r\nMFG=0\r\n"
                         "Model=0\r\nRomVersion=0\r\nIsCorvane=0\r\nCorvaneLocation=\r\n"
                         "MachineID=\r\nTerminal=Standard\r\nCodeId=1\r\n"));
    QCOMPARE(f.window->Settings().Settings().ServerPort, std::string("9101"));
    // The main window registers the new unit even though the dialog was cancelled.
    QVERIFY(f.window->Settings().IsRegistered("127.0.0.7"));
}

// The Price/Ticket Option page opens only in the item-table mode, on its Options page; the
// Tellmark page's columns follow the source chosen meanwhile.
void PreferencesTest::pageChangeGuard() {
    // With no source flags in the file, the polling source is the default, as the first check
    // inside the handler confirms.
    WindowFixture f("[Server]\r\nRanGen=1\r\n");
    QVERIFY(f.Started());
    WithPreferences(f, [&](TfrmProperties* p) {
        QVERIFY(p->rbKestrelPrice->isChecked());
        // In polling mode, asking for the Price/Ticket Option page is refused and the page control
        // shows the Server page.
        p->pcPages->setCurrentWidget(p->tsTicketOption);
        QCOMPARE(p->pcPages->currentWidget(), p->tsServer);
        p->pcPages->setCurrentWidget(p->tsTellmark);
        // The polling layout has four columns ending in Machine ID, and the last column is set to
        // width 113.
        QCOMPARE(Captions(p->lvUnits),
                 (QStringList{"IP Address", "Unit Location", "Store Location", "Machine ID"}));
        QCOMPARE(p->lvUnits->columnWidth(3), 113);

        p->pcPages->setCurrentWidget(p->tsServer);
        // The source is changed on the Server page. The Tellmark columns switch to the Corvane set
        // on the next visit, and the ticket page is still refused in Corvane mode.
        QTest::mouseClick(p->rbCorvanePrice, Qt::LeftButton);
        p->pcPages->setCurrentWidget(p->tsTellmark);
        QCOMPARE(Captions(p->lvUnits),
                 (QStringList{"IP Address", "Unit Location", "Corvane Location", "Store Name"}));
        p->pcPages->setCurrentWidget(p->tsTicketOption);
        QCOMPARE(p->pcPages->currentWidget(), p->tsServer);

        // The random prize counts as an item-table mode, so the ticket page now opens. The inner
        // tab was moved to Item Data beforehand, yet it opens on Options, so the guard resets the
        // inner page on every entry.
        QTest::mouseClick(p->rbRandomGen, Qt::LeftButton);
        p->pcTicketOptions->setCurrentWidget(p->tsItemData);
        p->pcPages->setCurrentWidget(p->tsTicketOption);
        QCOMPARE(p->pcPages->currentWidget(), p->tsTicketOption);
        QCOMPARE(p->pcTicketOptions->currentWidget(), p->tsTicketOptions);
        // The inner Item Data page keeps its object name, which these name-driven tests depend on.
        QCOMPARE(p->tsItemData->objectName(), QStringLiteral("tsItemData"));
        p->pcPages->setCurrentWidget(p->tsTellmark);
        // In random-prize mode the list drops the fourth column and keeps three.
        QCOMPARE(Captions(p->lvUnits),
                 (QStringList{"IP Address", "Unit Location", "Store Location"}));
        QTest::mouseClick(p->btnCancel, Qt::LeftButton);
    });
}

// Add, Edit and Remove under the item table; the list sorted; a duplicate, an address above 255
// and Edit or Remove without a selection refused with their messages.
void PreferencesTest::unitsOfTheItemTable() {
    // Item-table mode: the polling source is off and UseTicketOption is on.
    WindowFixture f("[Server]\r\nUseKestrelPrice=0\r\nUseTicketOption=1\r\n");
    QVERIFY(f.Started());
    WithPreferences(f, [&](TfrmProperties* p) {
        p->pcPages->setCurrentWidget(p->tsTellmark);
        // The first dialog is driven by hand to check the store layout; the Add click that opens
        // it comes after the handler.
        WhenShown<TdlgAddUnit>([](TdlgAddUnit* d) {
            QVERIFY(!d->cbConnectTo->isVisible() && !d->lblConnectTo->isVisible());
            QCOMPARE(d->lblStoreName->text(), QStringLiteral("Store Name"));
            QVERIFY(d->edtStoreName->isVisible());
            QCOMPARE(d->windowTitle(), QStringLiteral("Add Unit"));
            QCOMPARE(d->cbTerminal->currentText(), QStringLiteral("Standard"));
            // Code-ids are disabled for the Standard terminal. Choosing NQuire in the edit below
            // enables them.
            QVERIFY(!d->chkCodeId->isEnabled());
            // Only digits and dots go in.
            QTest::keyClicks(d->edtIPAddress, QStringLiteral("10a.0.0.9"));
            QCOMPARE(d->edtIPAddress->text(), QStringLiteral("10.0.0.9"));
            // OK without a location: the message, the dialog stays.
            QTest::mouseClick(d->btnOK, Qt::LeftButton);
            QVERIFY(d->isVisible());
            d->edtUnitLocation->setText(QStringLiteral("Aisle 9"));
            d->edtStoreName->setText(QStringLiteral("Mall"));
            QTest::mouseClick(d->btnOK, Qt::LeftButton);
        });
        QTest::mouseClick(p->btnAddUnit, Qt::LeftButton);
        AnswerUnitDialog(QStringLiteral("Aisle 10"), QStringLiteral("010.0.0.010"), QString(),
                         QStringLiteral("Mall"));
        QTest::mouseClick(p->btnAddUnit, Qt::LeftButton);
        QCOMPARE(Row(p->lvUnits, 0), (QStringList{"10.0.0.10", "Aisle 10", "Mall"}));
        QCOMPARE(Row(p->lvUnits, 1), (QStringList{"10.0.0.9", "Aisle 9", "Mall"}));

        AnswerUnitDialog(QStringLiteral("Again"), QStringLiteral("10.0.0.9"), QString(),
                         QStringLiteral("Elsewhere"));
        QTest::mouseClick(p->btnAddUnit, Qt::LeftButton);
        // An address above 255 is refused by OK; Cancel ends the dialog.
        WhenShown<TdlgAddUnit>([](TdlgAddUnit* d) {
            d->edtUnitLocation->setText(QStringLiteral("Far"));
            d->edtIPAddress->setText(QStringLiteral("10.0.0.256"));
            QTest::mouseClick(d->btnOK, Qt::LeftButton);
            QVERIFY(d->isVisible());
            QTest::mouseClick(d->btnCancel, Qt::LeftButton);
        });
        QTest::mouseClick(p->btnAddUnit, Qt::LeftButton);
        // Still two units: neither the duplicate nor the cancelled dialog added one.
        QCOMPARE(p->lvUnits->topLevelItemCount(), 2);

        // With nothing selected, Edit and then Remove raise the fourth and fifth errors. The order
        // of these two clicks fixes the order of the last two expected messages.
        QTest::mouseClick(p->btnEditUnit, Qt::LeftButton);
        QTest::mouseClick(p->btnRemoveUnit, Qt::LeftButton);

        p->lvUnits->topLevelItem(1)->setSelected(true);
        WhenShown<TdlgAddUnit>([](TdlgAddUnit* d) {
            QVERIFY(d->bEditMode);
            QCOMPARE(d->edtUnitLocation->text(), QStringLiteral("Aisle 9"));
            QCOMPARE(d->edtIPAddress->text(), QStringLiteral("10.0.0.9"));
            QCOMPARE(d->edtStoreName->text(), QStringLiteral("Mall"));
            d->edtIPAddress->setText(QStringLiteral("10.0.0.11"));
            // It turns out to be an NQuire with its code-ids off.
            d->cbTerminal->setCurrentText(QStringLiteral("NQuire"));
            QVERIFY(d->chkCodeId->isEnabled());
            d->chkCodeId->setChecked(false);
            QTest::mouseClick(d->btnOK, Qt::LeftButton);
        });
        QTest::mouseClick(p->btnEditUnit, Qt::LeftButton);
        QCOMPARE(Row(p->lvUnits, 1), (QStringList{"10.0.0.11", "Aisle 9", "Mall"}));

        p->lvUnits->topLevelItem(0)->setSelected(true);
        QTest::mouseClick(p->btnRemoveUnit, Qt::LeftButton);
        QCOMPARE(p->lvUnits->topLevelItemCount(), 1);
        QTest::mouseClick(p->btnClose, Qt::LeftButton);
    });
    QCOMPARE(f.prompts.Texts(Kind::Error),
             (QStringList{
                 "Missing Unit Location.\n\nPlease enter a location for this unit \nor press "
                 "Cancel to exit.",
                 "The IP address 10.0.0.9 is already registered.\n\nEdit that unit, or remove it "
                 "first.",
                 "Invalid IP Address.\n\nEach of its four numbers must be from 0 to 255\nor "
                 "press Cancel to exit.",
                 "No unit selected!\n\nYou must select a unit before\nclicking on the Edit Unit "
                 "button.",
                 "No items selected!\n\nYou must select an item before\nclicking on the Delete "
                 "button."}));
    // Close writes the four settings sections in this order, then one PEER section per listed
    // unit. No sections remain for the removed unit or the old address.
    QCOMPARE(Settings(f).ReadSections(),
             (std::vector<std::string>{"Server", "KestrelPolling", "TicketOptions", "Corvane",
                                       "PEER 10.0.0.11"}));
    QCOMPARE(Settings(f).ReadString("PEER 10.0.0.11", "Terminal", ""), std::string("NQuire"));
    QCOMPARE(Settings(f).ReadString("PEER 10.0.0.11", "CodeId", ""), std::string("0"));
    // The held unit carries the edit too: the NQuire terminal with code-ids off.
    const auto unit = f.window->Settings().FindUnit("10.0.0.11");
    QVERIFY(unit && unit->Terminal == "NQuire" && !unit->CodeId);
    QVERIFY(!f.window->Settings().IsRegistered("10.0.0.9"));
}

// The Corvane layout: the code in a box without a list, the location name asked first.
void PreferencesTest::unitsOfCorvane() {
    // Corvane mode: the polling source is off and the Corvane price is on.
    WindowFixture f("[Server]\r\nUseKestrelPrice=0\r\nUseCorvanePrice=1\r\n");
    QVERIFY(f.Started());
    WithPreferences(f, [&](TfrmProperties* p) {
        // In the Corvane layout the code box starts with an empty list and the store box is
        // labelled Location Name.
        WhenShown<TdlgAddUnit>([](TdlgAddUnit* d) {
            QCOMPARE(d->lblConnectTo->text(), QStringLiteral("Corvane Code"));
            QCOMPARE(d->lblStoreName->text(), QStringLiteral("Location Name"));
            QCOMPARE(d->cbConnectTo->count(), 0);
            d->edtUnitLocation->setText(QStringLiteral("Front"));
            QTest::mouseClick(d->btnOK, Qt::LeftButton);  // no location name
            d->edtStoreName->setText(QStringLiteral("Uptown"));
            QTest::mouseClick(d->btnOK, Qt::LeftButton);  // no code
            d->cbConnectTo->setEditText(QStringLiteral("LOC7"));
            d->edtIPAddress->setText(QStringLiteral("10.0.0.6"));
            QTest::mouseClick(d->btnOK, Qt::LeftButton);
        });
        QTest::mouseClick(p->btnAddUnit, Qt::LeftButton);
        p->pcPages->setCurrentWidget(p->tsTellmark);
        // In Corvane mode the third column shows the Corvane code and the fourth the store name.
        QCOMPARE(Row(p->lvUnits, 0), (QStringList{"10.0.0.6", "Front", "LOC7", "Uptown"}));
        QTest::mouseClick(p->btnClose, Qt::LeftButton);
    });
    // Exactly the two missing-field messages, in the order the OK clicks met them.
    QCOMPARE(f.prompts.Texts(Kind::Error).size(), 2);
    QVERIFY(f.prompts.Texts(Kind::Error)[0].startsWith("Missing Corvane Store Name."));
    QVERIFY(f.prompts.Texts(Kind::Error)[1].startsWith("Missing Corvane Location ID."));
    QCOMPARE(Settings(f).ReadString("PEER 10.0.0.6", "CorvaneLocation", ""), std::string("LOC7"));
}

// The polling layout: the machine list from the polling database, the register resolved; without
// a polling folder Add is refused before the dialog opens.
void PreferencesTest::unitsOfThePollingDatabase() {
    WindowFixture f("[Server]\r\nRanGen=1\r\n");
    QVERIFY(f.Started());
    // Builds a sample polling folder and returns its paths, which are used below to point the
    // dialog at it.
    const SamplePolling sample = BuildSamplePolling(f.dir.filePath("polling").toStdString());
    WithPreferences(f, [&](TfrmProperties* p) {
        // No handler is armed for this click, so the refusal has to come before any dialog opens;
        // it raises the first expected error.
        QTest::mouseClick(p->btnAddUnit, Qt::LeftButton);  // no polling folder yet
        p->pcPages->setCurrentWidget(p->tsKestrel);
        p->cbPollingLocation->setText(QString::fromStdString(sample.pollingPath.string()));
        // setText does not emit editingFinished, so the signal is emitted by hand to run the read
        // of the data folder.
        emit p->cbPollingLocation->editingFinished();  // leaving the box reads the data folder
        QCOMPARE(p->KestrelDataPath, QString::fromStdString(sample.dataPath));
        WhenShown<TdlgAddUnit>([](TdlgAddUnit* d) {
            QVERIFY(!d->edtStoreName->isVisible());
            QCOMPARE(d->lblConnectTo->text(), QStringLiteral("Machine ID"));
            QCOMPARE(d->cbConnectTo->itemText(0), QStringLiteral("CASIO1"));
            // The sample database lists seven machines, with CASIO1 first.
            QCOMPARE(d->cbConnectTo->count(), 7);
            d->edtUnitLocation->setText(QStringLiteral("Aisle 3"));
            d->edtIPAddress->setText(QStringLiteral("10.0.0.1"));
            d->cbConnectTo->setCurrentIndex(0);
            QTest::mouseClick(d->btnOK, Qt::LeftButton);
        });
        QTest::mouseClick(p->btnAddUnit, Qt::LeftButton);
        // A machine the database does not know is refused with "PLU table name not found", and the
        // list keeps one unit.
        AnswerUnitDialog(QStringLiteral("Aisle 4"), QStringLiteral("10.0.0.2"),
                         QStringLiteral("NOSUCH"), QString());
        QTest::mouseClick(p->btnAddUnit, Qt::LeftButton);
        p->pcPages->setCurrentWidget(p->tsTellmark);
        QCOMPARE(p->lvUnits->topLevelItemCount(), 1);
        // The third column shows "Main Street", a store looked up from the polling data for
        // CASIO1, although the polling dialog has no store box.
        QCOMPARE(Row(p->lvUnits, 0), (QStringList{"10.0.0.1", "Aisle 3", "Main Street", "CASIO1"}));
        QTest::mouseClick(p->btnClose, Qt::LeftButton);
    });
    QCOMPARE(f.prompts.Texts(Kind::Error),
             (QStringList{"The Kestrel Data Path is missing.  Go to the Kestrel Polling tab\nand "
                          "select the Kestrel Polling Location.",
                          "PLU table name not found.  Unable\nto add the Tellmark unit."}));
    const IniFile ini = Settings(f);
    // Both table names for the CASIO1 unit are looked up from the sample database, not typed by
    // the operator.
    QCOMPARE(ini.ReadString("PEER 10.0.0.1", "PluTblName", ""),
             std::string("12.tEcrPrgCasio8500Plu"));
    QCOMPARE(ini.ReadString("PEER 10.0.0.1", "ScanTblName", ""),
             std::string("13.tEcrPrgCasio8500ScanPlu140"));
    QCOMPARE(ini.ReadString("PEER 10.0.0.1", "MachineID", ""), std::string("CASIO1"));
    // The held data path is the one read when the polling box lost its edit.
    QCOMPARE(f.window->Settings().Settings().KestrelDataPath, sample.dataPath);
}

// The ping of the selected unit: the caption while it runs, the answer, and the message without a
// selection.
void PreferencesTest::pingSelectedUnit() {
    // A ping to the loopback address is tried first. Where pings cannot run, PingError skips the
    // test rather than failing it.
    try {
        UnitPing probe;
        probe.Run("127.0.0.1");
    } catch (const PingError& e) {
        QSKIP(e.what());
    }
    // A single unit at the loopback address, given only its IPAddress.
    WindowFixture f(
        "[Server]\r\nUseKestrelPrice=0\r\nUseTicketOption=1\r\n"
        "[PEER 127.0.0.1]\r\nIPAddress=127.0.0.1\r\n");
    QVERIFY(f.Started());
    QString captionWhilePinging;
    QColor colourWhilePinging;
    WithPreferences(f, [&](TfrmProperties* p) {
        p->pcPages->setCurrentWidget(p->tsTellmark);
        // Ping with no unit selected raises the only expected error.
        QTest::mouseClick(p->btnPingUnit, Qt::LeftButton);
        p->lvUnits->topLevelItem(0)->setSelected(true);
        // Looked at while the ping runs: the window still paints and runs its timers.
        QTimer::singleShot(0, p, [&, p] {
            captionWhilePinging = p->btnPingUnit->text();
            colourWhilePinging = p->btnPingUnit->palette().color(QPalette::ButtonText);
        });
        QTest::mouseClick(p->btnPingUnit, Qt::LeftButton);
        // Once the click returns, the caption, the black text and Pinging() are all back to their
        // idle state.
        QCOMPARE(p->btnPingUnit->text(), QStringLiteral("Ping Selected Unit"));
        QCOMPARE(p->btnPingUnit->palette().color(QPalette::ButtonText), QColor(Qt::black));
        QVERIFY(!p->Pinging());
        QTest::mouseClick(p->btnCancel, Qt::LeftButton);
    });
    QCOMPARE(captionWhilePinging, QStringLiteral("Pinging Unit"));
    QCOMPARE(colourWhilePinging, QColor(Qt::red));
    QCOMPARE(f.prompts.Texts(Kind::Error),
             QStringList{"You must select a Tellmark unit\nbefore trying to ping the unit."});
    // The loopback ping produces exactly one "Reply received." message.
    QCOMPARE(f.prompts.Texts(Kind::Information), QStringList{"Reply received."});
}

// Close refuses a range or a port that is not a whole number, and a file that cannot be read, and
// keeps the dialog with what it holds.
void PreferencesTest::closeRefusals() {
    WindowFixture f("[Server]\r\nPort=9101\r\nRanGen=1\r\n");
    QVERIFY(f.Started());
    // The same text the fixture started from, so writing it back below restores a readable file.
    const std::string before = "[Server]\r\nPort=9101\r\nRanGen=1\r\n";
    WithPreferences(f, [&](TfrmProperties* p) {
        // "91x" breaks the port rule; Close refuses and the dialog stays.
        p->edtPort->setText(QStringLiteral("91x"));
        QTest::mouseClick(p->btnClose, Qt::LeftButton);
        QVERIFY(p->isVisible());
        p->edtPort->setText(QStringLiteral("9102"));
        // A start that is not a number is refused, and its text is kept for the operator to
        // correct.
        p->edtRanGenStart->setText(QStringLiteral("ten"));
        QTest::mouseClick(p->btnClose, Qt::LeftButton);
        QVERIFY(p->isVisible());
        QCOMPARE(p->edtRanGenStart->text(), QStringLiteral("ten"));
        p->edtRanGenStart->setText(QStringLiteral("10"));
        // The file turns into one that is not text meanwhile.
        test::WriteFileBytes(f.dir.filePath("tellmark.INI").toStdString(),
                             std::string("[Server]\0", 9));
        // Close now fails on reading the file, and its message contains "Not a text file."
        QTest::mouseClick(p->btnClose, Qt::LeftButton);
        QVERIFY(p->isVisible());
        test::WriteFileBytes(f.dir.filePath("tellmark.INI").toStdString(), before);
        // With the file restored and every field valid, Close succeeds and hides the dialog.
        QTest::mouseClick(p->btnClose, Qt::LeftButton);
        QVERIFY(!p->isVisible());
    });
    const QStringList errors = f.prompts.Texts(Kind::Error);
    QCOMPARE(errors.size(), 3);
    QCOMPARE(errors[0], QStringLiteral("The Server Port must be a whole number\nfrom 0 to 65535, "
                                       "or empty."));
    QCOMPARE(errors[1],
             QStringLiteral("The Start Range and the End Range\nmust be whole numbers."));
    QVERIFY(errors[2].contains("\nNot a text file.\n"));
    // The held start stays 0 while the random prize is off, but the file still gets the 10 typed
    // in.
    QCOMPARE(f.window->Settings().Settings().RanGenStart, 0);  // not the random prize
    QCOMPARE(Settings(f).ReadString("Server", "RanGenStart", ""), std::string("10"));
}

// Find looks below the Windows layer's drive C; the folder pickers and the font dialog fill their
// boxes, and their Cancel leaves them.
void PreferencesTest::findAndFolderAndFont() {
    WindowFixture f("[Server]\r\nRanGen=1\r\n");
    QVERIFY(f.Started());
    const QString prefix = f.dir.filePath("wine");
    const QString kestrel = prefix + "/drive_c/Larkfield Systems/Kestrel";
    QDir().mkpath(kestrel);
    // WINEPREFIX is set but empty, and HOME is moved below, so the first Find has nowhere to look.
    qputenv("WINEPREFIX", QByteArray());
    WithPreferences(f, [&](TfrmProperties* p) {
        // HOME is saved here and written back after the second Find, so later slots see the real
        // value.
        const QString home = qEnvironmentVariable("HOME");
        qputenv("HOME", f.dir.filePath("nohome").toUtf8());
        QTest::mouseClick(p->btnFindKestrel, Qt::LeftButton);
        QCOMPARE(p->cbPollingLocation->text(), QString());
        // Only once the program file exists and WINEPREFIX names the prefix does Find fill the
        // polling box with the Kestrel folder.
        test::WriteFileBytes((kestrel + "/KestrelPolling.exe").toStdString(), "MZ");
        qputenv("WINEPREFIX", prefix.toUtf8());
        QTest::mouseClick(p->btnFindKestrel, Qt::LeftButton);
        QCOMPARE(p->cbPollingLocation->text(), kestrel);
        qputenv("HOME", home.toUtf8());
        qunsetenv("WINEPREFIX");

        // AnswerFile queues what the folder picker returns. The empty answer after it acts like
        // Cancel and leaves the box unchanged.
        f.prompts.AnswerFile(QStringLiteral("/srv/corvane"));
        QTest::mouseClick(p->btnCorvanePath, Qt::LeftButton);
        QCOMPARE(p->cbCorvanePath->text(), QStringLiteral("/srv/corvane"));
        f.prompts.AnswerFile(QString());
        QTest::mouseClick(p->btnCorvanePath, Qt::LeftButton);
        QCOMPARE(p->cbCorvanePath->text(), QStringLiteral("/srv/corvane"));

        QFont chosen(QStringLiteral("DejaVu Sans"));
        chosen.setPointSize(14);
        // AnswerFont queues the font dialog's choice. The nullopt answer after it acts like Cancel
        // and keeps size 14.
        f.prompts.AnswerFont(chosen);
        QTest::mouseClick(p->btnSelectFont, Qt::LeftButton);
        QCOMPARE(p->edtFontName->text(), QStringLiteral("DejaVu Sans"));
        QCOMPARE(p->edtFontSize->text(), QStringLiteral("14"));
        f.prompts.AnswerFont(std::nullopt);
        QTest::mouseClick(p->btnSelectFont, Qt::LeftButton);
        QCOMPARE(p->edtFontSize->text(), QStringLiteral("14"));
        QTest::mouseClick(p->btnClose, Qt::LeftButton);
    });
    QCOMPARE(f.prompts.Texts(Kind::Information), QStringList{"Unable to find Kestrel Polling."});
    // The font dialog starts from its own font, not from the setting.
    QCOMPARE(f.prompts.Texts(Kind::Font), (QStringList{"Tahoma", "Tahoma"}));
    // The chosen size reaches the held settings, and the Corvane folder reaches the file.
    QCOMPARE(f.window->Settings().Settings().FontSize, 14);
    QCOMPARE(Settings(f).ReadString("Corvane", "CorvanePath", ""), std::string("/srv/corvane"));
}

// With TELLMARK_SCREENSHOTS set to a folder: every page of the preferences and the three layouts
// of the unit dialog, as an operator sees them, saved there (run under a real X server by
// scripts/screenshots).
void PreferencesTest::screenshots() {
    // Pictures are taken only when a folder is given; otherwise the test is skipped.
    const QString folder = qEnvironmentVariable("TELLMARK_SCREENSHOTS");
    if (folder.isEmpty())
        QSKIP("TELLMARK_SCREENSHOTS is not set");
    // Four units in the item-table mode. The loopback unit gives the ping picture an address that
    // answers.
    WindowFixture f(
        "[Server]\r\nPort=9101\r\nRanGen=1\r\nUseKestrelPrice=0\r\nUseTicketOption=1\r\n"
        "AutoStartServer=1\r\n[TicketOptions]\r\nDisplayInfo=1\r\nTicketDisplayName=Price\r\n"
        "[PEER 192.168.1.31]\r\nIPAddress=192.168.1.31\r\nUnitLocation=Entrance\r\n"
        "StoreName=Main Street\r\n"
        "[PEER 192.168.1.32]\r\nIPAddress=192.168.1.32\r\nUnitLocation=Aisle 4 (toys)\r\n"
        "StoreName=Main Street\r\n"
        "[PEER 192.168.1.40]\r\nIPAddress=192.168.1.40\r\nUnitLocation=Garden centre\r\n"
        "StoreName=Main Street\r\n"
        "[PEER 127.0.0.1]\r\nIPAddress=127.0.0.1\r\nUnitLocation=Back office (test)\r\n"
        "StoreName=Main Street\r\n");
    QVERIFY(f.Started());
    const SamplePolling sample = BuildSamplePolling(f.dir.filePath("polling").toStdString());
    // Waits 100 ms so pending paints land before the grab. A failed save is recorded, though
    // QVERIFY returns only from the lambda.
    auto save = [&](QWidget* w, const QString& name) {
        QTest::qWait(100);
        QVERIFY(w->grab().save(folder + "/" + name + ".png"));
    };
    WithPreferences(f, [&](TfrmProperties* p) {
        // Sample paths for the pictures only; the closing Cancel keeps them out of the file.
        p->cbPollingLocation->setText(
            QStringLiteral("/home/store/.wine/drive_c/Larkfield Systems/Kestrel"));
        p->cbCorvanePath->setText(QStringLiteral("/home/store/.wine/drive_c/Corvane"));
        p->cbDataLocation->setText(QStringLiteral("/var/lib/tellmark"));
        save(p, "preferences-server");
        p->pcPages->setCurrentWidget(p->tsKestrel);
        save(p, "preferences-kestrel-polling");
        p->pcPages->setCurrentWidget(p->tsCorvane);
        save(p, "preferences-corvane");
        p->pcPages->setCurrentWidget(p->tsTellmark);
        p->lvUnits->setCurrentItem(p->lvUnits->topLevelItem(2));
        save(p, "preferences-tellmark");
        // The ping of this computer's own address, looked at while it runs.
        p->lvUnits->setCurrentItem(p->lvUnits->topLevelItem(0));
        // As in the ping test, the zero-delay timer fires during the ping, so the picture shows
        // the button while it runs.
        QTimer::singleShot(0, p, [&, p] { save(p, "preferences-tellmark-pinging"); });
        QTest::mouseClick(p->btnPingUnit, Qt::LeftButton);
        p->pcPages->setCurrentWidget(p->tsTicketOption);
        save(p, "preferences-price-ticket-option");
        // Modes 2, 1 and 0 give the store, Corvane and polling layouts. Each dialog is built
        // directly with the sample polling path, so the polling layout has its machine list.
        for (const auto& [mode, name] : std::vector<std::pair<int, QString>>{
                 {2, "add-unit-store"}, {1, "add-unit-corvane"}, {0, "add-unit-polling"}}) {
            TdlgAddUnit add(p, f.prompts, QString::fromStdString(sample.pollingPath.string()),
                            mode);
            add.show();
            add.cbConnectTo->setCurrentIndex(0);
            add.edtUnitLocation->setText(QStringLiteral("Aisle 4 (toys)"));
            add.edtIPAddress->setText(QStringLiteral("192.168.1.32"));
            if (mode == 2) {
                add.edtStoreName->setText(QStringLiteral("Main Street"));
                add.cbTerminal->setCurrentText(QStringLiteral("NQuire"));
            }
            save(&add, name);
            // reject closes each dialog without adding a unit.
            add.reject();
        }
        QTest::mouseClick(p->btnCancel, Qt::LeftButton);
    });
}

// QTEST_MAIN supplies main and the application object the widgets need. The moc include is needed
// because Q_OBJECT is declared in this .cpp.
QTEST_MAIN(PreferencesTest)
#include "Preferences_test.moc"
