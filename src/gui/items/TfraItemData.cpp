/*
 * Runs the items page: a grid over tblItems through the dsItems model, a navigator bar, two search
 * boxes and four maintenance buttons, with each user action run through RunCommand with the page's
 * prompts. OpenItemsTable shows the table read only and starts a check thread, whose result comes
 * back to CheckDone on the GUI thread, where the table is opened again or closed. Moving the
 * current row off a record being edited posts it; PostRecord then finds the user's target again by
 * record, because a post may reorder rows. Maintenance commands first post or drop the pending
 * record, run against their own Database with a progress dialog, then Reread the table, Reload the
 * model and go to a row.
 */
#include "items/TfraItemData.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "common/RunWithProgress.h"
#include "common/UserPrompts.h"
#include "engine/EngineError.h"
#include "itemdata/ItemFieldText.h"
#include "itemdata/ItemsMaintenance.h"
#include "itemdata/ItemsMessages.h"
#include "items/ItemsGrid.h"
#include "items/ItemsTableModel.h"
#include "tables/ItemsTable.h"

namespace tellmark {

namespace {

using Outcome = ItemsDataSet::PostOutcome;

// Turns a UTF-8 C string, such as the ItemsMessages constants, into a QString.
QString Q(const char* s) {
    return QString::fromUtf8(s);
}

// The Enter key released in the barcode search box reaches the page's handler.
class KeyUpFilter final : public QObject {
  public:
    KeyUpFilter(QObject* parent, std::function<void(int)> handler)
        : QObject(parent), handler_(std::move(handler)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyRelease)
            handler_(static_cast<QKeyEvent*>(event)->key());
        // The base result is returned, so the key release still reaches the line edit: the filter
        // only watches and never consumes the event.
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void(int)> handler_;
};

}  // namespace

template <class Handler, class... Args>
auto TfraItemData::Guarded(Handler handler, Args... args) {
    // The slot takes no arguments, so the signal's own arguments are dropped and the member is
    // called with the bound copies of args, inside RunCommand like the hand-written lambdas below.
    return [this, handler, args...] { RunCommand(prompts_, [&] { (this->*handler)(args...); }); };
}

TfraItemData::TfraItemData(QWidget* parent, UserPrompts& prompts)
    : QWidget(parent), prompts_(prompts) {
    setObjectName(QStringLiteral("fraItemData"));
    BuildControls();
    // UpdateControls reads the navigator and the buttons, so it can run only once BuildControls
    // has made them.
    UpdateControls();
}

TfraItemData::~TfraItemData() {
    // The check thread captures this, so it must finish before the page goes.
    if (checker_.joinable())
        checker_.join();
}

void TfraItemData::BuildControls() {
    // The model wraps tblItems, which is a member, so it reads the page's table for the page's
    // whole life.
    dsItems = new ItemsTableModel(tblItems, prompts_, this);
    dsItems->setObjectName(QStringLiteral("dsItems"));
    grdItems = new ItemsGrid(this);
    grdItems->setModel(dsItems);
    // A typed value may start an edit: the navigator's Post and Cancel follow.
    connect(dsItems, &QAbstractItemModel::dataChanged, this, [this] { UpdateControls(); });
    connect(grdItems->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        // A title click re-sorts by that column's field; the column is mapped to its field because
        // the column order is the model's.
        RunCommand(prompts_, [&] { grdItemsTitleButtonClick(ItemsTableModel::FieldOf(column)); });
    });
    // The grid's selection model exists only once setModel has run, so this connection must follow
    // it.
    connect(grdItems->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                CurrentRowChanged(current.row(), previous.row());
            });
    connect(grdItems->grdItemsIButton, &QToolButton::clicked, this,
            Guarded(&TfraItemData::grdItemsIButtonClick));
    connect(grdItems, &ItemsGrid::DeletePressed, this, [this] {
        // The Delete key takes the navigator's Delete path, so marked rows and the confirmation
        // are handled the same way for both.
        RunCommand(prompts_, [&] { wwDBNavigator1Click(ItemsNavigator::Button::Delete); });
    });
    connect(grdItems, &ItemsGrid::CancelPressed, this, Guarded(&TfraItemData::CancelRecord));

    wwDBNavigator1 = new ItemsNavigator(this);
    connect(wwDBNavigator1, &ItemsNavigator::Clicked, this, [this](ItemsNavigator::Button b) {
        RunCommand(prompts_, [&] { wwDBNavigator1Click(b); });
    });

    lblSearch = new QLabel(QStringLiteral("Search"), this);
    isSearch = new QLineEdit(this);
    isSearch->setObjectName(QStringLiteral("isSearch"));
    connect(isSearch, &QLineEdit::textEdited, this,
            [this](const QString& text) { RunCommand(prompts_, [&] { isSearchChange(text); }); });
    edtSearch = new QLineEdit(this);
    edtSearch->setObjectName(QStringLiteral("edtSearch"));
    // The barcode box takes no more characters than the Barcode field holds.
    edtSearch->setMaxLength(ItemFieldLength(ItemField::Barcode));
    edtSearch->installEventFilter(new KeyUpFilter(
        this, [this](int key) { RunCommand(prompts_, [&] { edtSearchKeyUp(key); }); }));
    // Shown instead of isSearch only when a column sort asks for barcode search.
    edtSearch->hide();
    for (QLineEdit* box : {isSearch, edtSearch})
        box->setFixedWidth(fontMetrics().horizontalAdvance(QLatin1Char('0')) * 22);

    btnResetScanned = new QPushButton(QStringLiteral("Reset Scanned"), this);
    btnResetScanned->setObjectName(QStringLiteral("btnResetScanned"));
    btnResetScanned->setToolTip(Q(ItemsMessages::kResetScannedHint));
    btnRenumber = new QPushButton(QStringLiteral("Renumber"), this);
    btnRenumber->setObjectName(QStringLiteral("btnRenumber"));
    btnImportItems = new QPushButton(QStringLiteral("Import"), this);
    btnImportItems->setObjectName(QStringLiteral("btnImportItems"));
    btnExportItems = new QPushButton(QStringLiteral("Export"), this);
    btnExportItems->setObjectName(QStringLiteral("btnExportItems"));
    for (QPushButton* b : {btnResetScanned, btnRenumber, btnImportItems, btnExportItems})
        b->setAutoDefault(false);
    connect(btnResetScanned, &QPushButton::clicked, this,
            Guarded(&TfraItemData::btnResetScannedClick));
    connect(btnRenumber, &QPushButton::clicked, this, Guarded(&TfraItemData::btnRenumberClick));
    connect(btnImportItems, &QPushButton::clicked, this,
            Guarded(&TfraItemData::btnImportItemsClick));
    connect(btnExportItems, &QPushButton::clicked, this,
            Guarded(&TfraItemData::btnExportItemsClick));

    auto* top = new QHBoxLayout;
    top->addWidget(wwDBNavigator1);
    top->addStretch();
    top->addWidget(lblSearch);
    top->addWidget(isSearch);
    top->addWidget(edtSearch);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(btnResetScanned);
    bottom->addWidget(btnRenumber);
    bottom->addStretch();
    bottom->addWidget(btnImportItems);
    bottom->addWidget(btnExportItems);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(top);
    layout->addWidget(grdItems, 1);
    layout->addLayout(bottom);

    // Widths are set after the model, as they need its column titles.
    SetColumnWidths();
}

