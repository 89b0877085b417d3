// The preferences' Item Data page over a small items table, driven by the controls' names as an
// operator would: opening with its check, numbering and posting, refused values, sorting by a
// column title with the search boxes it brings, the barcode search with its question, marked rows
// deleted, Renumber, Reset Scanned, the import/export dialog's hand-over, closing with a pending
// edit, and a damaged table that leaves the rest of the preferences working.
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>

#include <map>

#include "GuiTestSupport.h"
#include "engine/Database.h"
#include "items/ItemsGrid.h"
#include "items/ItemsTableModel.h"
#include "items/TfraItemData.h"
#include "prefs/TfrmProperties.h"
#include "tables/ItemsTable.h"
#include "testkit/SmallFileSystem.h"
#include "testkit/StoredItems.h"
#include "testkit/TempDir.h"

using namespace tellmark;
using tellmark::test::WhenShown;
using tellmark::test::WindowFixture;
using Kind = ScriptedUserPrompts::Kind;

namespace {

QByteArray Settings(const QString& dataPath) {
    return ("[Server]\r\nUseKestrelPrice=0\r\nUseTicketOption=1\r\n[TicketOptions]\r\n"
            "DisplayInfo=0\r\nTicketDisplayName=Points\r\nDataPath=" +
            dataPath + "\r\n")
        .toUtf8();
}

void Fill(const QString& folder, const std::vector<ItemRow>& items) {
    QVERIFY(ItemsTable::Check(folder.toStdString()));
    Database db(folder.toStdString());
    ItemsTable::Insert(db, items);
}

std::vector<ItemRow> Stored(const QString& folder) {
    return test::StoredItems(folder.toStdString());
}

// Opens the preferences on the Item Data page, waits for the table's check, runs act.
void OnItemData(WindowFixture& f, std::function<void(TfrmProperties*, TfraItemData*)> act) {
    WhenShown<TfrmProperties>([act](TfrmProperties* p) {
        p->pcPages->setCurrentWidget(p->tsTicketOption);
        p->pcTicketOptions->setCurrentWidget(p->tsItemData);
        auto* page = p->findChild<TfraItemData*>(QStringLiteral("fraItemData"));
        QTRY_VERIFY(!page->Checking());
        act(p, page);
    });
    f.window->miPreferences->trigger();
}

QToolButton* Nav(TfraItemData* page, const char* name) {
    return page->findChild<QToolButton*>(QStringLiteral("wwDBNavigator1") + QLatin1String(name));
}

QString Cell(TfraItemData* page, int row, ItemField field) {
    auto* grid = page->findChild<QTableView*>(QStringLiteral("grdItems"));
    return grid->model()->index(row, ItemsTableModel::ColumnOf(field)).data().toString();
}

QStringList Column(TfraItemData* page, ItemField field) {
    auto* grid = page->findChild<QTableView*>(QStringLiteral("grdItems"));
    QStringList texts;
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        texts << Cell(page, row, field);
    return texts;
}

// The cell's editor, open and shown.
QLineEdit* OpenEditor(QTableView* grid) {
    for (QLineEdit* editor : grid->viewport()->findChildren<QLineEdit*>()) {
        if (editor->isVisible())
            return editor;
    }
    return nullptr;
}

// Types the text into the cell's editor and presses Enter, as the user does.
void TypeInto(TfraItemData* page, int row, ItemField field, const QString& text) {
    auto* grid = page->findChild<QTableView*>(QStringLiteral("grdItems"));
    const QModelIndex index = grid->model()->index(row, ItemsTableModel::ColumnOf(field));
    if (grid->currentIndex() != index || !OpenEditor(grid)) {
        grid->setCurrentIndex(index);
        grid->edit(index);
    }
    QLineEdit* editor = nullptr;
    QTRY_VERIFY((editor = OpenEditor(grid)) != nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(!OpenEditor(grid));
}

void ClickTitle(TfraItemData* page, ItemField field) {
    auto* grid = page->findChild<QTableView*>(QStringLiteral("grdItems"));
    QHeaderView* header = grid->horizontalHeader();
    const int column = ItemsTableModel::ColumnOf(field);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
}

}  // namespace

class ItemDataTest : public QObject {
    Q_OBJECT
  private slots:
    void numberingEditingAndSearch();
    void markedRowsRenumberResetAndImport();
    void enteringThePageAgain();
    void damagedTable();
    void screenshots();
};

// Opening: columns and the Tickets title from the caption box; a new item gets the highest number
// + 1, typed into the grid and posted; refused values leave nothing stored; a title click sorts
// and brings its search box; the barcode search finds exactly or asks to add.
void ItemDataTest::numberingEditingAndSearch() {
    QTemporaryDir data;
    Fill(data.path(), {{1, "4000", "Banana", "", 0.25, 1, 3},
                       {3, "2000", "apple", "", 0.5, 2, std::nullopt},
                       {4, "ABC", "cherry", "", 2.0, 3, 9}});
    WindowFixture f(Settings(data.path()));
    QVERIFY(f.Started());
    OnItemData(f, [&](TfrmProperties*, TfraItemData* page) {
        auto* grid = page->findChild<ItemsGrid*>(QStringLiteral("grdItems"));
        QStringList titles;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            titles << grid->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{"Number", "Barcode", "Description", "Display Description",
                                      "Price", "Points", "Scanned"}));
        QCOMPARE(Column(page, ItemField::Number), (QStringList{"1", "3", "4"}));
        QCOMPARE(Cell(page, 0, ItemField::Price), QStringLiteral("$0.25"));
        QVERIFY(page->isSearch->isVisible() && !page->edtSearch->isVisible());

        // A new item: numbered above the highest number, stored once it has a barcode.
        grid->setCurrentIndex(grid->model()->index(1, 0));
        QTest::mouseClick(Nav(page, "Insert"), Qt::LeftButton);
        QCOMPARE(Cell(page, 1, ItemField::Number), QStringLiteral("5"));
        QCOMPARE(grid->model()->headerData(1, Qt::Vertical).toString(), QStringLiteral("*"));
        TypeInto(page, 1, ItemField::Barcode, QStringLiteral("1000"));
        TypeInto(page, 1, ItemField::Description, QStringLiteral("Dates"));
        QTest::mouseClick(Nav(page, "Post"), Qt::LeftButton);
        QCOMPARE(Column(page, ItemField::Barcode), (QStringList{"4000", "2000", "ABC", "1000"}));
        // Insert, cancel: the number is given back.
        QTest::mouseClick(Nav(page, "Insert"), Qt::LeftButton);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTest::mouseClick(Nav(page, "Cancel"), Qt::LeftButton);
        QCOMPARE(page->tblItems.NextRecNo, 6);
        QCOMPARE(grid->model()->rowCount(), 4);

        // Refused values: a clear message each, nothing half-written.
        f.prompts.ClearAsked();
        TypeInto(page, 0, ItemField::Price, QStringLiteral("cheap"));
        TypeInto(page, 0, ItemField::Tickets, QStringLiteral("1.5"));
        QCOMPARE(f.prompts.Texts(Kind::Error),
                 (QStringList{"'cheap' is not a valid number for Price.",
                              "'1.5' is not a valid whole number for Points."}));
        // The editor takes no more characters than the field holds.
        TypeInto(page, 0, ItemField::Barcode, QStringLiteral("12345678901234567890"));
        QCOMPARE(Cell(page, 0, ItemField::Barcode), QStringLiteral("123456789012345678"));
        QTest::mouseClick(Nav(page, "Cancel"), Qt::LeftButton);
        QCOMPARE(Stored(data.path()).at(0).Barcode, std::string("4000"));

        // Sorting by Barcode brings the barcode search, which compares exactly.
        ClickTitle(page, ItemField::Barcode);
        QCOMPARE(Column(page, ItemField::Barcode), (QStringList{"1000", "2000", "4000", "ABC"}));
        QVERIFY(page->edtSearch->isVisible() && !page->isSearch->isVisible());
        f.prompts.ClearAsked();
        page->edtSearch->setText(QStringLiteral("4000"));
        QTest::keyRelease(page->edtSearch, Qt::Key_Return);
        QCOMPARE(grid->currentIndex().row(), 2);
        QVERIFY(f.prompts.AskedSoFar().empty());
        f.prompts.Answer(PromptAnswer::No);
        page->edtSearch->setText(QStringLiteral("abc"));
        QTest::keyRelease(page->edtSearch, Qt::Key_Return);
        QCOMPARE(f.prompts.Texts(Kind::YesNo),
                 QStringList{"The Barcode was not found. Would you like to add it?"});
        QCOMPARE(f.prompts.AskedSoFar().back().icon, PromptIcon::Information);
        f.prompts.Answer(PromptAnswer::Yes);
        QTest::keyRelease(page->edtSearch, Qt::Key_Return);
        QCOMPARE(Column(page, ItemField::Barcode),
                 (QStringList{"1000", "2000", "4000", "ABC", "abc"}));
        QCOMPARE(Cell(page, grid->currentIndex().row(), ItemField::Number), QStringLiteral("6"));
        QVERIFY(page->edtSearch->text().isEmpty());
        // An empty box does nothing.
        f.prompts.ClearAsked();
        QTest::keyRelease(page->edtSearch, Qt::Key_Return);
        QVERIFY(f.prompts.AskedSoFar().empty());

        // Sorting by Description: the incremental search, without regard to letter case.
        ClickTitle(page, ItemField::Description);
        QVERIFY(page->isSearch->isVisible() && !page->edtSearch->isVisible());
        QTest::keyClicks(page->isSearch, QStringLiteral("BAN"));
        QCOMPARE(Cell(page, grid->currentIndex().row(), ItemField::Description),
                 QStringLiteral("Banana"));
        QTest::keyClicks(page->isSearch, QStringLiteral("z"));
        QCOMPARE(Cell(page, grid->currentIndex().row(), ItemField::Description),
                 QStringLiteral("cherry"));

        // Closing with an edit pending stores it.
        TypeInto(page, 0, ItemField::Description, QStringLiteral("Apricot"));
        QTest::mouseClick(f.window->findChild<TfrmProperties*>()->btnCancel, Qt::LeftButton);
    });
    bool stored = false;
    for (const ItemRow& row : Stored(data.path()))
        stored = stored || row.Description == "Apricot";
    QVERIFY(stored);
}

