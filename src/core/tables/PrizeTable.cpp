/*
 * Makes, fills and inspects the prize table RanNumbers, and answers the look-up's questions about
 * it. Text passes through ParseList (or MakeRange for a run of numbers), both of which check every
 * amount with CheckAmount, and becomes PrizeRow vectors that Create writes in batched multi-row
 * INSERTs. DrawRange turns RanGenStart and RanGenEnd into a low and a count, and BindRange turns
 * those into the half-open bounds that AnyFreeNumber and Status share. Each query is built line by
 * line, bound, and then opened or executed; nothing is kept between calls.
 */
#include "tables/PrizeTable.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <unordered_set>

#include "engine/Database.h"
#include "engine/Query.h"

namespace tellmark {

namespace {

// Drops spaces and tabs at both ends and a CR at the end only, so a CRLF line loses its '\r'.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// from_chars must consume the whole text, so "12abc" stops early and fails, and from_chars takes
// no leading '+', so "+5" fails too; infinity and NaN are refused.
std::optional<double> ReadAmount(std::string_view text) {
    double value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

void CheckAmount(double amount, const std::string& where) {
    if (!std::isfinite(amount) || amount < 2)
        throw PrizeTableError(where +
                              "the amount must be 2 or more (a prize below 2 does not stay "
                              "with its code, which would draw again)");
    if (amount >= 1e15)
        throw PrizeTableError(where + "the amount is too large");
}

// Each row binds three values, so one statement binds up to 1500 parameters.
constexpr std::size_t kRowsPerInsert = 500;

}  // namespace

// Number is the only field of the primary index; Selected and Discount are the other two columns.
TableDefinition PrizeTable::Definition() {
    TableDefinition definition;
    definition.fields = {
        {"Number", FieldType::Integer, 0, true},
        {"Selected", FieldType::Boolean, 0, false},
        {"Discount", FieldType::Currency, 0, false},
    };
    IndexDefinition primary;
    primary.fields = {"Number"};
    primary.primary = true;
    definition.indexes = {primary};
    return definition;
}

// A lone sign leaves the text empty and fails. The loop allows max + 1, so "-2147483648" parses,
// while "2147483648" gets through the loop and is refused by the range check after the sign is
// applied.
std::optional<std::int32_t> PrizeTable::ParseNumber(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        // Leading zeros may be many; only the value has to stay within 32 bits.
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// Equal ends give that single number. Otherwise the larger end is left out, so (5, 1) gives low 1
// and count 4, the numbers 1 to 4. The ends are widened to 64 bits first, so INT_MIN to INT_MAX
// gives count 4294967295 without overflow.
PrizeTable::Range PrizeTable::DrawRange(int rangeStart, int rangeEnd) {
    if (rangeStart == rangeEnd)
        return {rangeStart, 1};
    const std::int64_t low = std::min(rangeStart, rangeEnd);
    const std::int64_t high = std::max(rangeStart, rangeEnd);
    return {low, static_cast<std::uint64_t>(high - low)};
}

// Only fills the query; the caller opens it.
void PrizeTable::SelectNumber(Query& query, std::int64_t number) {
    query.Add("SELECT *");
    query.Add("FROM [RanNumbers]");
    query.Add("WHERE Number = :Number");
    query.Bind(":Number", number);
}

namespace {

// The rows of the range: the numbers from :Low up to but not including :End.
void BindRange(Query& query, const PrizeTable::Range& range) {
    query.Bind(":Low", range.low);
    // The end is one past the last number; a count of up to 2^32 - 1 added to a 32-bit low fits in
    // 64 bits.
    query.Bind(":End", range.low + static_cast<std::int64_t>(range.count));
}

}  // namespace

// Two passes: a cheap SQL test for null or 0 flags, then a row-by-row read of the flags stored as
// text.
bool PrizeTable::AnyFreeNumber(Database& database, const Range& range) {
    {
        // The usual free row: a flag of null or 0.
        Query query(database);
        query.Add("SELECT Number FROM [RanNumbers]");
        query.Add("WHERE Number >= :Low AND Number < :End AND (Selected IS NULL OR Selected = 0)");
        // Only whether such a row exists matters, so one row is enough.
        query.Add("LIMIT 1");
        BindRange(query, range);
        query.Open();
        if (!query.Eof())
            return true;
    }
    // A flag held as text (a table made by hand) counts as the claim reads it.
    Query query(database);
    query.Add("SELECT Selected FROM [RanNumbers]");
    query.Add("WHERE Number >= :Low AND Number < :End AND typeof(Selected) = 'text'");
    BindRange(query, range);
    query.Open();
    for (; !query.Eof(); query.Next()) {
        // The first text flag that reads as false settles it; when none does, the loop ends and
        // the result is false.
        if (!query.FieldByName("Selected").AsBoolean())
            return true;
    }
    return false;
}

// Line numbers count every line from 1, the skipped header and blank lines included, so an error
// names the line as it stands in the file. `seen` catches a number repeated on any later line.
std::vector<PrizeRow> PrizeTable::ParseList(std::string_view text, char delimiter,
                                            bool skipFirstLine) {
    std::vector<PrizeRow> rows;
    std::unordered_set<std::int32_t> seen;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        const std::size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        // With no '\n' left, the rest of the text is taken as the last line, which ends the loop;
        // a final newline adds no empty line.
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        ++lineNumber;
        if (lineNumber == 1 && skipFirstLine)
            continue;
        // Trimming before the empty test skips lines that hold only blanks.
        line = Trim(line);
        if (line.empty())
            continue;

        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        // Splits at the first delimiter, so "  7 ; 12.5\r" with ';' gives number 7 and amount
        // 12.5.
        const std::size_t cut = line.find(delimiter);
        if (cut == std::string_view::npos)
            throw PrizeTableError(where + "expected a number and an amount separated by '" +
                                  std::string(1, delimiter) + "'");
        const std::string_view numberText = Trim(line.substr(0, cut));
        const std::string_view amountText = Trim(line.substr(cut + 1));
        // A second delimiter in the rest, as in "5,10,3", is refused.
        if (amountText.find(delimiter) != std::string_view::npos)
            throw PrizeTableError(where + "more than two fields");

        const std::optional<std::int32_t> number = ParseNumber(numberText);
        if (!number)
            throw PrizeTableError(where + "\"" + std::string(numberText) +
                                  "\" is not a 32-bit whole number");
        const std::optional<double> amount = ReadAmount(amountText);
        if (!amount)
            throw PrizeTableError(where + "\"" + std::string(amountText) + "\" is not an amount");
        CheckAmount(*amount, where);
        // Duplicates are checked only after a line has parsed, so a malformed line reports its
        // format error first.
        if (!seen.insert(*number).second)
            throw PrizeTableError(where + "the number " + std::to_string(*number) +
                                  " is listed twice");
        // New prizes start as not yet given out.
        rows.push_back({*number, *amount, false});
    }
    return rows;
}

// The ends are checked as 64-bit values before narrowing. Both ends are included, so at most
// 10000000 numbers pass: 1 to 10000000 differ by 9999999 and pass, while 0 to 10000000 fail.
std::vector<PrizeRow> PrizeTable::MakeRange(std::int64_t first, std::int64_t last, double amount) {
    constexpr std::int64_t kLow = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t kHigh = std::numeric_limits<std::int32_t>::max();
    if (first < kLow || first > kHigh || last < kLow || last > kHigh)
        throw PrizeTableError("the numbers must be 32-bit whole numbers");
    CheckAmount(amount, "");
    const std::int64_t low = std::min(first, last);
    const std::int64_t high = std::max(first, last);
    if (high - low >= 10'000'000)
        throw PrizeTableError("a range of more than 10000000 numbers is too large");
    std::vector<PrizeRow> rows;
    rows.reserve(static_cast<std::size_t>(high - low + 1));
    for (std::int64_t n = low; n <= high; ++n)
        rows.push_back({static_cast<std::int32_t>(n), amount, false});
    return rows;
}

// Order: folder check, folder creation, removal of an existing table when replace is set,
// creation, then the fill. When the fill fails, the new table is deleted as well, so neither the
// old nor the new table remains.
void PrizeTable::Create(const std::string& folder, const std::vector<PrizeRow>& rows,
                        bool replace) {
    if (folder.empty())
        throw PrizeTableError("no data folder given");
    // A memory name has no folder on disk to create.
    if (!Database::IsMemoryName(folder)) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error)
            throw PrizeTableError("cannot create the folder " + folder + ": " + error.message());
    }
    Database database(folder);
    if (database.TableExists(kName)) {
        if (!replace)
            throw PrizeTableError("the table " + std::string(kName) + " already exists in " +
                                  folder);
        database.DeleteTable(kName);
    }
    database.CreateTable(kName, Definition());
    try {
        for (std::size_t start = 0; start < rows.size(); start += kRowsPerInsert) {
            Query insert(database);
            insert.Add("INSERT INTO [RanNumbers] (Number, Selected, Discount) VALUES");
            const std::size_t end = std::min(rows.size(), start + kRowsPerInsert);
            NamedValues values;
            values.reserve(3 * (end - start));
            // Parameters without names: SQLite reads a long run of them in one pass.
            for (std::size_t i = start; i < end; ++i) {
                // Every tuple but the last is followed by a comma; the values are added in the
                // column order Number, Selected, Discount.
                insert.Add(i + 1 < end ? "(?, ?, ?)," : "(?, ?, ?)");
                values.emplace_back("?", rows[i].number);
                values.emplace_back("?", rows[i].selected);
                values.emplace_back("?", rows[i].amount);
            }
            insert.Bind(std::move(values));
            insert.ExecSQL();
        }
    } catch (...) {
        // No half-filled table: the prizes of a partial table would be given out all the same.
        try {
            database.DeleteTable(kName);
        } catch (...) {
        }
        throw;
    }
}

// One pass over the rows counts all of them and, via AsBoolean, the free ones; lowest and highest
// stay empty when no row matches.
PrizeTableStatus PrizeTable::Status(const std::string& folder,
                                    std::optional<std::pair<int, int>> drawRange) {
    Database database(folder);
    Query query(database);
    query.Add("SELECT Number, Selected FROM [RanNumbers]");
    if (drawRange) {
        query.Add("WHERE Number >= :Low AND Number < :End");
        BindRange(query, DrawRange(drawRange->first, drawRange->second));
    }
    query.Open();
    PrizeTableStatus status;
    for (; !query.Eof(); query.Next()) {
        const std::int64_t number = query.FieldByName("Number").AsInt64();
        ++status.total;
        if (!query.FieldByName("Selected").AsBoolean())
            ++status.free;
        // value_or(number) seeds each bound with the first row's number.
        status.lowest = std::min(status.lowest.value_or(number), number);
        status.highest = std::max(status.highest.value_or(number), number);
    }
    return status;
}

}  // namespace tellmark