void TfraItemData::SetColumnWidths() {
    // Widths in characters of the grid's font (a digit's width: barcodes and numbers are digits),
    // and never narrower than the column's title.
    const QFontMetrics text = grdItems->fontMetrics();
    const QFontMetrics title = grdItems->horizontalHeader()->fontMetrics();
    const int character =
        std::max(text.averageCharWidth(), text.horizontalAdvance(QLatin1Char('0')));
    for (int c = 0; c < kItemFieldCount; ++c) {
        const ItemField field = ItemsTableModel::FieldOf(c);
        // Worked example: a field 13 characters wide with a 7-pixel character gives 13*7+8=99
        // pixels, but a title 120 pixels wide gives 136, which wins.
        grdItems->setColumnWidth(c,
                                 std::max(ItemsTableModel::WidthOf(field) * character + 8,
                                          title.horizontalAdvance(dsItems->TitleOf(field)) + 16));
    }
}

void TfraItemData::OpenItemsTable(const QString& folderText, const QString& ticketsTitle) {
    // The incremental search on Number, in front of the barcode search.
    isSearchField = ItemField::Number;
    isSearch->clear();
    isSearch->show();
    edtSearch->hide();
    // A joinable std::thread must be joined before a new one is assigned to it, or std::terminate
    // runs.
    if (checker_.joinable())
        checker_.join();
    // Closed first, so that an empty folder, a missing table or an engine error leaves an empty
    // grid.
    tblItems.Close();
    dsItems->SetTicketsTitle(ticketsTitle);
    SetColumnWidths();
    const std::string folder = folderText.toStdString();
    // The table as it is, to look at while its check runs.
    try {
        if (!folder.empty() && Database(folder).TableExists(ItemsTable::kName)) {
            tblItems.Open(folder, false);
            tblItems.SetReadOnly(true);
        }
    } catch (const EngineError&) {
        // The failure is not reported here: the check below still runs, and CheckDone gives the
        // message.
        tblItems.Close();
    }
    dsItems->Reload();
    GoToRow(0);
    UpdateControls();
    // The thread copies folder, and any exception counts as a failed check; the result comes back
    // through a queued call, so CheckDone runs on the GUI thread.
    checker_ = std::thread([this, folder] {
        bool ok = false;
        try {
            ok = ItemsTable::Check(folder);
        } catch (const std::exception&) {
        }
        QMetaObject::invokeMethod(
            this, [this, ok, folder] { CheckDone(ok, folder); }, Qt::QueuedConnection);
    });
}

