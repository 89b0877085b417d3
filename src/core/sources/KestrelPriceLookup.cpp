#include "sources/KestrelPriceLookup.h"

#include <charconv>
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
    return !table.empty() && table.find(']') == std::string::npos;
}

}  // namespace

std::string KestrelCodeText(double code) {
    // Like "%.15g", but never with the locale's decimal separator. A whole number of up to 15
    // digits (every scanned code, nearly) prints as that integer: the quick way to the same text.
    char buffer[64];
    if (code == std::trunc(code) && std::fabs(code) < 1e15 && !(code == 0 && std::signbit(code))) {
        auto [end, ec] =
            std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(code));
        return std::string(buffer, end) + ".0";
    }
    auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, code, std::chars_format::general, 15);
    std::string text = ec == std::errc() ? std::string(buffer, end) : std::string("nan");
    return text + ".0";
}

LookupResult KestrelPriceLookup(const tTellmarkUnit& unit, double code,
                                const std::string& kestrelDataPath) {
    if (kestrelDataPath.empty())
        return {};
    try {
        const std::string codeText = KestrelCodeText(code);
        const PollingDatabase polling(kestrelDataPath);
        if (UsableTableName(unit.PluTblName)) {
            if (std::optional<PollingItem> item = polling.FindPluItem(unit.PluTblName, codeText))
                return Found(*item);
        } else if (!unit.PluTblName.empty()) {
            return {};
        }
        if (!UsableTableName(unit.ScanTblName))
            return {};
        if (std::optional<PollingItem> item = polling.FindScanItem(unit.ScanTblName, codeText))
            return Found(*item);
        return {};
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace tellmark
