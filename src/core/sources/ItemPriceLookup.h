#pragma once
// The item-table look-up: answers a scanned code from the items table TMItems in the folder
// TicketDataPath, and counts the scan in the item's ScanCount.
#include <string>

#include "platform/MoneyFormat.h"
#include "server/PriceSource.h"
#include "settings/HeldSettings.h"
#include "settings/tTellmarkUnit.h"

namespace tellmark {

// True when an item has the code (after leading zeros are removed with RemoveZeros). firstLine is
// the item's display text (DisplayDesc, or Description when that is empty) or its first 17
// characters; secondLine gets characters 18 to 57 when the text is longer than 17 characters and
// is left as passed otherwise; value is the ticket amount (DisplayInfoType 0; empty when null) or
// the price as money text. Raises the item's ScanCount by one, holding the row's lock from the
// read to the write. Every failure (folder or table missing, engine error, row locked by another
// writer) gives false and leaves every count as it was. The unit is not used: every unit sees the
// same items.
bool ItemPriceLookup(const tTellmarkUnit& unit, const std::string& code, std::string& firstLine,
                     std::string& secondLine, std::string& value, const HeldSettings& settings,
                     const MoneyFormat& money = MoneyFormat::Process());

// The item-table look-up as a price source of the server.
class ItemPriceSource final : public PriceSource {
  public:
    explicit ItemPriceSource(MoneyFormat money = MoneyFormat::Process())
        : money_(std::move(money)) {}
    LookupResult Lookup(const tTellmarkUnit& unit, const std::string& code,
                        const HeldSettings& settings) override;

  private:
    MoneyFormat money_;
};

}  // namespace tellmark
