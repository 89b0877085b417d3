#pragma once
// The preferences' Item Data page: the items table TMItems in an editable grid with its navigator
// bar, the search boxes, Renumber, Reset Scanned, the deletion of marked rows, and Import and
// Export, which open the import/export dialog on the page's table. Every rule it runs is in the
// core (itemdata/ItemsDataSet, itemdata/ItemsMaintenance); long runs go to a thread of their own
// with a progress dialog (RunWithProgress).
//
// Opening shows the table at once, read only, while the table's check runs on a thread of its
// own; once the check is through the grid can be edited, and a failed check closes the table with
// its message.
#include <QWidget>

#include <functional>
#include <optional>
#include <thread>

#include "itemdata/ItemsDataSet.h"
#include "items/ItemsNavigator.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace tellmark {

class ItemsGrid;
class ItemsTableModel;
class UserPrompts;

class TfraItemData final : public QWidget {
    Q_OBJECT
  public:
    // Opens the import/export dialog (TdlgItemImport) on the page's table, for export or import,
    // and returns when it closes. The page has posted or dropped its pending record and switched
    // its numbering off before, and switches it back on after; a failure thrown here is reported
    // with the page's message.
    using ImportExportDialog =
        std::function<void(QWidget* owner, ItemsDataSet& table, bool isExport)>;

    TfraItemData(QWidget* parent, UserPrompts& prompts);
    ~TfraItemData() override;

    // The page's table and its controls.
    ItemsDataSet tblItems;
    ItemsTableModel* dsItems;
    ItemsGrid* grdItems;
    ItemsNavigator* wwDBNavigator1;
    QLabel* lblSearch;
    QLineEdit* isSearch;
    QLineEdit* edtSearch;
    QPushButton* btnResetScanned;
    QPushButton* btnRenumber;
    QPushButton* btnImportItems;
    QPushButton* btnExportItems;
    // The field that isSearch searches.
    ItemField isSearchField = ItemField::Number;

    void SetImportExportDialog(ImportExportDialog dialog) { importExport_ = std::move(dialog); }

    // The page's part of opening (the Price/Ticket Option page entered in the item-table mode):
    // the search box on Number, the table of the folder checked and opened, the grid's columns
    // with the Tickets column titled after the caption box.
    void OpenItemsTable(const QString& folder, const QString& ticketsTitle);
    // The table's check is still running (the grid is read only meanwhile).
    bool Checking() const { return checker_.joinable(); }
    // The preferences close: a pending record is posted (an insert dropped) and the table closed.
    void FormClose();

    // Handlers.
    void grdItemsTitleButtonClick(ItemField field);
    void isSearchChange(const QString& text);
    void edtSearchKeyUp(int key);
    void btnRenumberClick();
    void btnResetScannedClick();
    // Before the navigator's own deletion: true when it has dealt with the marked rows, so that
    // the navigator's own deletion does not follow.
    bool wwDBNavigator1DeleteClick();
    void grdItemsIButtonClick();
    void btnImportItemsClick();
    void btnExportItemsClick();
    void wwDBNavigator1Click(ItemsNavigator::Button button);

    // The width that shows every column of the grid whole.
    int FullWidth() const;
    // The grid's current row, if any.
    std::optional<std::int64_t> CurrentRow() const;

  private:
    template <class Handler, class... Args>
    auto Guarded(Handler handler, Args... args);
    void BuildControls();
    void SetColumnWidths();
    void CheckDone(bool ok, const std::string& folder);
    void CurrentRowChanged(int current, int previous);
    // Posts the record being edited or inserted; then makes `then` (a record of the table as it
    // was before the post) the current record, or the posted one when there is none. False when
    // the post was refused (the edit kept, its row current again).
    bool PostRecord(const std::optional<ItemRecord>& then = std::nullopt);
    // Posts a pending record before a command that needs browse state; false when refused.
    bool PostPending();
    // Posts a pending edit or drops a pending insert; false when the post was refused.
    bool FinishPending();
    void CancelRecord();
    void GoToRow(std::int64_t row, int column = -1);
    void GoToRecord(const ItemRecord& record);
    void UpdateControls();
    void RunImportExport(bool isExport);
    // The marked rows, as runs of consecutive rows of the order.
    std::vector<std::pair<std::int64_t, std::int64_t>> MarkedRows() const;

    UserPrompts& prompts_;
    ImportExportDialog importExport_;
    std::thread checker_;
    bool moving_ = false;  // the page itself moves the current row
};

}  // namespace tellmark