// Marked rows deleted after the question, "*" marking all and none, Renumber and Reset Scanned
// with their messages, and the import/export dialog's hand-over of the numbering.
void ItemDataTest::markedRowsRenumberResetAndImport() {
    QTemporaryDir data;
    Fill(data.path(), {{1, "9", "Nine", "", 1.0, 1, 4},
                       {2, "10", "Ten", "", 1.0, 1, 0},
                       {3, "A1", "Ay", "", 1.0, 1, -2},
                       {4, "B", "Bee", "", 1.0, 1, 7},
                       {5, "C", "Sea", "", 1.0, 1, std::nullopt}});
    WindowFixture f(Settings(data.path()));
    QVERIFY(f.Started());
    OnItemData(f, [&](TfrmProperties* p, TfraItemData* page) {
        auto* grid = page->findChild<ItemsGrid*>(QStringLiteral("grdItems"));
        // "*" marks every row, and again none.
        grid->setCurrentIndex(grid->model()->index(0, 0));
        grid->clearSelection();
        QTest::mouseClick(grid->grdItemsIButton, Qt::LeftButton);
        QCOMPARE(grid->selectionModel()->selectedRows().size(), 5);
        QTest::mouseClick(grid->grdItemsIButton, Qt::LeftButton);
        QCOMPARE(grid->selectionModel()->selectedRows().size(), 0);

        // Two rows marked (a click and a shift-click): deleted after the question.
        const auto rowPoint = [&](int row) {
            return QPoint(grid->columnViewportPosition(2) + 5, grid->rowViewportPosition(row) + 5);
        };
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rowPoint(3));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier, rowPoint(4));
        f.prompts.ClearAsked();
        f.prompts.Answer(PromptAnswer::No);
        QTest::mouseClick(Nav(page, "Delete"), Qt::LeftButton);
        QCOMPARE(grid->model()->rowCount(), 5);
        f.prompts.Answer(PromptAnswer::Yes);
        QTest::mouseClick(Nav(page, "Delete"), Qt::LeftButton);
        QCOMPARE(f.prompts.Texts(Kind::YesNo), (QStringList{"Delete Records?", "Delete Records?"}));
        QCOMPARE(Column(page, ItemField::Barcode), (QStringList{"9", "10", "A1"}));

        // Renumber: barcode order as text; Reset Scanned: positive counts only.
        f.prompts.ClearAsked();
        QTest::mouseClick(page->btnRenumber, Qt::LeftButton);
        QCOMPARE(f.prompts.Texts(Kind::Information), QStringList{"Renumbering is complete."});
        QCOMPARE(Column(page, ItemField::Barcode), (QStringList{"10", "9", "A1"}));
        QCOMPARE(Column(page, ItemField::Number), (QStringList{"1", "2", "3"}));
        QTest::mouseClick(page->btnResetScanned, Qt::LeftButton);
        QCOMPARE(Column(page, ItemField::ScanCount), (QStringList{"0", "0", "-2"}));
        QCOMPARE(page->btnResetScanned->toolTip(),
                 QStringLiteral("Reset the scanned count for all items."));

        // Import: the dialog works with the numbering off and Number writable, in primary order.
        ClickTitle(page, ItemField::Barcode);
        bool numberingOff = false;
        page->SetImportExportDialog([&](QWidget*, ItemsDataSet& table, bool isExport) {
            QVERIFY(!isExport);
            numberingOff = !table.NumberingOn() && table.NumberWritable();
            table.SetIndex(ItemsIndex::Primary);
            table.Insert(0);
            table.SetField(ItemField::Number, FieldValue(40));
            table.SetField(ItemField::Barcode, FieldValue("IMPORTED"));
            QCOMPARE(table.Post().outcome, ItemsDataSet::PostOutcome::Posted);
        });
        QTest::mouseClick(page->btnImportItems, Qt::LeftButton);
        QVERIFY(numberingOff);
        QVERIFY(page->tblItems.NumberingOn() && !page->tblItems.NumberWritable());
        QCOMPARE(page->tblItems.NextRecNo, 41);
        QCOMPARE(Column(page, ItemField::Number), (QStringList{"1", "2", "3", "40"}));
        // A dialog that fails: the page's message, the numbering back on.
        page->SetImportExportDialog(
            [](QWidget*, ItemsDataSet&, bool) { throw std::runtime_error("no file"); });
        f.prompts.ClearAsked();
        QTest::mouseClick(page->btnExportItems, Qt::LeftButton);
        QCOMPARE(f.prompts.Texts(Kind::Error),
                 QStringList{"There was an exception in exporting items."});
        QVERIFY(page->tblItems.NumberingOn());
        QTest::mouseClick(p->btnCancel, Qt::LeftButton);
    });
}

