// The import/export dialog by its controls' names: the list buttons and their selection rules, the
// skip-field menu, the arrows, the saved setup, and whole runs as the items page starts them (on a
// table that records its index, and from the preferences' Item Data page itself), with their
// questions and messages.
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <clocale>

#include "GuiTestSupport.h"
#include "engine/Database.h"
#include "importexport/TdlgImportProgress.h"
#include "importexport/TdlgItemImport.h"
#include "items/ItemsTableModel.h"
#include "items/TfraItemData.h"
#include "platform/IniFile.h"
#include "prefs/TfrmProperties.h"
#include "tables/ItemsTable.h"
#include "testkit/StoredItems.h"
#include "testkit/TempDir.h"

using namespace tellmark;
using tellmark::test::WhenShown;
using Kind = ScriptedUserPrompts::Kind;

namespace {

QStringList Entries(QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

QList<int> SelectedRows(QListWidget* list) {
    QList<int> rows;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->isSelected())
            rows << i;
    }
    return rows;
}

void Click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

// The items page's table as the dialog sees it: a folder's TMItems, the index it is shown in, and
// how often it was shown afresh.
class PageTable final : public ItemsTableLink {
  public:
    explicit PageTable(std::string folder) : folder_(std::move(folder)) {}
    std::string Folder() const override { return folder_; }
    std::string IndexName() const override { return index; }
    void SetIndexName(const std::string& name) override {
        index = name;
        indexes << QString::fromStdString(name);
    }
    void Refresh() override { ++refreshes; }

    std::string index = "Desc";  // the page was sorted by description
    QStringList indexes;         // every index set, in order
    int refreshes = 0;

  private:
    std::string folder_;
};

struct Fixture {
    test::TempDir dir;
    std::string settings = (dir / "Tellmark.INI").string();
    std::string folder = (dir / "Data").string();
    ScriptedUserPrompts prompts;
    PageTable table{folder};

    Fixture() { ItemsTable::Check(folder); }

    std::vector<ItemRow> Rows() const { return test::StoredItems(folder); }
};

}  // namespace

class ItemImportTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { std::setlocale(LC_ALL, "C.UTF-8"); }
    void listButtons();
    void exportModeAndTheSkipFieldMenu();
    void setupSavedLoadedAndReset();
    void wholeImportWithItsQuestions();
    void wholeImportFromTheItemsPage();
    void importStoppedByNoStaysOpen();
    void exportFromTheItemsPage();
    void screenshots();
};

