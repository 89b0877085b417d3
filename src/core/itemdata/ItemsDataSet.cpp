/*
 * Keeps the items table open through a Database and an ItemsCursor, and shows it as grid rows with
 * the record being edited or inserted (buffer_) laid over its row at editRow_. The state moves
 * from Browse to Edit or Insert and back: Edit rereads the stored record first, Insert starts a
 * blank buffer and numbers it through the insert hooks, and SetFieldText or SetField change the
 * buffer and note each changed field. Post writes only the changed fields that really differ from
 * original_ in one WriteTransaction, and turns lock, key and missing-record failures into a
 * PostResult. Open must have succeeded before Edit, Insert or DeleteRow, which use cursor_ and
 * database_ without checking them.
 */
#include "itemdata/ItemsDataSet.h"

#include <algorithm>

#include "engine/EngineError.h"
#include "engine/WriteTransaction.h"
#include "itemdata/ItemFieldText.h"
#include "itemdata/ItemsMessages.h"
#include "tables/ItemsTable.h"

namespace tellmark {

namespace {

// A null value and an empty string both count as empty; Post drops a record whose Barcode is empty
// in this sense.
bool IsEmptyText(const FieldValue& value) {
    return value.IsNull() || value.AsString().empty();
}

}  // namespace

// Only Barcode uses the barcode search box; any field not listed falls back to the Primary index
// with Number searched.
ColumnSort SortForColumn(ItemField clicked) {
    switch (clicked) {
        case ItemField::Barcode:
            return {ItemsIndex::BCode, true, ItemField::Barcode};
        case ItemField::Description:
            return {ItemsIndex::Desc, false, ItemField::Description};
        case ItemField::DisplayDesc:
            return {ItemsIndex::DispDesc, false, ItemField::DisplayDesc};
        case ItemField::ScanCount:
            return {ItemsIndex::Scanned, false, ItemField::ScanCount};
        default:
            return {ItemsIndex::Primary, false, ItemField::Number};
    }
}

// Close runs first, so a failed check returns false with the state Inactive, though folder_
// already names the new folder.
bool ItemsDataSet::Open(const std::string& folder, bool check) {
    Close();
    folder_ = folder;
    if (check && !ItemsTable::Check(folder))
        return false;
    database_ = std::make_unique<Database>(folder);
    cursor_ = std::make_unique<ItemsCursor>(*database_);
    // The order chosen before Open (index_) carries over to the new cursor.
    cursor_->SetIndex(index_);
    cursor_->Recount();
    NextRecNoFromTable();
    numberWritable_ = false;
    readOnly_ = false;
    state_ = DataSetState::Browse;
    return true;
}

// The cursor was built on *database_, so it is released before the database.
void ItemsDataSet::Close() {
    cursor_.reset();
    database_.reset();
    state_ = DataSetState::Inactive;
    changed_.clear();
}

void ItemsDataSet::SetIndex(ItemsIndex index) {
    index_ = index;
    if (cursor_)
        cursor_->SetIndex(index);
}

std::int64_t ItemsDataSet::RowCount() const {
    if (!cursor_)
        return 0;
    // An insert adds a row that is not stored yet: 10 stored records give 11 rows during an
    // insert.
    return cursor_->Count() + (state_ == DataSetState::Insert ? 1 : 0);
}

const ItemRecord* ItemsDataSet::Row(std::int64_t row) {
    if (!cursor_)
        return nullptr;
    if (state_ == DataSetState::Insert) {
        if (row == editRow_)
            return &buffer_;
        // Rows past the inserted one shift back by one: with editRow_ 3, row 5 reads stored record
        // 4, and rows 0 to 2 are unchanged.
        return cursor_->At(row > editRow_ ? row - 1 : row);
    }
    if (state_ == DataSetState::Edit && row == editRow_)
        return &buffer_;
    return cursor_->At(row);
}

std::optional<std::int64_t> ItemsDataSet::EditRow() const {
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert)
        return editRow_;
    return std::nullopt;
}

void ItemsDataSet::Edit(std::int64_t row) {
    if (readOnly_)
        throw EngineError(EngineCode::InvalidOperation, "The table is read only");
    if (state_ != DataSetState::Browse)
        throw EngineError(EngineCode::InvalidOperation, "The table is not in browse state");
    const ItemRecord* shown = cursor_->At(row);
    if (!shown)
        throw EngineError(EngineCode::InvalidOperation, "No current record");
    // The record is read again by rowId, so the buffer and the cursor's cached row (Refresh) start
    // from the values stored now.
    const auto now = ItemsTable::ReadRecord(*database_, shown->rowId);
    if (!now) {
        throw EngineError(EngineCode::RecordMissing, ItemsMessages::kRecordGone);
    }
    cursor_->Refresh(*now);
    buffer_ = original_ = *now;
    changed_.clear();
    editRow_ = row;
    state_ = DataSetState::Edit;
}

void ItemsDataSet::BeforeInsert() {
    numberWritable_ = true;
}

void ItemsDataSet::AfterInsert() {
    if (!numbering_)
        return;
    // With numbering off, Number stays empty and numberWritable_ stays true from BeforeInsert, so
    // the user may type it. With numbering on and NextRecNo 41, the record gets 41 and NextRecNo
    // becomes 42.
    buffer_[ItemField::Number] = FieldValue(NextRecNo);
    changed_.insert(ItemField::Number);
    ++NextRecNo;
    numberWritable_ = false;
}

void ItemsDataSet::BeforeCancel() {
    // Cancel calls this before it changes the state, so the check still sees an insert being
    // dropped: 42 goes back to 41.
    if (state_ == DataSetState::Insert)
        --NextRecNo;
}