// Each entry of the Price/Ticket Option page opens the table afresh: an emptied folder box takes
// the Data folder beside the settings and the table is made there; the display choice goes back
// to the running server's; rows written by another program since show.
void ItemDataTest::enteringThePageAgain() {
    WindowFixture f(
        "[Server]\r\nUseKestrelPrice=0\r\nUseTicketOption=1\r\n[TicketOptions]\r\n"
        "DisplayInfo=0\r\n");
    QVERIFY(f.Started());
    const QString data = f.dir.filePath(QStringLiteral("Data"));
    bool entered = false;
    WhenShown<TfrmProperties>([&](TfrmProperties* p) {
        auto* page = p->findChild<TfraItemData*>(QStringLiteral("fraItemData"));
        auto enter = [&] {
            p->pcPages->setCurrentWidget(p->tsServer);
            p->pcPages->setCurrentWidget(p->tsTicketOption);
            p->pcTicketOptions->setCurrentWidget(p->tsItemData);
            QTRY_VERIFY(!page->Checking());
        };
        p->cbDataLocation->clear();
        p->rbPrice->setChecked(true);
        enter();
        QCOMPARE(p->cbDataLocation->text(), data);
        QVERIFY(QFile::exists(data + "/TMItems.dat"));
        QVERIFY(p->rbTicket->isChecked());
        QCOMPARE(page->grdItems->model()->rowCount(), 0);

        Fill(data, {{1, "700", "Written elsewhere", "", 1.5, 1, 0}});
        p->rbPrice->setChecked(true);
        enter();
        QVERIFY(p->rbTicket->isChecked());
        QCOMPARE(Column(page, ItemField::Description), QStringList{"Written elsewhere"});
        entered = true;
        QTest::mouseClick(p->btnCancel, Qt::LeftButton);
    });
    f.window->miPreferences->trigger();
    QVERIFY(entered);
}

