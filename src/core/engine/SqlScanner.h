#pragma once
// Reads what the engine needs to know from an SQL text before SQLite runs it: the tables that it
// names (so that their files can be opened) and whether it is a plain SELECT over one table (so
// that its result can be live).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/FieldValue.h"

namespace tellmark {

struct SqlScan {
    // Names after FROM, JOIN, INTO and UPDATE and in FROM lists, each once, in order of first
    // appearance (compared without regard to case); brackets and quotes removed.
    std::vector<std::string> tables;
    // A SELECT over one table with no join, grouping, DISTINCT, set operation, aggregate or
    // subquery.
    bool singleTableSelect = false;
    // Offset just past the leading SELECT keyword (when singleTableSelect).
    std::size_t selectEnd = 0;
};

// A SELECT text with the constant operands of its comparisons taken out as parameters, so that
// every code looked up with the same statement shares one prepared statement. Only literals that
// stand right after a comparison operator ("=", "<>", "<", ...) in the WHERE part of the
// statement are taken: there a bound value compares exactly as the literal does, and neither the
// result's column names nor an ORDER BY column number can depend on it. A string literal becomes
// its text; a number becomes an integer or, written with a zero fraction ("4011.0"), the exact
// floating-point number, as SQLite reads it. Any other number, a text that already holds
// parameters, and every statement that is no SELECT stay as they are (no parameters).
struct SqlShape {
    std::string text;
    std::vector<FieldValue> parameters;
};

class SqlScanner {
  public:
    static SqlScan Scan(std::string_view sql);
    static SqlShape Parameterize(std::string_view sql);
    // The same for the text of these lines joined by line breaks. The lines before the last are
    // read once per thread and kept: a look-up's statement differs from the last one in its last
    // line only.
    static SqlShape Parameterize(const std::vector<std::string>& lines);
    // The text of a statement's lines: the lines joined by line breaks.
    static std::string Join(const std::vector<std::string>& lines);
};

}  // namespace tellmark