void ItemImportTest::listButtons() {
    Fixture f;
    TdlgItemImport d(nullptr, f.prompts, f.settings);
    d.Setup(nullptr, &f.table, false, false);
    d.show();
    d.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    QCOMPARE(d.windowTitle(), QStringLiteral("Item Import"));
    QCOMPARE(Entries(d.lstAvailable), (QStringList{"Barcode", "Description", "DisplayDesc", "Price",
                                                   "Tickets", "ScanCount"}));
    QCOMPARE(f.table.index, std::string());  // the primary index, Number then Barcode

    // ">" with nothing selected takes the first field and moves on to the next.
    Click(d.btnAddOne);
    QCOMPARE(Entries(d.lstSelected), QStringList{"Barcode"});
    QCOMPARE(SelectedRows(d.lstAvailable), QList<int>{1});
    for (int i = 0; i < 5; ++i)
        Click(d.btnAddOne);
    QCOMPARE(Entries(d.lstSelected), Entries(d.lstAvailable));
    QCOMPARE(SelectedRows(d.lstAvailable), QList<int>{5});  // the last stays selected

    // A field held already: ">" adds nothing, a double-click adds it again.
    Click(d.btnSubAll);
    QVERIFY(!d.btnSubOne->isEnabled());
    d.lstAvailable->setCurrentRow(2, QItemSelectionModel::ClearAndSelect);
    Click(d.btnAddOne);
    d.lstAvailable->setCurrentRow(2, QItemSelectionModel::ClearAndSelect);
    Click(d.btnAddOne);
    QCOMPARE(Entries(d.lstSelected), QStringList{"DisplayDesc"});
    d.lstAvailable->setCurrentRow(2);
    d.lstAvailableDblClick();
    QCOMPARE(Entries(d.lstSelected), (QStringList{"DisplayDesc", "DisplayDesc"}));

    // ">>" appends the missing fields after the entries there.
    Click(d.btnAddAll);
    QCOMPARE(Entries(d.lstSelected), (QStringList{"DisplayDesc", "DisplayDesc", "Barcode",
                                                  "Description", "Price", "Tickets", "ScanCount"}));
    QVERIFY(SelectedRows(d.lstAvailable).isEmpty());

    // "<" with the second and fourth entries selected: both go, the second place is selected.
    d.lstSelected->clearSelection();
    d.lstSelected->item(1)->setSelected(true);
    d.lstSelected->item(3)->setSelected(true);
    Click(d.btnSubOne);
    QCOMPARE(Entries(d.lstSelected),
             (QStringList{"DisplayDesc", "Barcode", "Price", "Tickets", "ScanCount"}));
    QCOMPARE(SelectedRows(d.lstSelected), QList<int>{1});
    QCOMPARE(d.lstSelected->currentRow(), 1);

    // The arrows move the current entry, again and again; at the top nothing happens.
    d.lstSelected->setCurrentRow(2, QItemSelectionModel::ClearAndSelect);
    Click(d.btnUp);
    Click(d.btnUp);
    Click(d.btnUp);
    QCOMPARE(Entries(d.lstSelected),
             (QStringList{"Price", "DisplayDesc", "Barcode", "Tickets", "ScanCount"}));
    QCOMPARE(d.lstSelected->currentRow(), 0);
    Click(d.btnDown);
    QCOMPARE(Entries(d.lstSelected),
             (QStringList{"DisplayDesc", "Price", "Barcode", "Tickets", "ScanCount"}));
    QCOMPARE(SelectedRows(d.lstSelected), QList<int>{1});

    // Entering one list clears the other's selection.
    d.lstAvailable->setFocus();
    QTRY_VERIFY(d.lstAvailable->hasFocus());
    d.lstAvailable->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
    d.lstSelected->setFocus();
    QTRY_VERIFY(SelectedRows(d.lstAvailable).isEmpty());
    d.lstSelected->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
    d.lstAvailable->setFocus();
    QTRY_VERIFY(SelectedRows(d.lstSelected).isEmpty());

    // "<<" then "Add Skip": one entry, and "<" and "<<" stay off until ">" or ">>".
    Click(d.btnSubAll);
    Click(d.btnSkipField);
    QCOMPARE(Entries(d.lstSelected), QStringList{"Skip Field"});
    QVERIFY(!d.btnSubOne->isEnabled() && !d.btnSubAll->isEnabled());
    Click(d.btnAddAll);
    QVERIFY(d.btnSubOne->isEnabled() && d.btnSubAll->isEnabled());

    // "<" on an empty list does nothing.
    Click(d.btnSubAll);
    d.btnSubOneClick();
    QCOMPARE(d.lstSelected->count(), 0);
    QCOMPARE(f.prompts.AskedSoFar().size(), std::size_t{0});
}

