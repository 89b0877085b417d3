#pragma once
// Building table definitions and bringing a table on disk into line with one.
#include <memory>
#include <string>

#include "tables/TSamFieldDef.h"
#include "tables/TSamIndexDef.h"

namespace tellmark {

// Appends a field definition under the key of the position in decimal.
void AddFieldDef(int position, const std::string& name, FieldType type, int length, bool required,
                 TSamFieldDefList& list);

// Appends an index definition under the key of the position in decimal. In the fields text a
// field name directly followed by "*" sorts descending: FieldName is the text without the "*"
// marks, and with the descending option DescFields lists the marked fields, separated by ";"
// ("A*;B;C*" gives the fields A;B;C and the descending fields A;C). Without the descending
// option DescFields is empty.
void AddIndexDef(int position, const std::string& name, const std::string& fields,
                 IndexOptions options, TSamIndexDefList& list);

// Creates the table in the folder when it is missing; otherwise verifies it and restructures it
// to the definitions, or repairs it when it is damaged. The folder (with its parents) is created
// unless it is the in-memory database "MEMORY" (any letter case). The data file keeps its
// modification time. True when the table now has the described form, and also when it could not
// be touched for lack of access (read-only, or held exclusively elsewhere); false when a list is
// absent, the table could not be created, restructured or repaired, or the check failed in any
// other way (out of memory, ...). Takes and frees both lists.
// An empty folder name throws std::runtime_error("Unable to create directory").
bool CheckTable(const std::string& folder, std::unique_ptr<TSamFieldDefList> fields,
                std::unique_ptr<TSamIndexDefList> indexes, const std::string& tableName);

}  // namespace tellmark
