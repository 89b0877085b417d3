#pragma once
// The items table's fields as the grid shows them and as the user types them: the text of a value
// in a cell and in its editor, and what a typed text stores, or why it cannot be stored. Plain
// functions of texts and values.
#include <optional>
#include <string>
#include <string_view>

#include "engine/FieldValue.h"
#include "platform/MoneyFormat.h"
#include "tables/ItemRecord.h"

namespace tellmark {

// Most characters a text field holds: Barcode 18, Description and DisplayDesc 40; 0 for the
// fields that are not texts.
int ItemFieldLength(ItemField field);

// What a typed text stores: the value (null for an empty text), or the message that refuses it.
struct ItemFieldInput {
    FieldValue value;
    std::string error;  // empty: the value is good
    bool Good() const { return error.empty(); }
};

// The text typed for the field, as the value to store: a whole number in 32 bits for Number,
// Tickets and ScanCount; a price in the money format (with or without its symbol and separators,
// or with a point for the decimals); a text of at most the field's length for the three texts.
// The title names the field in the message (the grid's column title).
ItemFieldInput ParseItemField(ItemField field, std::string_view text, std::string_view title,
                              const MoneyFormat& format = MoneyFormat::Process());

// The cell's text: a price as money text, other values as they are, null as nothing.
std::string ItemFieldDisplay(ItemField field, const FieldValue& value,
                             const MoneyFormat& format = MoneyFormat::Process());
// The text that the cell's editor starts with: a price as a plain number with the format's
// decimals and decimal separator (3.50), the others as in the cell.
std::string ItemFieldEditText(ItemField field, const FieldValue& value,
                              const MoneyFormat& format = MoneyFormat::Process());

// Characters of a UTF-8 text (not its bytes).
std::size_t TextLength(std::string_view utf8);

}  // namespace tellmark
