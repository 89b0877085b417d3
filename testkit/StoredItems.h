#pragma once
// What a folder's items table holds, in the primary order (Number, then Barcode): what a test
// compares after a run has written the table.
#include <string>
#include <vector>

#include "tables/ItemsTable.h"

namespace tellmark::test {

std::vector<ItemRow> StoredItems(const std::string& folder);

}  // namespace tellmark::test
