#include "sources/RandomPrizeLookup.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>

#include "engine/Database.h"
#include "engine/EngineError.h"
#include "engine/Query.h"
#include "sources/RangeShuffle.h"
#include "tables/ItemsTable.h"
#include "tables/PrizeTable.h"

namespace tellmark {

namespace {

// The lock of every random-prize look-up of the process.
std::mutex& LookupLock() {
    static std::mutex lock;
    return lock;
}

// The whole part of an amount (the fraction dropped), held within 64 bits.
std::int64_t WholePart(double amount) {
    if (std::isnan(amount))
        return 0;
    const double whole = std::trunc(amount);
    if (whole <= static_cast<double>(std::numeric_limits<std::int64_t>::min()))
        return std::numeric_limits<std::int64_t>::min();
    if (whole >= static_cast<double>(std::numeric_limits<std::int64_t>::max()))
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(whole);
}

// A fresh seed from the clock for every draw; the counter keeps two draws of one clock tick apart.
std::uint64_t ClockSeed() {
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t z =
        static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) ^
        (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    // splitmix64 finaliser: neighbouring clock values give unrelated seeds.
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The live query of the item whose Barcode is the code in decimal.
void OpenItem(Query& query, std::int32_t code) {
    query.SetRequestLive(true);
    ItemsTable::SelectPrizeCode(query, code);
    query.Open();
}

// The live query of the prize row with the number.
void OpenNumber(Query& query, std::int64_t number) {
    query.SetRequestLive(true);
    PrizeTable::SelectNumber(query, number);
    query.Open();
}

// Gives a claimed number back after the prize could not be written into its item, so that the
// prize is not lost. Best effort: the original failure is what the caller reports.
void ReleaseNumber(const std::string& folder, std::int64_t number) {
    try {
        Database database(folder);
        Query query(database);
        OpenNumber(query, number);
        if (query.Eof())
            return;
        query.Edit();
        query.SetField("Selected", false);
        query.Post();
    } catch (const EngineError&) {
    }
}

bool TableThere(const std::string& folder) {
    if (folder.empty())
        return false;
    try {
        return Database(folder).TableExists(PrizeTable::kName);
    } catch (const EngineError&) {
        return false;
    }
}

}  // namespace

RandomPrizeLookup::RandomPrizeLookup(SeedSource seeds)
    : seeds_(seeds ? std::move(seeds) : SeedSource(ClockSeed)) {}

std::string RandomPrizeLookup::MissingTableMessage(const std::string& folder) {
    return "Random Numbers table does not exist at location " + folder;
}

std::string RandomPrizeLookup::UsedUpMessage(const std::string& folder, int rangeStart,
                                             int rangeEnd) {
    const PrizeTable::Range range = PrizeTable::DrawRange(rangeStart, rangeEnd);
    const std::int64_t last = range.low + static_cast<std::int64_t>(range.count) - 1;
    return "No free prize number remains between " + std::to_string(range.low) + " and " +
           std::to_string(last) + " in the Random Numbers table at location " + folder +
           ". Prize codes that have no prize yet are answered as not found.";
}

std::int64_t RandomPrizeLookup::ReadPrizeItem(std::int32_t code, const std::string& folder,
                                              std::string& firstLine, std::string& secondLine) {
    Database database(folder);
    Query query(database);
    OpenItem(query, code);
    if (query.Eof())
        return -1;
    firstLine = query.FieldByName("DisplayDesc").AsString();
    secondLine = query.FieldByName("Description").AsString();
    const double price = query.FieldByName("Price").AsFloat();
    const std::int64_t prize = price > 0 ? WholePart(price) : 1;

    // Count the scan; a count that cannot be written is no reason to fail the look-up.
    try {
        ItemsTable::CountScan(query);
    } catch (const EngineError&) {
    }
    return prize;
}

bool RandomPrizeLookup::ClaimNumber(std::int32_t code, const std::string& folder,
                                    std::int64_t number, std::int64_t& amount) {
    Database database(folder);
    Query prize(database);
    OpenNumber(prize, number);
    if (prize.Eof() || prize.FieldByName("Selected").AsBoolean())
        return false;
    prize.Edit();
    // The row as it is now: another program may have given the prize out meanwhile.
    if (prize.FieldByName("Selected").AsBoolean()) {
        prize.Cancel();
        return false;
    }
    const std::int64_t claimed = WholePart(prize.FieldByName("Discount").AsFloat());

    // Both rows are held before either is written: a lock that cannot be had for the item lets
    // go of the number untouched (the queries cancel their edits as they close), so that under
    // load the number is not given out without its item. The two tables are two files, which
    // commit one after the other: the number first, so that no failure between the commits can
    // give one prize twice.
    Query item(database);
    OpenItem(item, code);
    if (!item.Eof()) {
        item.Edit();
        item.SetField("Price", static_cast<double>(claimed));
    }
    prize.SetField("Selected", true);
    prize.Post();
    if (item.Editing()) {
        try {
            item.Post();
        } catch (...) {
            ReleaseNumber(folder, number);
            throw;
        }
    }
    amount = claimed;
    return true;
}

std::optional<std::int64_t> RandomPrizeLookup::DrawPrize(std::int32_t code,
                                                         const std::string& folder, int rangeStart,
                                                         int rangeEnd) {
    const PrizeTable::Range range = PrizeTable::DrawRange(rangeStart, rangeEnd);
    Database database(folder);
    if (!PrizeTable::AnyFreeNumber(database, range))
        return std::nullopt;
    // Every number of the range at most once, in random order: the first one that can be
    // claimed is a uniform pick among the free numbers, and a range whose free rows cannot be
    // claimed still ends.
    RangeShuffle order(range.low, range.count, seeds_());
    while (const auto number = order.Next()) {
        std::int64_t amount = 0;
        if (ClaimNumber(code, folder, *number, amount))
            return amount;
    }
    return std::nullopt;
}

LookupResult RandomPrizeLookup::Lookup(const std::string& folder, int rangeStart, int rangeEnd,
                                       const std::string& code) {
    std::lock_guard<std::mutex> hold(LookupLock());

    if (!TableThere(folder)) {
        LookupResult notFound;
        if (missingTableTold_ != folder) {
            missingTableTold_ = folder;
            notFound.operatorMessage = MissingTableMessage(folder);
        }
        return notFound;
    }
    missingTableTold_.reset();

    const std::optional<std::int32_t> number = PrizeTable::ParseNumber(code);
    if (!number)
        throw LookupError("The prize code \"" + code + "\" is not a 32-bit whole number");

    LookupResult result;
    std::string amount;
    try {
        const std::int64_t stored =
            ReadPrizeItem(*number, folder, result.description, result.secondLine);
        if (stored < 0) {
            result.description = "Invalid Code";
            result.secondLine.clear();
        } else if (stored < 2) {
            const std::optional<std::int64_t> drawn =
                DrawPrize(*number, folder, rangeStart, rangeEnd);
            if (!drawn) {
                const std::string key =
                    folder + '\n' + std::to_string(rangeStart) + '\n' + std::to_string(rangeEnd);
                LookupResult notFound;
                if (usedUpTold_ != key) {
                    usedUpTold_ = key;
                    notFound.operatorMessage = UsedUpMessage(folder, rangeStart, rangeEnd);
                }
                return notFound;
            }
            usedUpTold_.reset();
            amount = std::to_string(*drawn);
        } else {
            amount = std::to_string(stored);
        }
    } catch (const EngineError& error) {
        throw LookupError("Random prize look-up of \"" + code + "\" failed: " + error.what());
    }
    result.found = true;
    result.price = "$" + amount + ".00";
    return result;
}

}  // namespace tellmark