void TfraItemData::CheckDone(bool ok, const std::string& folder) {
    // The thread has posted this call as its last step, so the join only waits for it to return.
    if (checker_.joinable())
        checker_.join();
    // The row is kept so that the grid stays at the same position after the table is opened again.
    const auto row = CurrentRow();
    if (ok) {
        // A table that the check leaves as it is, for lack of access, may still not open.
        try {
            // The table is opened again after the check, so the grid shows the table as the check
            // left it.
            tblItems.Open(folder, false);
        } catch (const EngineError&) {
            ok = false;
        }
    }
    if (!ok)
        tblItems.Close();
    dsItems->Reload();
    GoToRow(row.value_or(0));
    UpdateControls();
    if (!ok)
        prompts_.Error(Q(ItemsMessages::kErrorOpeningTable));
}

void TfraItemData::FormClose() {
    if (checker_.joinable())
        checker_.join();
    if (!tblItems.Active())
        return;
    // The state is read before FinishPending, which changes it.
    const auto editing = tblItems.State();
    const auto result = tblItems.FinishPending();
    tblItems.Close();
    dsItems->Reload();
    // Only a refused edit is reported: a pending insert is dropped, and a record that is gone
    // needs no warning at close.
    if (editing == DataSetState::Edit &&
        (result.outcome == Outcome::Busy || result.outcome == Outcome::KeyViolation))
        prompts_.Warning(MessageText(result.message + "\n\r" + ItemsMessages::kNotStoredOnClose));
}

int TfraItemData::FullWidth() const {
    const QMargins margins = layout()->contentsMargins();
    // Column widths plus the row header, a vertical scroll bar's width, the frame on both sides
    // and the layout's side margins.
    return grdItems->horizontalHeader()->length() + grdItems->verticalHeader()->width() +
           grdItems->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * grdItems->frameWidth() +
           margins.left() + margins.right();
}

std::optional<std::int64_t> TfraItemData::CurrentRow() const {
    const QModelIndex current = grdItems->currentIndex();
    // No current index, as in an empty or closed table, gives no row.
    if (!current.isValid())
        return std::nullopt;
    return current.row();
}

