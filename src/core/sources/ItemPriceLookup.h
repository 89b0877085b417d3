#pragma once
// The item-table look-up: answers a scanned code from the items table TMItems in the folder
// TicketDataPath, and counts the scan in the item's ScanCount.
#include <atomic>
#include <mutex>
#include <string>

#include "engine/GroupCommit.h"
#include "platform/MoneyFormat.h"
#include "server/PriceSource.h"
#include "settings/HeldSettings.h"
#include "settings/tTellmarkUnit.h"

namespace tellmark {

// True when an item has the code (after leading zeros are removed with RemoveZeros). firstLine is
// the item's display text (DisplayDesc, or Description when that is empty) or its first 17
// characters; secondLine gets characters 18 to 57 when the text is longer than 17 characters and
// is left as passed otherwise; value is the ticket amount (DisplayInfoType 0; empty when null) or
// the price as money text. Raises the item's ScanCount by one (ItemsTable::CountScan: committed
// with the counts of other scans of the moment before this returns); counted, when given, says
// how the count was stored. An item that was read is answered whether or not its count can be
// stored now (the table locked by another program for long, a full disk: the count is stored
// later; a read-only table: it is not counted), so that a unit never shows "ITEM NOT FOUND" for
// an item that is there. A failure to read the item (folder or table missing, engine error, the
// table locked by another program beyond the engine's lock wait) gives false and changes no
// count. The unit is not used: every unit sees the same items.
bool ItemPriceLookup(const tTellmarkUnit& unit, const std::string& code, std::string& firstLine,
                     std::string& secondLine, std::string& value, const HeldSettings& settings,
                     const MoneyFormat& money = MoneyFormat::Process(),
                     StoreOutcome* counted = nullptr);

// The item-table look-up as a price source of the server. Its messages for the operator: what
// the engine has to say about the tables (Database::TakeNotices), and, once for a folder until a
// count is stored there again, that scans cannot be counted (CountsNotStoredMessage).
class ItemPriceSource final : public PriceSource {
  public:
    explicit ItemPriceSource(MoneyFormat money = MoneyFormat::Process())
        : money_(std::move(money)) {}
    LookupResult Lookup(const tTellmarkUnit& unit, const std::string& code,
                        const HeldSettings& settings) override;

    static std::string CountsNotStoredMessage(const std::string& folder, const std::string& why);

  private:
    MoneyFormat money_;
    std::mutex mutex_;
    std::string countsNotStoredTold_;      // the folder whose counts were said to fail
    std::atomic<bool> countsTold_{false};  // countsNotStoredTold_ is not empty
};

// The engine's notices (Database::TakeNotices) as one message for the operator, or "" for none;
// the item-table and random-prize sources give them with their answers.
std::string EngineNoticesMessage();

}  // namespace tellmark