void ItemsDataSet::Insert(std::int64_t row) {
    if (readOnly_)
        throw EngineError(EngineCode::InvalidOperation, "The table is read only");
    if (state_ != DataSetState::Browse)
        throw EngineError(EngineCode::InvalidOperation, "The table is not in browse state");
    BeforeInsert();
    buffer_ = original_ = ItemRecord{};
    changed_.clear();
    // A row of -1 becomes 0, and a row past the end becomes Count(), which appends.
    editRow_ = std::clamp<std::int64_t>(row, 0, cursor_->Count());
    state_ = DataSetState::Insert;
    AfterInsert();
}

std::string ItemsDataSet::SetFieldText(std::int64_t row, ItemField field, std::string_view text,
                                       std::string_view title) {
    // Number is refused before it is parsed unless it is writable, which is during an unnumbered
    // insert or after SetNumberWritable.
    if (field == ItemField::Number && !numberWritable_)
        return std::string(title) + " cannot be changed here: Renumber numbers the items.";
    const ItemFieldInput input = ParseItemField(field, text, title);
    if (!input.Good())
        return input.error;
    // Typing into a browsed row starts an edit on it; Edit may throw.
    if (state_ == DataSetState::Browse)
        Edit(row);
    SetField(field, input.value);
    return {};
}

void ItemsDataSet::SetField(ItemField field, FieldValue value) {
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
        throw EngineError(EngineCode::InvalidOperation, "Record is not in edit mode");
    buffer_[field] = std::move(value);
    changed_.insert(field);
}

ItemsDataSet::PostResult ItemsDataSet::Post() {
    PostResult result;
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
        return result;
    // A record without a barcode is cancelled, not stored; for an insert this also gives its
    // number back.
    if (IsEmptyText(buffer_[ItemField::Barcode])) {
        Cancel();
        result.outcome = PostOutcome::Discarded;
        return result;
    }
    try {
        WriteTransaction transaction(*database_, ItemsTable::kName);
        if (state_ == DataSetState::Insert) {
            buffer_.rowId = ItemsTable::InsertRecord(transaction, buffer_);
        } else {
            std::vector<std::pair<ItemField, FieldValue>> fields;
            // A field typed back to its old value is not written, so a change another writer made
            // to it meanwhile stays.
            for (ItemField f : changed_) {
                if (!(buffer_[f] == original_[f]))
                    fields.emplace_back(f, buffer_[f]);
            }
            // False means the row no longer exists: the edit ends in Browse and the count is read
            // again.
            if (!ItemsTable::UpdateFields(transaction, buffer_.rowId, fields)) {
                transaction.Rollback();
                state_ = DataSetState::Browse;
                cursor_->Recount();
                result.outcome = PostOutcome::Gone;
                result.message = ItemsMessages::kRecordGone;
                return result;
            }
        }
        transaction.Commit();
    } catch (const EngineError& e) {
        if (e.Code() == EngineCode::RecordLocked) {
            result.outcome = PostOutcome::Busy;
            result.message = ItemsMessages::kRecordBusy;
            return result;
        }
        if (e.Code() == EngineCode::KeyViolation) {
            result.outcome = PostOutcome::KeyViolation;
            result.message = ItemsMessages::kKeyViolation;
            return result;
        }
        throw;
    }
    // The count is raised by one instead of being counted again.
    if (state_ == DataSetState::Insert)
        cursor_->SetCount(cursor_->Count() + 1);
    state_ = DataSetState::Browse;
    changed_.clear();
    cursor_->Invalidate();
    // The position is looked up after Invalidate, so it comes from the cursor's fresh reading in
    // the current order.
    result.position = cursor_->PositionOf(buffer_);
    return result;
}

void ItemsDataSet::Cancel() {
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
        return;
    BeforeCancel();
    state_ = DataSetState::Browse;
    changed_.clear();
    buffer_ = original_ = ItemRecord{};
}

ItemsDataSet::PostResult ItemsDataSet::PostPending() {
    return Post();
}

ItemsDataSet::PostResult ItemsDataSet::FinishPending() {
    // A pending insert is dropped even if it has a barcode, and the result has no position.
    if (state_ == DataSetState::Insert) {
        Cancel();
        return {PostOutcome::Discarded, std::nullopt, {}};
    }
    return Post();
}

void ItemsDataSet::DeleteRow(std::int64_t row) {
    if (readOnly_)
        throw EngineError(EngineCode::InvalidOperation, "The table is read only");
    // Any pending edit or insert is dropped first; the row is then a stored record's position in
    // the cursor, not a Row() position.
    Cancel();
    const ItemRecord* record = cursor_->At(row);
    if (!record)
        throw EngineError(EngineCode::InvalidOperation, "No current record");
    const std::int64_t rowId = record->rowId;
    WriteTransaction transaction(*database_, ItemsTable::kName);
    const std::int64_t deleted = ItemsTable::DeleteRecords(transaction, {rowId});
    transaction.Commit();
    // The count falls by what DeleteRecords reports, which is 0 if the row had already gone.
    cursor_->SetCount(cursor_->Count() - deleted);
    cursor_->Invalidate();
}

void ItemsDataSet::NextRecNoFromTable() {
    if (!database_)
        return;
    const auto range = ItemsTable::NumberRange(*database_);
    // An empty table gives 1; a highest Number of 57 gives 58.
    NextRecNo = range ? range->second + 1 : 1;
}

void ItemsDataSet::Reread() {
    if (cursor_)
        cursor_->Recount();
}

}  // namespace tellmark