void TfraItemData::GoToRow(std::int64_t row, int column) {
    const int rows = dsItems->rowCount();
    if (rows == 0) {
        dsItems->SetCurrentRow(std::nullopt);
        return;
    }
    // Example: with 5 rows, row 12 becomes 4 and row -3 becomes 0.
    row = std::clamp<std::int64_t>(row, 0, rows - 1);
    if (column < 0)
        column = std::max(0, grdItems->currentIndex().column());
    // moving_ tells CurrentRowChanged that the page moves the row itself, so it does not post the
    // record being edited.
    moving_ = true;
    const QModelIndex index = dsItems->index(static_cast<int>(row), column);
    grdItems->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    grdItems->scrollTo(index);
    moving_ = false;
    // Set again after the selection signal, so the model ends on the clamped row even when the
    // index did not change.
    dsItems->SetCurrentRow(row);
    UpdateControls();
}

void TfraItemData::GoToRecord(const ItemRecord& record) {
    // The record's position in the table's current order.
    GoToRow(tblItems.Cursor().PositionOf(record));
}

void TfraItemData::CurrentRowChanged(int current, int previous) {
    // The model's current row follows every change, including the page's own moves.
    dsItems->SetCurrentRow(current >= 0 ? std::optional<std::int64_t>(current) : std::nullopt);
    UpdateControls();
    if (moving_)
        return;
    const auto editing = tblItems.EditRow();
    // Only a move by the user away from the row being edited posts it.
    if (!editing || *editing != previous || current == previous)
        return;
    // Leaving the record being edited posts it; where the user went is found again afterwards,
    // as the post may move rows.
    std::optional<ItemRecord> then;
    // The target is copied as a record before the post, as the post may shift rows.
    if (const ItemRecord* record = current >= 0 ? tblItems.Row(current) : nullptr)
        then = *record;
    // Deferred to the event loop, so the post runs after the selection model has finished its
    // signal.
    QTimer::singleShot(0, this, [this, then] { RunCommand(prompts_, [&] { PostRecord(then); }); });
}

bool TfraItemData::PostRecord(const std::optional<ItemRecord>& then) {
    const auto editing = tblItems.EditRow();
    if (!editing)
        return true;
    // Read before Post, which changes the state.
    const bool inserting = tblItems.State() == DataSetState::Insert;
    const ItemsDataSet::PostResult result = tblItems.Post();
    switch (result.outcome) {
        case Outcome::Posted:
            dsItems->Reload();
            if (then)
                GoToRecord(*then);
            else
                GoToRow(result.position.value_or(0));
            return true;
        case Outcome::Discarded:
            if (inserting) {
                // A dropped insert was never stored, so its row leaves the model; a dropped edit
                // only shows the stored values again.
                dsItems->InsertDropped(*editing);
                if (then)
                    GoToRecord(*then);
            } else {
                dsItems->Refresh();
                if (then)
                    GoToRecord(*then);
            }
            UpdateControls();
            return true;
        case Outcome::Gone:
            dsItems->Reload();
            // The record is gone: the cursor stays at the same row number, and GoToRow clamps it
            // after the reload.
            GoToRow(*editing);
            prompts_.Warning(MessageText(result.message));
            return true;
        case Outcome::Busy:
        case Outcome::KeyViolation:
            // The edit is kept and its row made current again, so the user can correct it.
            GoToRow(*editing);
            prompts_.Warning(MessageText(result.message));
            return false;
    }
    return false;
}

bool TfraItemData::PostPending() {
    return PostRecord();
}

bool TfraItemData::FinishPending() {
    if (tblItems.State() == DataSetState::Insert) {
        // A pending insert is dropped rather than posted.
        CancelRecord();
        return true;
    }
    return PostRecord();
}

void TfraItemData::CancelRecord() {
    const auto editing = tblItems.EditRow();
    if (!editing)
        return;
    const bool inserting = tblItems.State() == DataSetState::Insert;
    tblItems.Cancel();
    if (inserting) {
        dsItems->InsertDropped(*editing);
        // The same row number is current again, which now holds the row that followed the dropped
        // one.
        GoToRow(*editing);
    } else {
        dsItems->Refresh();
    }
    UpdateControls();
}