void ItemImportTest::exportModeAndTheSkipFieldMenu() {
    Fixture f;
    for (const bool exportMode : {false, true}) {
        TdlgItemImport d(nullptr, f.prompts, f.settings);
        d.Setup(nullptr, &f.table, false, exportMode);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QCOMPARE(d.rgpOptions->isVisible(), !exportMode);
        QCOMPARE(d.cbxSkipFirstLine->isVisible(), !exportMode);
        QCOMPARE(d.cbxQuotes->isVisible(), !exportMode);
        QCOMPARE(d.windowTitle(),
                 exportMode ? QStringLiteral("Table Export") : QStringLiteral("Item Import"));
        QCOMPARE(d.lblSelected->text(), exportMode ? QStringLiteral("Fields To Export")
                                                   : QStringLiteral("Fields In Import File"));
        QCOMPARE(d.btnExport_Import->text(),
                 exportMode ? QStringLiteral("Export File") : QStringLiteral("Import Table"));
        QCOMPARE(d.btnDoImport->text(),
                 exportMode ? QStringLiteral("Begin Export") : QStringLiteral("Begin Import"));

        Click(d.btnAddAll);
        d.lstSelected->setCurrentRow(1);
        // The right button opens the menu in import mode only, and leaves the current entry.
        const QRect second = d.lstSelected->visualItemRect(d.lstSelected->item(2));
        QTest::mouseClick(d.lstSelected->viewport(), Qt::RightButton, {}, second.center());
        QCOMPARE(d.menuSkipField->isVisible(), !exportMode);
        QCOMPARE(d.lstSelected->currentRow(), 1);
        d.menuSkipField->hide();

        d.SkipFieldAtPosition1Click();
        d.SkipFieldAtEnd1Click();
        Click(d.btnSkipField);
        QCOMPARE(Entries(d.lstSelected),
                 (QStringList{"Barcode", "Skip Field", "Description", "DisplayDesc", "Price",
                              "Tickets", "ScanCount", "Skip Field", "Skip Field"}));
        Click(d.btnSubAll);
        d.SkipFieldAtPosition1Click();
        QCOMPARE(Entries(d.lstSelected), QStringList{"Skip Field"});
    }
}

void ItemImportTest::setupSavedLoadedAndReset() {
    Fixture f;
    test::WriteFileBytes(f.settings,
                         "[ImportSetup]\r\nSelectedList=Barcode;;Price;\r\nImpFileName=/x/a.txt\r\n"
                         "Delimiter=9\r\nImportOpts=-1\r\nSkipFirstLine=1\r\nTextHasQuotes=x\r\n"
                         "[ReportExport]\r\nCSV=1\r\n");
    {
        TdlgItemImport d(nullptr, f.prompts, f.settings);
        d.Setup(nullptr, &f.table, false, false);
        d.show();
        QCOMPARE(Entries(d.lstSelected), (QStringList{"Barcode", "", "Price"}));
        QCOMPARE(d.edtImportFile->text(), QStringLiteral("/x/a.txt"));
        QCOMPARE(d.rgpDelimiterButtons->checkedId(), 2);  // above 2: the last choice
        QCOMPARE(d.rgpOptionsButtons->checkedId(), -1);   // negative: no choice
        QVERIFY(d.cbxSkipFirstLine->isChecked());
        QVERIFY(!d.cbxQuotes->isChecked());
        // No option chosen: the run does not start.
        Click(d.btnDoImport);
        QCOMPARE(f.prompts.Texts(Kind::Error),
                 QStringList{"Choose a delimiter and an import option first."});

        // The file dialog starts on the filter that ReportExport/CSV names.
        f.prompts.AnswerFile(f.dir.path().c_str() + QStringLiteral("/chosen"));
        Click(d.btnExport_Import);
        QCOMPARE(f.prompts.AskedSoFar().back().filter, QStringLiteral("Excel File (*.csv)"));
        QCOMPARE(d.edtImportFile->text(),
                 f.dir.path().c_str() + QStringLiteral("/chosen.txt"));  // the default extension
        Click(d.btnExport_Import);  // cancelled: the box keeps its path
        QCOMPARE(d.edtImportFile->text(), f.dir.path().c_str() + QStringLiteral("/chosen.txt"));

        // Reset Defaults writes nothing; Close neither.
        const std::string before = test::ReadFileBytes(f.settings);
        Click(d.btnResetTemplate);
        QCOMPARE(d.lstSelected->count(), 0);
        QCOMPARE(d.rgpDelimiterButtons->checkedId(), 0);
        QCOMPARE(d.rgpOptionsButtons->checkedId(), 2);
        QVERIFY(!d.cbxSkipFirstLine->isChecked() && d.edtImportFile->text().isEmpty());
        Click(d.btnClose);
        QVERIFY(!d.isVisible());
        QCOMPARE(test::ReadFileBytes(f.settings), before);
    }
    {
        // Saved from the export dialog: the hidden import settings keep their stored values.
        TdlgItemImport d(nullptr, f.prompts, f.settings);
        d.Setup(nullptr, &f.table, false, true);
        d.show();
        Click(d.btnSubAll);
        Click(d.btnAddOne);
        d.rgpDelimiterButtons->button(1)->setChecked(true);
        d.edtImportFile->setText(QStringLiteral("/y/export.csv"));
        Click(d.btnSaveSetup);
    }
    IniFile ini(f.settings);
    QCOMPARE(ini.ReadString("ImportSetup", "SelectedList", "?"), std::string("Barcode"));
    QCOMPARE(ini.ReadString("ImportSetup", "ImpFileName", "?"), std::string("/y/export.csv"));
    QCOMPARE(ini.ReadString("ImportSetup", "Delimiter", "?"), std::string("1"));
    QCOMPARE(ini.ReadString("ImportSetup", "ImportOpts", "?"), std::string("-1"));
    QCOMPARE(ini.ReadString("ImportSetup", "SkipFirstLine", "?"), std::string("1"));
    QCOMPARE(ini.ReadString("ImportSetup", "TextHasQuotes", "?"), std::string("0"));
}

