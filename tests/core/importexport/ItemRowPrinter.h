/*
 * Defines the PrintTo overload that gtest looks up for ItemRow, so a failed comparison prints each
 * row in braces: the number, the three texts in quotes, then price, tickets and scan count, with
 * null for an empty one.
 */
#pragma once
// Items as failing tests show them.
#include <ostream>

#include "tables/ItemsTable.h"

namespace tellmark {

inline void PrintTo(const ItemRow& item, std::ostream* out) {
    const auto optional = [out](const auto& value) {
        if (value)
            *out << *value;
        else
            *out << "null";
    };
    *out << "{" << item.Number << ", \"" << item.Barcode << "\", \"" << item.Description << "\", \""
         << item.DisplayDesc << "\", ";
    optional(item.Price);
    *out << ", ";
    optional(item.Tickets);
    *out << ", ";
    optional(item.ScanCount);
    *out << "}";
}

}  // namespace tellmark