// A damaged table file that cannot be repaired (the disk is full): the page's message, an empty
// grid, and the rest of the preferences still work.
void ItemDataTest::damagedTable() {
    test::SmallFileSystem small(test::SmallFileSystem::Kind::Tmpfs, 1024 * 1024);
    if (!small.Mounted())
        QSKIP(small.Reason().c_str());
    const QString data = QString::fromStdString(small.Path().string());
    test::WriteFileBytes(small.Path() / "TMItems.dat", std::string(64 * 1024, 'x'));
    small.Fill();
    WindowFixture f(Settings(data));
    QVERIFY(f.Started());
    OnItemData(f, [&](TfrmProperties* p, TfraItemData* page) {
        QCOMPARE(f.prompts.Texts(Kind::Error), QStringList{"Error opening the Items table."});
        QCOMPARE(page->findChild<QTableView*>(QStringLiteral("grdItems"))->model()->rowCount(), 0);
        QVERIFY(!page->btnRenumber->isEnabled());
        p->pcPages->setCurrentWidget(p->tsServer);
        p->edtPort->setText(QStringLiteral("9123"));
        QTest::mouseClick(p->btnClose, Qt::LeftButton);
    });
    QCOMPARE(f.window->Settings().Settings().ServerPort, std::string("9123"));
}