// The dialog as the items page opens it, on a table that records its index: the confirmation, the
// file chosen because the box is empty, the run with a failed line, the dialog closed, the index
// back.
void ItemImportTest::wholeImportWithItsQuestions() {
    Fixture f;
    test::WriteFileBytes(f.settings,
                         "[ImportSetup]\r\nSelectedList=Barcode;Description;Price\r\n"
                         "SkipFirstLine=1\r\n");
    const std::string file = (f.dir / "items.csv").string();
    std::string text = "Barcode,Description,Price\r\n";
    for (int i = 1; i <= 20000; ++i)
        text += "C" + std::to_string(i) + ",Item " + std::to_string(i) + ",1.25\r\n";
    text += "BAD,price,one\r\n";
    test::WriteFileBytes(file, text);
    f.prompts.Answer(PromptAnswer::Yes);  // Append with Update?
    f.prompts.AnswerFile(QString::fromStdString(file));
    f.prompts.Answer(PromptAnswer::YesToAll);  // the bad line
    bool closed = false;
    WhenShown<TdlgItemImport>([&](TdlgItemImport* d) {
        QCOMPARE(d->edtImportFile->text(), QString());
        Click(d->btnDoImport);
        closed = !d->isVisible();
        if (!closed)
            d->reject();
    });
    TdlgItemImport::Open(nullptr, f.prompts, f.settings, f.table, false);
    QVERIFY(closed);
    QCOMPARE(f.prompts.Unanswered(), 0);
    QCOMPARE(f.prompts.AskedSoFar().size(), std::size_t{3});
    QCOMPARE(f.prompts.AskedSoFar()[0].text,
             QStringLiteral("Are you sure you want to Append with Update on your file?"));
    QCOMPARE(f.prompts.AskedSoFar()[0].icon, PromptIcon::Error);
    QCOMPARE(f.prompts.AskedSoFar()[2].kind, Kind::YesNoToAll);
    QVERIFY(f.prompts.AskedSoFar()[2].text.contains(QStringLiteral("BAD,price,one")));
    QVERIFY(f.prompts.AskedSoFar()[2].text.contains(
        QString::fromStdString((f.dir / "ImportErrors.txt").string())));
    const auto rows = f.Rows();
    QCOMPARE(rows.size(), std::size_t{20000});
    QCOMPARE(rows.back(),
             (ItemRow{20000, "C20000", "Item 20000", "", 1.25, std::nullopt, std::nullopt}));
    // Opened in primary order, BCode for the run, the primary index again afterwards.
    QCOMPARE(f.table.indexes, (QStringList{"", "BCode", ""}));
    QVERIFY(f.table.refreshes > 0);
}