void TfraItemData::UpdateControls() {
    const bool open = tblItems.Active();
    const bool writable = open && !tblItems.ReadOnly();
    const std::int64_t rows = dsItems->rowCount();
    const auto row = CurrentRow();
    ItemsNavigator::Enabled e;
    // No current row counts as both first and last, which disables the moves.
    e.atFirst = !row || *row <= 0;
    e.atLast = !row || *row >= rows - 1;
    e.editing = tblItems.EditRow().has_value();
    e.canInsert = writable;
    // Writable is false while the table is read only, which holds during the check, so editing
    // waits for CheckDone.
    e.canDelete = writable && rows > 0;
    e.canEdit = writable && rows > 0;
    wwDBNavigator1->Enable(e);
    for (QPushButton* b : {btnResetScanned, btnRenumber, btnImportItems, btnExportItems})
        b->setEnabled(writable);
}

void TfraItemData::wwDBNavigator1Click(ItemsNavigator::Button button) {
    using B = ItemsNavigator::Button;
    if (!tblItems.Active())
        return;
    const std::int64_t row = CurrentRow().value_or(0);
    const std::int64_t last = dsItems->rowCount() - 1;
    auto move = [&](std::int64_t to) {
        // The upper bound is at least 0, as std::clamp needs low <= high; with no rows, last is
        // -1.
        to = std::clamp<std::int64_t>(to, 0, std::max<std::int64_t>(last, 0));
        // Leaving a record being edited posts it instead of moving, and PostRecord then goes to
        // the target.
        if (tblItems.EditRow() && to != row) {
            // Leaving the record being edited posts it: where to go is found again afterwards.
            std::optional<ItemRecord> then;
            if (const ItemRecord* record = tblItems.Row(to))
                then = *record;
            PostRecord(then);
            return;
        }
        GoToRow(to);
    };
    switch (button) {
        case B::First:
            move(0);
            break;
        case B::PriorPage:
            // Ten rows a page: from row 3, PriorPage asks for -7, which is clamped to 0.
            move(row - 10);
            break;
        case B::Prior:
            move(row - 1);
            break;
        case B::Next:
            move(row + 1);
            break;
        case B::NextPage:
            move(row + 10);
            break;
        case B::Last:
            move(last);
            break;
        case B::Insert: {
            // A refused post keeps the edit, and no insert follows.
            if (!PostPending())
                return;
            const std::int64_t at = CurrentRow().value_or(0);
            tblItems.Insert(at);
            dsItems->RowInserted(at);
            // The new row is inserted at the current row, and the cursor goes to its Barcode
            // column with the editor open.
            GoToRow(at, ItemsTableModel::ColumnOf(ItemField::Barcode));
            grdItems->edit(grdItems->currentIndex());
            break;
        }
        case B::Delete:
            // Two or more marked rows go through the deletion of marked rows, which also covers a
            // declined confirmation.
            if (wwDBNavigator1DeleteClick())
                return;
            if (tblItems.State() == DataSetState::Insert) {
                CancelRecord();
                return;
            }
            if (dsItems->rowCount() == 0)
                return;
            if (!prompts_.AskYesNo(Q(ItemsMessages::kDeleteRecord)))
                return;
            tblItems.DeleteRow(row);
            dsItems->Reload();
            // GoToRow clamps, so deleting the last row leaves the new last row current.
            GoToRow(row);
            break;
        case B::Edit:
            // An edit starts only from browse state.
            if (tblItems.State() == DataSetState::Browse && dsItems->rowCount() > 0) {
                tblItems.Edit(row);
                dsItems->Refresh();
                dsItems->SetCurrentRow(row);
                grdItems->edit(grdItems->currentIndex());
            }
            break;
        case B::Post:
            PostRecord();
            break;
        case B::Cancel:
            CancelRecord();
            break;
    }
    // The navigator follows the new state after every button.
    UpdateControls();
}

void TfraItemData::grdItemsTitleButtonClick(ItemField field) {
    // Sorting needs browse state, so a refused post leaves the order as it is.
    if (!tblItems.Active() || !PostPending())
        return;
    std::optional<ItemRecord> current;
    if (const auto row = CurrentRow())
        if (const ItemRecord* record = tblItems.Row(*row))
            current = *record;
    const ColumnSort sort = SortForColumn(field);
    tblItems.SetIndex(sort.index);
    isSearchField = sort.searchField;
    // SetIndex's sort decides which search box shows and which field isSearch searches.
    edtSearch->setVisible(sort.barcodeSearch);
    isSearch->setVisible(!sort.barcodeSearch);
    dsItems->Reload();
    // The current record stays current, in its place of the new order.
    if (current)
        GoToRecord(*current);
    else
        GoToRow(0);
}

