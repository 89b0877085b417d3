#pragma once
// The items table as the grid's model (dsItems): the rows of the Item Data page's table
// (ItemsDataSet) in its current order, read a page at a time as the grid paints them; the
// record being edited or inserted shows its buffer. Typed values go to the table's buffer through
// its rules, and a refused value is told to the user.
#include <QAbstractTableModel>

#include <cstdint>
#include <optional>

#include "itemdata/ItemsDataSet.h"

namespace tellmark {

class UserPrompts;

class ItemsTableModel final : public QAbstractTableModel {
    Q_OBJECT
  public:
    ItemsTableModel(ItemsDataSet& table, UserPrompts& prompts, QObject* parent = nullptr);

    // The grid's columns, in order.
    static constexpr ItemField kColumns[] = {
        ItemField::Number, ItemField::Barcode, ItemField::Description, ItemField::DisplayDesc,
        ItemField::Price,  ItemField::Tickets, ItemField::ScanCount};
    static ItemField FieldOf(int column) { return kColumns[column]; }
    static int ColumnOf(ItemField field);
    // Width in characters and title of each column; Tickets takes the caption box's text.
    static int WidthOf(ItemField field);
    QString TitleOf(ItemField field) const;
    void SetTicketsTitle(const QString& title);

    // The row the grid's current record is on: the indicator column marks it.
    void SetCurrentRow(std::optional<std::int64_t> row);

    // The table changed beneath the grid (opened, sorted, renumbered, ...): everything anew.
    void Reload();
    // The table's values changed, its rows did not move (a post): the visible rows are read again.
    void Refresh();
    // A record has been inserted at the row, or the insert dropped again.
    void RowInserted(std::int64_t row);
    void InsertDropped(std::int64_t row);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  private:
    ItemsDataSet& table_;
    UserPrompts& prompts_;
    QString ticketsTitle_ = QStringLiteral("Tickets");
    std::optional<std::int64_t> current_;
};

}  // namespace tellmark
