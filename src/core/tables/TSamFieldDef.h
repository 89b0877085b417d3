#pragma once
// One field of a table definition, and the ordered list of them that the table check consumes.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/TableDefinition.h"

namespace tellmark {

class TSamFieldDef {
  public:
    std::string FieldName;
    tellmark::FieldType FieldType = tellmark::FieldType::String;
    std::int32_t FieldLength = 0;  // characters of a string field; 0 for the other types
    bool Required = false;
};

// Entries keyed by their position in decimal ("1", "2", ...); the key only labels the entry, the
// list order is what counts. The list owns its definitions.
using TSamFieldDefList = std::vector<std::pair<std::string, std::unique_ptr<TSamFieldDef>>>;

}  // namespace tellmark