void TfraItemData::isSearchChange(const QString& text) {
    // Empty text does not move the cursor.
    if (!tblItems.Active() || text.isEmpty() || !PostPending())
        return;
    FieldValue value(text.toStdString());
    // A field length of 0 marks a number field: the text is parsed as a number, and partial or
    // invalid input gives no move.
    if (ItemFieldLength(isSearchField) == 0) {
        // A number field: the typed number, or no move while it is not one.
        const ItemFieldInput number = ParseItemField(isSearchField, text.toStdString(), "");
        if (!number.Good() || number.value.IsNull())
            return;
        value = number.value;
    }
    // Nearest may find no row, and then the cursor stays.
    if (const auto row = tblItems.Cursor().Nearest(value))
        GoToRow(*row);
}

void TfraItemData::edtSearchKeyUp(int key) {
    if ((key != Qt::Key_Return && key != Qt::Key_Enter) || edtSearch->text().isEmpty() ||
        !tblItems.Active())
        return;
    const std::string barcode = edtSearch->text().toStdString();
    // Marks are cleared so that a later Delete acts on the current row only.
    grdItems->clearSelection();
    if (!PostPending())
        return;
    if (const auto row = tblItems.Cursor().FindBarcode(barcode)) {
        GoToRow(*row);
        return;
    }
    // Not found: on a writable table, and only if the user agrees, a new record with this barcode
    // is inserted.
    if (tblItems.ReadOnly() ||
        !prompts_.AskYesNo(Q(ItemsMessages::kBarcodeNotFound), PromptIcon::Information))
        return;
    const std::int64_t at = CurrentRow().value_or(0);
    tblItems.Insert(at);
    dsItems->RowInserted(at);
    GoToRow(at);
    // An empty text means the value was accepted; otherwise the text is the refusal's message.
    const std::string refused = tblItems.SetFieldText(
        at, ItemField::Barcode, barcode, dsItems->TitleOf(ItemField::Barcode).toStdString());
    if (!refused.empty()) {
        CancelRecord();
        prompts_.Error(QString::fromStdString(refused));
        return;
    }
    // After a stored post the box is cleared for the next scan; after a refusal it keeps the
    // barcode.
    if (PostRecord())
        edtSearch->clear();
}

void TfraItemData::btnRenumberClick() {
    if (!tblItems.Active() || !PostPending())
        return;
    const std::string folder = tblItems.Folder();
    RenumberResult result;
    const ProgressOutcome run =
        RunWithProgress(this, QStringLiteral("Renumbering the items..."), [&](RunProgress& p) {
            // The run opens a Database of its own on the folder rather than using tblItems.
            Database database(folder);
            result = ItemsMaintenance::Renumber(database, p);
        });
    // The table was changed outside tblItems, so it is read again before the model reloads.
    tblItems.Reread();
    dsItems->Reload();
    GoToRow(0);
    // An error wins over cancellation, and cancellation over completion.
    if (!run.error.empty())
        prompts_.Error(MessageText(run.error));
    else if (result.cancelled)
        prompts_.Information(Q(ItemsMessages::kRenumberingCancelled));
    else
        prompts_.Information(Q(ItemsMessages::kRenumberingComplete));
}

void TfraItemData::btnResetScannedClick() {
    if (!tblItems.Active() || !PostPending())
        return;
    const std::string folder = tblItems.Folder();
    const ProgressOutcome run = RunWithProgress(
        this, QStringLiteral("Resetting the scanned counts..."), [&](RunProgress& p) {
            Database database(folder);
            // The same run pattern as renumbering, but only an error is reported.
            ItemsMaintenance::ResetScanned(database, p);
        });
    tblItems.Reread();
    dsItems->Reload();
    GoToRow(0);
    if (!run.error.empty())
        prompts_.Error(MessageText(run.error));
}

