#pragma once
// The polling price look-up: a scanned code answered from the unit's PLU table in the polling
// database and, when it is not there, from its scan-code table.
#include <optional>
#include <string>

#include "server/PriceSource.h"
#include "settings/tTellmarkUnit.h"

namespace tellmark {

// The value that the tables' code columns are compared with: the code itself when it is a whole
// number of at most 15 digits, whose text in the query is its digits followed by ".0" (4011 is
// 4011.0). A code with a fractional part or with more than 15 integer digits has no value: its
// text in the query would be no number ("12.5.0", "1.23456789012346e+15.0"), so that such a code
// is never found.
std::optional<double> KestrelCodeValue(double code);

// Looks the code up in the unit's PLU table (none when PluTblName is empty), then in its
// scan-code table (none when ScanTblName is empty), in the polling database in kestrelDataPath.
// Found: the row's Description, Price1 as money text, OnSale (null reads as false) and, when on
// sale, SalePrice as money text. Every failure (unset or missing folder, missing table, SQL error)
// answers not found; nothing is thrown. Safe to call from several threads at once: each call uses
// its own query on its thread's own engine connection.
LookupResult KestrelPriceLookup(const tTellmarkUnit& unit, double code,
                                const std::string& kestrelDataPath);

}  // namespace tellmark
