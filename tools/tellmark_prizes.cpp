// tellmark-prizes: makes the prize table RanNumbers of the random-prize option and tells how many
// prizes remain. Tellmark itself never creates the table; put it beside the items table (the
// folder of TicketOptions/DataPath).
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/EngineError.h"
#include "tables/PrizeTable.h"

namespace {

using tellmark::PrizeTable;
using tellmark::PrizeTableError;

constexpr const char* kUsage =
    R"(Usage:
  tellmark-prizes create FOLDER --list FILE [--delimiter C] [--skip-first-line] [--replace]
  tellmark-prizes create FOLDER --range FIRST LAST --amount AMOUNT [--replace]
  tellmark-prizes status FOLDER [--draw-range START END]

create  makes RanNumbers.dat in FOLDER (created when missing) and fills it:
          --list FILE      one prize per line: number, delimiter, amount (default delimiter ',')
          --range          the numbers FIRST to LAST, both included, each with AMOUNT
        Amounts are whole dollars of 2 or more (a fraction is dropped when the prize is shown).
        An existing table is kept unless --replace is given.
        The look-up draws from RanGenStart up to but not including RanGenEnd: for the numbers
        1 to 99 set RanGenStart=1 and RanGenEnd=100.
status  tells how many prizes the table holds and how many are still free; with --draw-range,
        only the numbers that the look-up draws with RanGenStart=START and RanGenEnd=END.
)";

// This type is kept apart from the table errors so that main prints the usage text and returns 2
// only when the command line itself is wrong.
struct UsageError {
    std::string message;
};

// The number rules are those of PrizeTable::ParseNumber. Text it rejects gives nullopt.
std::optional<long long> ReadWhole(const std::string& text) {
    const auto value = PrizeTable::ParseNumber(text);
    if (!value)
        return std::nullopt;
    return *value;
}

// This reads the range ends of --range and --draw-range. Text that ReadWhole rejects is a usage
// error, not a table error.
int ReadRangeEnd(const std::string& text) {
    const auto value = ReadWhole(text);
    if (!value)
        throw UsageError{"\"" + text + "\" is not a 32-bit whole number"};
    return static_cast<int>(*value);
}

// The whole text must be one double. The second extraction skips whitespace, so "2.50 " is
// accepted, while in "2.5x" the 'x' is read and the text is rejected.
double ReadAmount(const std::string& text) {
    std::istringstream in(text);
    double value = 0;
    char rest = 0;
    if (!(in >> value) || (in >> rest))
        throw UsageError{"\"" + text + "\" is not an amount"};
    return value;
}

int Create(const std::vector<std::string>& args) {
    if (args.empty())
        throw UsageError{"create needs a folder"};
    const std::string folder = args[0];
    std::optional<std::string> listFile;
    std::optional<std::pair<int, int>> range;
    std::optional<double> amount;
    char delimiter = ',';
    bool skipFirstLine = false;
    bool replace = false;
    // Options follow the folder in any order. When an option is given twice, the later one wins.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The lambda moves i onto the value, so the loop's ++i lands on the next option. A flag at
        // the end with no value is a usage error.
        auto value = [&](const char* what) -> const std::string& {
            if (i + 1 >= args.size())
                throw UsageError{arg + " needs " + what};
            return args[++i];
        };
        if (arg == "--list") {
            listFile = value("a file");
        } else if (arg == "--delimiter") {
            const std::string& d = value("a character");
            // The word tab and the two characters backslash-t both give a tab. Any other text must
            // be exactly one character.
            if (d == "tab" || d == "\\t") {
                delimiter = '\t';
            } else if (d.size() == 1) {
                delimiter = d[0];
            } else {
                throw UsageError{"the delimiter must be one character (or tab)"};
            }
        } else if (arg == "--skip-first-line") {
            skipFirstLine = true;
        } else if (arg == "--replace") {
            replace = true;
        } else if (arg == "--range") {
            // FIRST and LAST are read by two separate statements, so they are taken from the
            // arguments in that order.
            const int first = ReadRangeEnd(value("FIRST and LAST"));
            const int last = ReadRangeEnd(value("FIRST and LAST"));
            range = std::make_pair(first, last);
        } else if (arg == "--amount") {
            amount = ReadAmount(value("an amount"));
        } else {
            throw UsageError{"unknown option " + arg};
        }
    }
    // Exactly one of --list and --range is allowed. Giving both, or neither, is refused.
    if (listFile.has_value() == range.has_value())
        throw UsageError{"create needs exactly one of --list and --range"};
    if (range && !amount)
        throw UsageError{"--range needs --amount"};
    if (listFile && amount)
        throw UsageError{"--amount goes with --range, not with --list"};

    std::vector<tellmark::PrizeRow> rows;
    if (listFile) {
        // The file is read in binary into one string, so ParseList sees its bytes unchanged, line
        // ends included.
        std::ifstream in(*listFile, std::ios::binary);
        if (!in)
            throw PrizeTableError("cannot read " + *listFile);
        std::ostringstream text;
        text << in.rdbuf();
        try {
            rows = PrizeTable::ParseList(text.str(), delimiter, skipFirstLine);
        } catch (const PrizeTableError& error) {
            // The list file's name is put in front of the parse error so the message says which
            // file failed.
            throw PrizeTableError(*listFile + ", " + error.what());
        }
        // An empty list is refused before PrizeTable::Create is called, so no table is made.
        if (rows.empty())
            throw PrizeTableError(*listFile + " lists no prize");
    } else {
        rows = PrizeTable::MakeRange(range->first, range->second, *amount);
    }
    // Create receives the --replace flag. Without it, the usage text says an existing table is
    // kept.
    PrizeTable::Create(folder, rows, replace);

    // The lowest and highest prize numbers are found by scanning the rows, since the rows need not
    // be in order.
    std::int64_t low = rows.front().number;
    std::int64_t high = low;
    for (const auto& row : rows) {
        low = std::min<std::int64_t>(low, row.number);
        high = std::max<std::int64_t>(high, row.number);
    }
    std::cout << "Created " << PrizeTable::kName << " in " << folder << " with " << rows.size()
              << (rows.size() == 1 ? " prize" : " prizes") << ", numbers " << low << " to " << high
              << ".\n";
    // RanGenEnd is exclusive, so the hint is high + 1. For numbers 1 to 99 it prints RanGenStart=1
    // and RanGenEnd=100. The hint is skipped when high is the 32-bit maximum, because high + 1
    // would then not fit a 32-bit setting.
    if (high < std::numeric_limits<std::int32_t>::max())
        std::cout << "To draw from all of them set RanGenStart=" << low
                  << " and RanGenEnd=" << high + 1 << ".\n";
    return 0;
}

