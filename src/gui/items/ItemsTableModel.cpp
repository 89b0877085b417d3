/*
 * Presents ItemsDataSet to Qt's views as a table model. Cells are read through table_.Row when a
 * view asks, so the model keeps no rows of its own. Column titles come from kColumns and TitleOf,
 * and the vertical header shows the current-record mark set through SetCurrentRow. The page
 * reports changes through Reload, Refresh, RowInserted and InsertDropped, each of which sends the
 * matching Qt notification. setData hands typed text to the table's SetFieldText inside RunCommand
 * and shows a refusal as an error.
 */
#include "items/ItemsTableModel.h"

#include <QColor>

#include <climits>

#include "common/UserPrompts.h"
#include "itemdata/ItemFieldText.h"

namespace tellmark {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

ItemsTableModel::ItemsTableModel(ItemsDataSet& table, UserPrompts& prompts, QObject* parent)
    : QAbstractTableModel(parent), table_(table), prompts_(prompts) {}

// A linear search over the columns; a field that is not found maps to column 0, the Number column.
int ItemsTableModel::ColumnOf(ItemField field) {
    for (int i = 0; i < kItemFieldCount; ++i)
        if (kColumns[i] == field)
            return i;
    return 0;
}

// Widths are in characters, 36 for Description for example; a field not listed falls through to 8.
int ItemsTableModel::WidthOf(ItemField field) {
    switch (field) {
        case ItemField::Number:
            return 7;
        case ItemField::Barcode:
            return 14;
        case ItemField::Description:
            return 36;
        case ItemField::DisplayDesc:
            return 27;
        case ItemField::Price:
            return 8;
        case ItemField::Tickets:
        case ItemField::ScanCount:
            return 6;
    }
    return 8;
}

QString ItemsTableModel::TitleOf(ItemField field) const {
    switch (field) {
        case ItemField::Number:
            return QStringLiteral("Number");
        case ItemField::Barcode:
            return QStringLiteral("Barcode");
        case ItemField::Description:
            return QStringLiteral("Description");
        case ItemField::DisplayDesc:
            return QStringLiteral("Display Description");
        case ItemField::Price:
            return QStringLiteral("Price");
        case ItemField::Tickets:
            // Tickets takes the title last set by SetTicketsTitle, and "Tickets" until then.
            return ticketsTitle_;
        case ItemField::ScanCount:
            return QStringLiteral("Scanned");
    }
    return {};
}

void ItemsTableModel::SetTicketsTitle(const QString& title) {
    ticketsTitle_ = title;
    // Only this one column's header is announced, so the view repaints just that title.
    const int column = ColumnOf(ItemField::Tickets);
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void ItemsTableModel::SetCurrentRow(std::optional<std::int64_t> row) {
    // Both the old and the new row are repainted, so the old one loses the mark and the new one
    // gains it. An empty optional is skipped, and so is a row past the row count: row 500 after
    // the table shrank to 300 rows.
    const auto old = current_;
    current_ = row;
    for (const auto& r : {old, row}) {
        if (r && *r < rowCount())
            emit headerDataChanged(Qt::Vertical, static_cast<int>(*r), static_cast<int>(*r));
    }
}

void ItemsTableModel::Reload() {
    // An empty reset pair is enough, because the model keeps no rows: after endResetModel the view
    // asks rowCount and data again.
    beginResetModel();
    endResetModel();
}

void ItemsTableModel::Refresh() {
    // The cursor is invalidated before the views are told to re-read, so the rows they read next
    // come from the table anew; an inactive table is left alone.
    if (table_.Active())
        table_.Cursor().Invalidate();
    const int rows = rowCount();
    // With no rows, index(rows - 1, ...) would be invalid, so nothing is sent.
    if (rows > 0)
        emit dataChanged(index(0, 0), index(rows - 1, kItemFieldCount - 1));
}

void ItemsTableModel::RowInserted(std::int64_t row) {
    // Only the notification: begin and end tell the view that one row appeared at this place, and
    // the table itself supplies its content.
    beginInsertRows({}, static_cast<int>(row), static_cast<int>(row));
    endInsertRows();
}

void ItemsTableModel::InsertDropped(std::int64_t row) {
    beginRemoveRows({}, static_cast<int>(row), static_cast<int>(row));
    endRemoveRows();
}

int ItemsTableModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !table_.Active())
        return 0;
    // Qt counts rows as int, so a table with more than INT_MAX rows shows only the first INT_MAX;
    // an inactive table shows none.
    return static_cast<int>(std::min<std::int64_t>(table_.RowCount(), INT_MAX));
}

int ItemsTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kItemFieldCount;
}

QVariant ItemsTableModel::data(const QModelIndex& index, int role) const {
    // Only these four roles are answered; every other role, colours and fonts among them, gets an
    // empty value.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole &&
                             role != Qt::ToolTipRole && role != Qt::TextAlignmentRole))
        return {};
    const ItemField field = FieldOf(index.column());
    if (role == Qt::TextAlignmentRole) {
        // Fields with a text length are left-aligned and fields of length 0 right-aligned; this is
        // decided before the row is read, so it costs no row fetch.
        const bool text = ItemFieldLength(field) > 0;
        return QVariant::fromValue((text ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    }
    const ItemRecord* record = table_.Row(index.row());
    // When Row gives no record, the cell is empty.
    if (!record)
        return {};
    const FieldValue& value = (*record)[field];
    // The editor starts from the edit text and the cell shows the display text; setData compares
    // against the edit text, the text the editor began with.
    if (role == Qt::EditRole)
        return Q(ItemFieldEditText(field, value));
    // Fields of length 0 get no tooltip; text fields repeat their display text.
    if (role == Qt::ToolTipRole && ItemFieldLength(field) == 0)
        return {};
    return Q(ItemFieldDisplay(field, value));
}

QVariant ItemsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < kItemFieldCount ? TitleOf(FieldOf(section)) : QVariant();
    // Every row but the current one has an empty header, so at most one row shows a mark.
    if (!current_ || section != *current_)
        return QString();
    // The indicator: the current record, being edited, being inserted.
    if (const auto editing = table_.EditRow(); editing && *editing == section)
        return table_.State() == DataSetState::Insert ? QStringLiteral("*") : QStringLiteral("I");
    return QStringLiteral("\u25B6");
}

Qt::ItemFlags ItemsTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // In a read-only table, and in the Number column when the table does not allow writing it, the
    // cell stays not editable, so the view opens no editor there.
    if (!index.isValid() || table_.ReadOnly())
        return flags;
    if (FieldOf(index.column()) == ItemField::Number && !table_.NumberWritable())
        return flags;
    return flags | Qt::ItemIsEditable;
}

bool ItemsTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    const ItemField field = FieldOf(index.column());
    // What the editor starts with, given back unchanged, changes nothing.
    if (const ItemRecord* record = table_.Row(index.row());
        record && Q(ItemFieldEditText(field, (*record)[field])) == value.toString())
        return true;
    bool stored = false;
    // stored is set only after SetFieldText has returned an empty refusal, so a refused value
    // returns false to the view.
    RunCommand(prompts_, [&] {
        // Read before the store: when the record was not being edited beforehand, its header is
        // repainted afterwards, because the store may have changed the row's state and so its
        // mark.
        const bool wasEditing = table_.EditRow().has_value();
        const std::string refused = table_.SetFieldText(
            index.row(), field, value.toString().toStdString(), TitleOf(field).toStdString());
        if (!refused.empty()) {
            prompts_.Error(Q(refused));
            return;
        }
        stored = true;
        // The whole row, every column, is repainted, not just the edited cell.
        emit dataChanged(this->index(index.row(), 0),
                         this->index(index.row(), kItemFieldCount - 1));
        if (!wasEditing)
            emit headerDataChanged(Qt::Vertical, index.row(), index.row());
    });
    return stored;
}

}  // namespace tellmark
