#pragma once
// Reads what the engine needs to know from an SQL text before SQLite runs it: the tables that it
// names (so that their files can be opened) and whether it is a plain SELECT over one table (so
// that its result can be live).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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

class SqlScanner {
  public:
    static SqlScan Scan(std::string_view sql);
    // The text of a statement's lines: the lines joined by line breaks.
    static std::string Join(const std::vector<std::string>& lines);
};

}  // namespace tellmark