// The preferences' Item Data page, sorted by description: its Import button opens the dialog on
// the page's table with the numbering off and Number writable, the run stores the file, and the
// page has its numbering back and shows the new items in the primary order the dialog set.
void ItemImportTest::wholeImportFromTheItemsPage() {
    QTemporaryDir data;
    QVERIFY(ItemsTable::Check(data.path().toStdString()));
    {
        Database db(data.path().toStdString());
        ItemsTable::Insert(db, {{1, "A", "Apple", "", 1.0, std::nullopt, 4},
                                {2, "B", "Banana", "", 2.0, std::nullopt, 0}});
    }
    const QString file = data.filePath(QStringLiteral("items.csv"));
    test::WriteFileBytes(file.toStdString(), "a,Apricot,1.75\r\nC,Cherry,3\r\n,No code,1\r\n");
    test::WindowFixture f(("[Server]\r\nUseKestrelPrice=0\r\nUseTicketOption=1\r\n"
                           "[TicketOptions]\r\nDataPath=" +
                           data.path() +
                           "\r\n[ImportSetup]\r\nSelectedList=Barcode;Description;Price\r\n"
                           "ImportOpts=2\r\n")
                              .toUtf8());
    QVERIFY(f.Started());
    // What the page shows and holds once the dialog has closed.
    bool handedOver = false, numberingBack = false;
    ItemsIndex indexBefore{}, indexAfter{};
    std::int64_t nextRecNo = 0;
    QStringList shown;
    WhenShown<TfrmProperties>([&](TfrmProperties* p) {
        p->pcPages->setCurrentWidget(p->tsTicketOption);
        p->pcTicketOptions->setCurrentWidget(p->tsItemData);
        auto* page = p->findChild<TfraItemData*>(QStringLiteral("fraItemData"));
        QTRY_VERIFY(!page->Checking());
        page->grdItemsTitleButtonClick(ItemField::Description);
        indexBefore = page->tblItems.Index();
        WhenShown<TdlgItemImport>([&](TdlgItemImport* d) {
            handedOver = !page->tblItems.NumberingOn() && page->tblItems.NumberWritable();
            d->edtImportFile->setText(file);
            f.prompts.Answer(PromptAnswer::Yes);  // Append with Update?
            Click(d->btnDoImport);
            if (d->isVisible())
                d->reject();
        });
        QTest::mouseClick(page->btnImportItems, Qt::LeftButton);
        numberingBack = page->tblItems.NumberingOn() && !page->tblItems.NumberWritable();
        indexAfter = page->tblItems.Index();
        nextRecNo = page->tblItems.NextRecNo;
        const QAbstractItemModel* grid = page->dsItems;
        for (int row = 0; row < grid->rowCount(); ++row) {
            shown << grid->index(row, ItemsTableModel::ColumnOf(ItemField::Barcode))
                         .data()
                         .toString();
        }
        QTest::mouseClick(p->btnCancel, Qt::LeftButton);
    });
    f.window->miPreferences->trigger();
    QVERIFY(handedOver && numberingBack);
    QCOMPARE(f.prompts.Unanswered(), 0);
    QCOMPARE(f.prompts.AskedSoFar().size(), std::size_t{1});
    // Sorted by description before; the dialog leaves the page in the primary order.
    QCOMPARE(indexBefore, ItemsIndex::Desc);
    QCOMPARE(indexAfter, ItemsIndex::Primary);
    QCOMPARE(nextRecNo, std::int64_t{3});  // C took the line counter, 2
    QCOMPARE(shown, (QStringList{"a", "B", "C"}));
    QCOMPARE(test::StoredItems(data.path().toStdString()),
             (std::vector<ItemRow>{{1, "a", "Apricot", "", 1.75, std::nullopt, 4},
                                   {2, "B", "Banana", "", 2.0, std::nullopt, 0},
                                   {2, "C", "Cherry", "", 3.0, std::nullopt, std::nullopt}}));
}

