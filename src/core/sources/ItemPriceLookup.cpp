/*
 * Answers a scanned code from the items table and counts the scan. ItemPriceLookup normalises the
 * code and selects the item by barcode in a live query. It splits the display text into two lines
 * on character boundaries, formats the value as tickets or money, and has ItemsTable::CountScan
 * store the count. ItemPriceSource wraps this for the server, adding the engine's notices. Under
 * its mutex it also adds a message, once per folder, when counts cannot be stored.
 */
#include "sources/ItemPriceLookup.h"

#include "engine/Database.h"
#include "engine/Query.h"
#include "tables/ItemsTable.h"

namespace tellmark {

namespace {

// The first display line holds 17 characters and the second 40, so up to 57 characters of text are
// shown.
constexpr std::size_t kFirstLineChars = 17;
constexpr std::size_t kSecondLineChars = 40;

// Byte offset of the character at index chars (UTF-8; continuation bytes do not start one).
std::size_t CharOffset(const std::string& text, std::size_t chars) {
    // Bytes of the form 10xxxxxx continue a character and are not counted. Example: in "Ü1", where
    // Ü takes two bytes, character 1 starts at byte 2. An index past the last character gives
    // text.size().
    std::size_t i = 0;
    for (std::size_t seen = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue;
        if (seen++ == chars)
            return i;
    }
    return text.size();
}

std::size_t CharCount(const std::string& text) {
    std::size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

}  // namespace

bool ItemPriceLookup(const tTellmarkUnit& /*unit*/, const std::string& code, std::string& firstLine,
                     std::string& secondLine, std::string& value, const HeldSettings& settings,
                     const MoneyFormat& money, StoreOutcome* counted) {
    std::string key = code;
    if (settings.RemoveZeros) {
        // With RemoveZeros, "000123" becomes "123", and a code made only of zeros becomes empty.
        const auto first = key.find_first_not_of('0');
        key.erase(0, first == std::string::npos ? key.size() : first);
    }
    // No folder is no items table (not the process's current folder).
    if (settings.TicketDataPath.empty())
        return false;
    try {
        Database db(settings.TicketDataPath);
        Query query(db);
        // A live query is requested because the scan count is written back through it; the count
        // is taken only when the engine grants that.
        query.SetRequestLive(true);
        ItemsTable::SelectByBarcode(query, key);
        query.Open();
        if (query.Eof())
            return false;

        std::string display = query.FieldByName("DisplayDesc").AsString();
        if (display.empty())
            display = query.FieldByName("Description").AsString();
        // Example: a 20-character text puts its first 17 characters on the first line and its last
        // 3 on the second. The cut is counted in characters, so a multi-byte character is never
        // split.
        if (CharCount(display) > kFirstLineChars) {
            const std::size_t cut = CharOffset(display, kFirstLineChars);
            firstLine = display.substr(0, cut);
            const std::string rest = display.substr(cut);
            secondLine = rest.substr(0, CharOffset(rest, kSecondLineChars));
        } else {
            firstLine = display;
        }

        if (settings.DisplayInfoType == 0) {
            const FieldValue& tickets = query.FieldByName("Tickets");
            // A null ticket amount gives empty text, not 0.
            value = tickets.IsNull() ? std::string() : std::to_string(tickets.AsInt64());
        } else {
            value = money.Format(query.FieldByName("Price").AsFloat());
        }

        if (query.IsLive()) {
            // The item is answered whatever becomes of its count: the count of a table that
            // cannot be written now is stored later, or not at all, but the unit is never told
            // that an item it scanned is not there.
            const StoreOutcome outcome = ItemsTable::CountScan(query);
            if (counted)
                *counted = outcome;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string EngineNoticesMessage() {
    std::string message;
    // Notices are joined with a newline between them and none before the first.
    for (const std::string& notice : Database::TakeNotices())
        message += (message.empty() ? "" : "\n") + notice;
    return message;
}

std::string ItemPriceSource::CountsNotStoredMessage(const std::string& folder,
                                                    const std::string& why) {
    return "Scan counts cannot be stored in the items table at location " + folder + " (" + why +
           "). Items are still answered, but their scans are not counted until the table can "
           "be written.";
}

LookupResult ItemPriceSource::Lookup(const tTellmarkUnit& unit, const std::string& code,
                                     const HeldSettings& settings) {
    LookupResult result;
    StoreOutcome counted;
    result.found = ItemPriceLookup(unit, code, result.description, result.secondLine, result.price,
                                   settings, money_, &counted);
    result.operatorMessage = EngineNoticesMessage();
    if (!result.found)
        return result;
    // The operator is told once per folder. The folder is remembered, so a later failure there
    // adds no message, while a failure in another folder replaces it and is told.
    if (counted.stored == StoreOutcome::Stored::Never) {
        std::lock_guard lock(mutex_);
        if (countsNotStoredTold_ != settings.TicketDataPath) {
            countsNotStoredTold_ = settings.TicketDataPath;
            countsTold_ = true;
            if (!result.operatorMessage.empty())
                result.operatorMessage += "\n";
            result.operatorMessage +=
                CountsNotStoredMessage(settings.TicketDataPath, counted.reason);
        }
    } else if (counted.stored == StoreOutcome::Stored::Now && countsTold_) {
        std::lock_guard lock(mutex_);
        if (countsNotStoredTold_ == settings.TicketDataPath) {
            countsNotStoredTold_.clear();
            countsTold_ = false;
        }
    }
    return result;
}

}  // namespace tellmark
