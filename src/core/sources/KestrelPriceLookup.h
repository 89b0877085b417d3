#pragma once
// The polling price look-up: a scanned code answered from the unit's PLU table in the polling
// database and, when it is not there, from its scan-code table.
#include <string>

#include "server/PriceSource.h"
#include "settings/tTellmarkUnit.h"

namespace tellmark {

// The code as the tables' number columns are compared with: its shortest general decimal form
// with up to 15 significant digits, followed by ".0" (4011 gives "4011.0"). A code with a
// fractional part or with more than 15 integer digits gives a text that is no number ("12.5.0",
// "1.23456789012346e+15.0"), so that the query fails and the code is not found.
std::string KestrelCodeText(double code);

// Looks the code up in the unit's PLU table (none when PluTblName is empty), then in its
// scan-code table (none when ScanTblName is empty), in the polling database in kestrelDataPath.
// Found: the row's Description, Price1 as money text, OnSale (null reads as false) and, when on
// sale, SalePrice as money text. Every failure (unset or missing folder, missing table, SQL error)
// answers not found; nothing is thrown. Safe to call from several threads at once: each call uses
// its own query on its thread's own engine connection.
LookupResult KestrelPriceLookup(const tTellmarkUnit& unit, double code,
                                const std::string& kestrelDataPath);

}  // namespace tellmark
