#pragma once
// The prize table RanNumbers of the random-prize option: every statement that Tellmark runs on it,
// the random-prize look-up's as well as those with which the tellmark-prizes tool makes and
// inspects it (the server never creates it). Columns: Number INTEGER (the prize number, the
// primary key), Selected BOOLEAN 0/1 (the prize has been given out), Discount REAL (the amount in
// dollars; the look-up drops the fraction).
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/TableDefinition.h"

namespace tellmark {

class Database;
class Query;

struct PrizeRow {
    std::int32_t number = 0;
    double amount = 0;
    bool selected = false;

    bool operator==(const PrizeRow&) const = default;
};

struct PrizeTableStatus {
    std::int64_t total = 0;
    std::int64_t free = 0;
    std::optional<std::int64_t> lowest;
    std::optional<std::int64_t> highest;
};

// Bad input for the prize table: the message says what and where.
class PrizeTableError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class PrizeTable {
  public:
    static constexpr const char* kName = "RanNumbers";

    static TableDefinition Definition();

    // A prize number, or a prize code as the look-up reads it: a 32-bit whole number in decimal
    // (optional sign, leading zeros allowed).
    static std::optional<std::int32_t> ParseNumber(std::string_view text);

    // The numbers that the look-up draws from with RanGenStart and RanGenEnd: low and count,
    // min(start, end) <= x < max(start, end), or the start alone when both ends are equal.
    struct Range {
        std::int64_t low;
        std::uint64_t count;
    };
    static Range DrawRange(int rangeStart, int rangeEnd);

    // The look-up's query of the row with the number: "SELECT *", "FROM [RanNumbers]",
    // "WHERE Number = :Number".
    static void SelectNumber(Query& query, std::int64_t number);
    // Whether a row of the range is not yet selected (a flag of null, 0, or a text that reads as
    // false). Throws EngineError.
    static bool AnyFreeNumber(Database& database, const Range& range);

    // A prize list of one "number<delimiter>amount" per line. Blank lines are skipped, blanks
    // around the fields and a line's CR are dropped; with skipFirstLine the first line (a header)
    // is skipped. Numbers are 32-bit whole numbers, each once; amounts are 2 or more (a prize
    // below 2 does not stay with its code, which would draw again). Throws PrizeTableError naming
    // the line.
    static std::vector<PrizeRow> ParseList(std::string_view text, char delimiter,
                                           bool skipFirstLine);
    // The numbers first to last (both included, either order), all with the amount.
    static std::vector<PrizeRow> MakeRange(std::int64_t first, std::int64_t last, double amount);

    // Creates RanNumbers in the folder (made when missing) and fills it with the rows. An existing
    // table is an error unless replace is set, when it is deleted first. Throws PrizeTableError
    // or EngineError.
    static void Create(const std::string& folder, const std::vector<PrizeRow>& rows, bool replace);

    // The rows of the table, or with drawRange only those that the look-up draws from with that
    // RanGenStart and RanGenEnd. Throws EngineError (TableNotFound when there is no table).
    static PrizeTableStatus Status(const std::string& folder,
                                   std::optional<std::pair<int, int>> drawRange = std::nullopt);
};

}  // namespace tellmark