int Status(const std::vector<std::string>& args) {
    if (args.empty())
        throw UsageError{"status needs a folder"};
    const std::string folder = args[0];
    std::optional<std::pair<int, int>> drawRange;
    for (std::size_t i = 1; i < args.size(); ++i) {
        // --draw-range uses the next two arguments, and i += 2 skips past them. If fewer than two
        // follow, it is a usage error.
        if (args[i] == "--draw-range") {
            if (i + 2 >= args.size())
                throw UsageError{"--draw-range needs START and END"};
            const int start = ReadRangeEnd(args[i + 1]);
            const int end = ReadRangeEnd(args[i + 2]);
            drawRange = std::make_pair(start, end);
            i += 2;
        } else {
            throw UsageError{"unknown option " + args[i]};
        }
    }
    // The counts cover only the draw range when one is given. Otherwise they cover the whole
    // table.
    const tellmark::PrizeTableStatus status = PrizeTable::Status(folder, drawRange);
    if (drawRange) {
        // The printed span is low to low + count - 1. If DrawRange gives low 1 and count 99, the
        // line starts "Numbers 1 to 99: ".
        const auto range = PrizeTable::DrawRange(drawRange->first, drawRange->second);
        std::cout << "Numbers " << range.low << " to "
                  << range.low + static_cast<std::int64_t>(range.count) - 1 << ": ";
    }
    std::cout << status.free << " of " << status.total << " prizes free";
    // The table's own number span is shown only when there is no draw range and the status reports
    // a lowest number.
    if (status.lowest && !drawRange)
        std::cout << " (numbers " << *status.lowest << " to " << *status.highest << ")";
    std::cout << ".\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        // --help and -h print the usage to stdout with status 0. No argument at all prints it to
        // stderr with status 2.
        if (args.empty() || args[0] == "--help" || args[0] == "-h") {
            (args.empty() ? std::cerr : std::cout) << kUsage;
            return args.empty() ? 2 : 0;
        }
        const std::string command = args[0];
        // The command word is removed, so Create and Status find the folder at args[0].
        args.erase(args.begin());
        if (command == "create")
            return Create(args);
        if (command == "status")
            return Status(args);
        throw UsageError{"unknown command " + command};
    } catch (const UsageError& error) {
        std::cerr << "tellmark-prizes: " << error.message << "\n\n" << kUsage;
        return 2;
    } catch (const tellmark::EngineError& error) {
        // A missing table gets its own wording. Any other engine error shows its code.
        if (error.Code() == tellmark::EngineCode::TableNotFound)
            std::cerr << "tellmark-prizes: no prize table: " << error.what() << "\n";
        else
            std::cerr << "tellmark-prizes: database error " << error.Code() << ": " << error.what()
                      << "\n";
        return 1;
    } catch (const std::exception& error) {
        std::cerr << "tellmark-prizes: " << error.what() << "\n";
        return 1;
    }
}