void ItemImportTest::importStoppedByNoStaysOpen() {
    Fixture f;
    test::WriteFileBytes(f.settings, "[ImportSetup]\r\nSelectedList=Barcode;Tickets\r\n");
    const std::string file = (f.dir / "items.csv").string();
    test::WriteFileBytes(file, "A,1\r\nB,two\r\nC,3\r\n");
    TdlgItemImport d(nullptr, f.prompts, f.settings);
    d.Setup(nullptr, &f.table, false, false);
    d.show();
    d.edtImportFile->setText(QString::fromStdString(file));
    f.prompts.Answer(PromptAnswer::Yes);
    f.prompts.Answer(PromptAnswer::No);
    Click(d.btnDoImport);
    QVERIFY(d.isVisible());
    QVERIFY(d.isEnabled());
    QCOMPARE(f.Rows().size(), std::size_t{1});
    QCOMPARE(f.table.index, std::string());
    // Again, Yes this time: the run starts afresh (the counter from 1 again).
    f.prompts.Answer(PromptAnswer::Yes);
    f.prompts.Answer(PromptAnswer::Yes);
    Click(d.btnDoImport);
    QVERIFY(!d.isVisible());
    QCOMPARE(f.Rows().size(), std::size_t{2});
    QCOMPARE(f.Rows().back().Number, 3);
}

void ItemImportTest::exportFromTheItemsPage() {
    Fixture f;
    {
        Database db(f.folder);
        ItemsTable::Insert(db, {{2, "B", "Milk, 1L", "", 0.99, std::nullopt, std::nullopt},
                                {1, "A", "Cola", "", 1.5, 3, std::nullopt}});
    }
    test::WriteFileBytes(f.settings, "[ImportSetup]\r\nSelectedList=Barcode;Description;Price\r\n");
    const QString file = f.dir.path().c_str() + QStringLiteral("/out.csv");
    f.prompts.AnswerFile(file);
    WhenShown<TdlgItemImport>([&](TdlgItemImport* d) { Click(d->btnDoImport); });
    TdlgItemImport::Open(nullptr, f.prompts, f.settings, f.table, true);
    QCOMPARE(test::ReadFileBytes(file.toStdString()),
             std::string("Barcode,Description,Price\r\nA,Cola,1.5\r\nB,Milk, 1L,0.99\r\n"));
    QCOMPARE(f.prompts.Texts(Kind::Information),
             QStringList{"Table was successfully exported!\n\n1 value holds the delimiter, a "
                         "double quote or a line break and will not read back as written."});
}

// With TELLMARK_SCREENSHOTS set to a folder: the dialog in both modes and the progress dialog,
// saved there (run under a real X server by scripts/screenshots).
void ItemImportTest::screenshots() {
    const QString folder = qEnvironmentVariable("TELLMARK_SCREENSHOTS");
    if (folder.isEmpty())
        QSKIP("TELLMARK_SCREENSHOTS is not set");
    Fixture f;
    test::WriteFileBytes(f.settings,
                         "[ImportSetup]\r\nSelectedList=Barcode;Description;Skip Field;Price;"
                         "Tickets\r\nImpFileName=/home/store/backoffice/prices.csv\r\n"
                         "SkipFirstLine=1\r\n");
    auto save = [&](QWidget* w, const QString& name) {
        QTest::qWait(150);
        QVERIFY(w->grab().save(folder + "/" + name + ".png"));
    };
    for (const bool exportMode : {false, true}) {
        TdlgItemImport d(nullptr, f.prompts, f.settings);
        d.Setup(nullptr, &f.table, false, exportMode);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        d.lstAvailable->setCurrentRow(3, QItemSelectionModel::ClearAndSelect);
        save(&d, exportMode ? "item-export" : "item-import");
    }
    TdlgImportProgress progress(nullptr, QStringLiteral("Importing Items"),
                                QStringLiteral("/home/store/backoffice/prices.csv"),
                                QStringLiteral("lines"));
    progress.show();
    QVERIFY(QTest::qWaitForWindowExposed(&progress));
    QTest::qWait(1200);
    progress.ShowProgress(412000, 19'400'000, 47'000'000);
    save(&progress, "item-import-progress");
}

QTEST_MAIN(ItemImportTest)
#include "ItemImport_test.moc"
