#pragma once
// The description of the items table TMItems.
#include <memory>
#include <string>

#include "tables/TSamFieldDef.h"
#include "tables/TSamIndexDef.h"

namespace tellmark {

class tTickets {
  public:
    // Number, Barcode(18), Description(40), DisplayDesc(40), Price, Tickets, ScanCount.
    std::unique_ptr<TSamFieldDefList> GetTableDef() const;
    // The primary index on Number;BarCode and the case-insensitive BCode, Desc, DispDesc and
    // (descending) Scanned.
    std::unique_ptr<TSamIndexDefList> GetIndexDefs() const;
    std::string GetTableName() const { return "TMItems"; }
};

}  // namespace tellmark
