#pragma once
// The Item Data page's table (tblItems): the items table open in the order of one of its indexes,
// with one record being edited or inserted at a time, and the numbering of new items.
//
// The grid shows the stored records (ItemsCursor) with the record being inserted in its place. An
// edit keeps the user's values in a buffer until Post; Post stores the fields that the user
// changed and no other, in a short transaction, so that what others changed meanwhile in the
// other fields (a scan's ScanCount) stays. A post that the engine refuses keeps the buffer for
// another try.
//
// Numbering (the table's insert, cancel and post events): a new record gets NextRecNo as its
// Number, and NextRecNo goes up by one; a cancelled insert gives its number back; a record without
// a barcode is not stored (an insert is dropped, an edit undone). NextRecNo is the highest Number
// + 1 when the table opens, so that no number that is there is handed out again.
//
// Belongs to the user-interface thread. Engine failures other than those Post reports are thrown
// as EngineError.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "engine/Database.h"
#include "itemdata/ItemsCursor.h"

namespace tellmark {

enum class DataSetState { Inactive, Browse, Edit, Insert };

// How a column title click sorts the grid and what the search box then searches.
struct ColumnSort {
    ItemsIndex index;
    bool barcodeSearch;  // the barcode search box (edtSearch) instead of the incremental one
    ItemField searchField;
};
ColumnSort SortForColumn(ItemField clicked);

class ItemsDataSet {
  public:
    enum class PostOutcome {
        Posted,        // stored
        Discarded,     // no barcode: not stored, the insert dropped or the edit undone
        Busy,          // the engine refused it for a lock: the buffer is kept
        Gone,          // the record was deleted meanwhile: the edit is dropped
        KeyViolation,  // another record has the same Number and Barcode: the buffer is kept
    };
    struct PostResult {
        PostOutcome outcome = PostOutcome::Posted;
        // Posted: the record's position in the order.
        std::optional<std::int64_t> position;
        // Busy, Gone, KeyViolation: the message for the user.
        std::string message;
    };

    // The Number that the next inserted record receives.
    std::int64_t NextRecNo = 1;

    // Closes the table, checks it in the folder (CheckTable: created when missing, brought to
    // tTickets) and opens it in the order last chosen; NextRecNo becomes the highest Number + 1
    // and Number read-only. False when the check fails: the table stays closed. Without the check
    // (the caller has run it, or runs it meanwhile on another thread) the table must be there.
    bool Open(const std::string& folder, bool check = true);
    void Close();
    bool Active() const { return state_ != DataSetState::Inactive; }
    DataSetState State() const { return state_; }
    const std::string& Folder() const { return folder_; }
    Database& Db() { return *database_; }
    ItemsCursor& Cursor() { return *cursor_; }

    // Read only: the grid shows the table but no record is edited, inserted or deleted (while
    // the table's check runs).
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }

    // The order; Browse state only.
    ItemsIndex Index() const { return index_; }
    void SetIndex(ItemsIndex index);

    // The rows that the grid shows: the stored records, and the record being inserted at its row.
    std::int64_t RowCount() const;
    // The record at the row (the buffer at the row being edited or inserted); null past the end.
    const ItemRecord* Row(std::int64_t row);
    // The row of the record being edited or inserted.
    std::optional<std::int64_t> EditRow() const;
    const ItemRecord& Buffer() const { return buffer_; }

    // Whether the page numbers new records, and whether Number may be changed (the numbering
    // and the import/export dialog switch these).
    bool NumberingOn() const { return numbering_; }
    void SetNumbering(bool on) { numbering_ = on; }
    bool NumberWritable() const { return numberWritable_; }
    void SetNumberWritable(bool writable) { numberWritable_ = writable; }

    // Starts editing the stored record at the row (read again, so that the buffer starts from
    // the record as it is now). Browse state only, not read only.
    void Edit(std::int64_t row);
    // A new, empty record at the row (0 to RowCount()), numbered when the numbering is on.
    // Browse state only.
    void Insert(std::int64_t row);
    // What the user typed into a field of the row: stored in the buffer (an edit starts when the
    // row is not being edited), or the message that refuses it (the buffer unchanged). The title
    // names the field in the message.
    std::string SetFieldText(std::int64_t row, ItemField field, std::string_view text,
                             std::string_view title);
    // A value for the buffer, as the barcode search and the import set it. Edit or Insert state.
    void SetField(ItemField field, FieldValue value);

    PostResult Post();
    // Drops the buffer; a cancelled insert gives its number back.
    void Cancel();
    // Posts a pending edit or insert (Browse state when it returns Posted or Discarded).
    PostResult PostPending();
    // Posts a pending edit, or cancels a pending insert (before a search, the import and export,
    // and closing).
    PostResult FinishPending();

    // Deletes the stored record at the row (a pending edit is cancelled first).
    void DeleteRow(std::int64_t row);
    // The table has been changed by a run of the page (renumber, reset, deletion, import): count
    // it again and read it afresh.
    void Reread();
    // NextRecNo as when the table opens: the highest Number + 1 (after an import that numbered
    // items of its own).
    void NextRecNoFromTable();

  private:
    void BeforeInsert();
    void AfterInsert();
    void BeforeCancel();

    std::unique_ptr<Database> database_;
    std::unique_ptr<ItemsCursor> cursor_;
    std::string folder_;
    ItemsIndex index_ = ItemsIndex::Primary;
    DataSetState state_ = DataSetState::Inactive;
    ItemRecord buffer_;
    ItemRecord original_;
    std::set<ItemField> changed_;
    std::int64_t editRow_ = 0;
    bool numbering_ = true;
    bool numberWritable_ = false;
    bool readOnly_ = false;
};

}  // namespace tellmark