// With TELLMARK_SCREENSHOTS set to a folder: the Item Data page over a store's table of a few
// hundred items (scripts/screenshots).
void ItemDataTest::screenshots() {
    const QString folder = qEnvironmentVariable("TELLMARK_SCREENSHOTS");
    if (folder.isEmpty())
        QSKIP("TELLMARK_SCREENSHOTS is not set");
    QTemporaryDir data;
    const char* kinds[] = {"Coffee Beans 1kg",
                           "Green Tea 20 bags",
                           "Oat Milk 1L",
                           "Sourdough Loaf",
                           "Free Range Eggs 12",
                           "Cheddar Mature 400g",
                           "Olive Oil Extra Virgin 500ml",
                           "Basmati Rice 2kg",
                           "Dark Chocolate 85%",
                           "Sparkling Water 6x1L",
                           "Penne Pasta 500g",
                           "Tomato Passata 700g",
                           "Greek Yoghurt 500g",
                           "Honey Wildflower 340g",
                           "Almonds Roasted 200g"};
    const char* brands[] = {"Harbor", "Millbrook", "Northfield", "Sunvale", "Kestrel Farm"};
    std::vector<ItemRow> items;
    for (int i = 0; i < 300; ++i) {
        const std::string text = std::string(brands[i % 5]) + " " + kinds[(i * 7) % 15];
        items.push_back({i + 1, std::to_string(5012345670000LL + i * 37), text,
                         i % 4 == 0 ? "SPECIAL " + std::to_string(i % 9 + 1) + " FOR 2" : "",
                         0.99 + (i * 53 % 1200) / 100.0, i % 6 + 1,
                         i % 5 ? std::optional<int>(i * 13 % 97) : std::nullopt});
    }
    Fill(data.path(), items);
    WindowFixture f(Settings(data.path()));
    QVERIFY(f.Started());
    OnItemData(f, [&](TfrmProperties* p, TfraItemData* page) {
        p->resize(980, 560);
        auto* grid = page->findChild<ItemsGrid*>(QStringLiteral("grdItems"));
        grid->setCurrentIndex(grid->model()->index(4, 2));
        grid->selectionModel()->select(grid->model()->index(6, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QTest::qWait(100);
        QVERIFY(p->grab().save(folder + "/preferences-item-data.png"));
        QTest::mouseClick(p->btnCancel, Qt::LeftButton);
    });
}

QTEST_MAIN(ItemDataTest)
#include "ItemData_test.moc"