std::vector<std::pair<std::int64_t, std::int64_t>> TfraItemData::MarkedRows() const {
    std::vector<std::pair<std::int64_t, std::int64_t>> rows;
    for (const QItemSelectionRange& range : grdItems->selectionModel()->selection())
        rows.emplace_back(range.top(), range.bottom());
    std::sort(rows.begin(), rows.end());
    // One run for rows that touch.
    std::vector<std::pair<std::int64_t, std::int64_t>> runs;
    for (const auto& r : rows) {
        // Example: ranges (5,7), (2,3) and (8,8) sort to (2,3), (5,7), (8,8); 5 is not next to 3,
        // so it starts a run, and 8 is next to 7, so it extends it, giving (2,3) and (5,8).
        if (!runs.empty() && r.first <= runs.back().second + 1)
            runs.back().second = std::max(runs.back().second, r.second);
        else
            runs.push_back(r);
    }
    return runs;
}

bool TfraItemData::wwDBNavigator1DeleteClick() {
    const auto runs = MarkedRows();
    std::int64_t marked = 0;
    for (const auto& [top, bottom] : runs)
        marked += bottom - top + 1;
    // Fewer than two marked rows return false, leaving the navigator's deletion of the current
    // row.
    if (marked < 2)
        return false;
    if (!prompts_.AskYesNo(Q(ItemsMessages::kDeleteRecords)))
        return true;
    // A record being inserted is not stored yet: it goes, and the marks are on stored rows.
    if (tblItems.State() == DataSetState::Insert)
        CancelRecord();
    else if (!PostPending())
        return true;
    std::vector<RowRun> rows;
    // The runs are read again after the pending record has been cancelled or posted.
    for (const auto& [top, bottom] : MarkedRows()) {
        if (const ItemRecord* first = tblItems.Row(top))
            rows.push_back({*first, bottom - top + 1});
    }
    const std::string folder = tblItems.Folder();
    const ItemsIndex index = tblItems.Index();
    const ProgressOutcome run =
        RunWithProgress(this, QStringLiteral("Deleting the marked items..."), [&](RunProgress& p) {
            Database database(folder);
            ItemsMaintenance::DeleteRuns(database, index, rows, p);
        });
    const std::int64_t first = runs.front().first;
    tblItems.Reread();
    dsItems->Reload();
    // The first marked row's place; GoToRow clamps it when the rows after it are gone.
    GoToRow(first);
    if (!run.error.empty())
        prompts_.Warning(Q(ItemsMessages::kErrorDeletingRecords));
    return true;
}

void TfraItemData::grdItemsIButtonClick() {
    const auto row = CurrentRow();
    // Toggles: when the current row is marked, all marks go; otherwise every row is marked.
    if (row && grdItems->selectionModel()->isRowSelected(static_cast<int>(*row)))
        grdItems->clearSelection();
    else
        grdItems->selectAll();
}

void TfraItemData::btnImportItemsClick() {
    RunImportExport(false);
}

void TfraItemData::btnExportItemsClick() {
    RunImportExport(true);
}

void TfraItemData::RunImportExport(bool isExport) {
    if (!tblItems.Active())
        return;
    bool failed = false;
    try {
        if (!FinishPending())
            throw std::runtime_error("the pending record could not be stored");
        tblItems.SetNumbering(false);
        // Numbering is off and Number writable while the dialog runs, so imported numbers are
        // kept.
        tblItems.SetNumberWritable(true);
        if (importExport_)
            importExport_(this, tblItems, isExport);
        else
            prompts_.Information(Q(ItemsMessages::kImportExportMissing));
    } catch (const std::exception&) {
        failed = true;
    }
    // Restored on every path, after the catch.
    tblItems.SetNumbering(true);
    tblItems.SetNumberWritable(false);
    // The dialog may have added numbered items: the next number goes above them.
    tblItems.Reread();
    // The next number is taken from the table after the dialog.
    tblItems.NextRecNoFromTable();
    dsItems->Reload();
    GoToRow(0);
    if (failed) {
        prompts_.Error(
            Q(isExport ? ItemsMessages::kExportException : ItemsMessages::kImportException));
    }
}

}  // namespace tellmark
