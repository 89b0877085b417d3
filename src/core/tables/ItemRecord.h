#pragma once
// One row of the items table TMItems as the Item Data page and its maintenance read and write it:
// the row's id and its seven fields as stored, null where the table holds null (a table written
// by another program may hold nulls anywhere).
#include <array>
#include <cstdint>
#include <string_view>

#include "engine/FieldValue.h"

namespace tellmark {

// The fields of TMItems, in table order.
enum class ItemField { Number, Barcode, Description, DisplayDesc, Price, Tickets, ScanCount };
inline constexpr int kItemFieldCount = 7;
inline constexpr std::array<ItemField, kItemFieldCount> kItemFields = {
    ItemField::Number, ItemField::Barcode, ItemField::Description, ItemField::DisplayDesc,
    ItemField::Price,  ItemField::Tickets, ItemField::ScanCount};

// The field's name in the table: "Number", "Barcode", ...
const char* ItemFieldName(ItemField field);

struct ItemRecord {
    std::int64_t rowId = 0;  // SQLite's row id: names the row while the page shows it
    std::array<FieldValue, kItemFieldCount> fields;

    const FieldValue& operator[](ItemField f) const { return fields[static_cast<int>(f)]; }
    FieldValue& operator[](ItemField f) { return fields[static_cast<int>(f)]; }

    bool operator==(const ItemRecord&) const = default;
};

}  // namespace tellmark
