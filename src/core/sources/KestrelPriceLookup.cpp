/*
 * Answers a numeric code from the unit's polling tables: the PLU table first, then the scan-code
 * table. Each is read through a PollingDatabase opened on the data folder, and every failure
 * becomes a not-found result.
 */
#include "sources/KestrelPriceLookup.h"

#include <cmath>
#include <cstdint>
#include <exception>
#include <optional>

#include "platform/MoneyFormat.h"
#include "sources/PollingDatabase.h"

namespace tellmark {

namespace {

LookupResult Found(const PollingItem& item) {
    LookupResult result;
    result.found = true;
    result.description = item.Description;
    result.price = MoneyText(item.Price1);
    result.onSale = item.OnSale;
    if (item.OnSale)
        result.salePrice = MoneyText(item.SalePrice);
    return result;
}

// A name that cannot stand between the brackets of the query names no table.
bool UsableTableName(const std::string& table) {
    // Table names are placed between brackets in the query, so a ']' would end the name early.
    return !table.empty() && table.find(']') == std::string::npos;
}

}  // namespace

std::optional<double> KestrelCodeValue(double code) {
    // Infinities fail the size test, and NaN fails the first comparison because it equals nothing.
    if (code != std::trunc(code) || !(std::fabs(code) < 1e15))
        return std::nullopt;
    return code;
}

LookupResult KestrelPriceLookup(const tTellmarkUnit& unit, double code,
                                const std::string& kestrelDataPath) {
    if (kestrelDataPath.empty())
        return {};
    try {
        const std::optional<double> value = KestrelCodeValue(code);
        if (!value)
            return {};
        const PollingDatabase polling(kestrelDataPath);
        if (UsableTableName(unit.PluTblName)) {
            // A miss in a usable PLU table falls through to the scan-code table.
            if (std::optional<PollingItem> item = polling.FindPluItem(unit.PluTblName, *value))
                return Found(*item);
        } else if (!unit.PluTblName.empty()) {
            return {};
        }
        if (!UsableTableName(unit.ScanTblName))
            return {};
        if (std::optional<PollingItem> item = polling.FindScanItem(unit.ScanTblName, *value))
            return Found(*item);
        return {};
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace tellmark
