#pragma once
// The structure of one table as the engine creates, checks and restructures it: fields in order
// and indexes in order.
//
// How a definition is stored in the table's SQLite file (plain SQLite, readable by any program):
//   String(n) -> VARCHAR(n)      SmallInt -> SMALLINT     Integer -> INTEGER
//   LargeInt  -> BIGINT          Float    -> FLOAT        Currency -> REAL (in its own units)
//   Boolean   -> BOOLEAN (0/1)   Date     -> DATE         Time     -> TIME
//   DateTime  -> TIMESTAMP       Memo     -> TEXT         Blob     -> BLOB
//   Required -> NOT NULL.
// The primary index is the table's PRIMARY KEY (a rowid table all the same); a unique index is
// CREATE UNIQUE INDEX; a case-insensitive index orders its text fields COLLATE NOCASE; a
// descending index orders its descending fields DESC. Because SQLite uses a NOCASE index only for
// NOCASE comparisons, every case-insensitive index over a text field gets a companion plain
// (BINARY) index on the same fields, named IndexName + "_Exact", so that a plain
// "WHERE Field = 'text'" is still served by an index.
#include <string>
#include <vector>

namespace tellmark {

enum class FieldType {
    String,
    SmallInt,
    Integer,
    LargeInt,
    Float,
    Currency,
    Boolean,
    Date,
    Time,
    DateTime,
    Memo,
    Blob,
};

struct FieldDefinition {
    std::string name;
    FieldType type = FieldType::String;
    int size = 0;  // characters of a String field; 0 for the other types
    bool required = false;

    bool operator==(const FieldDefinition&) const = default;
};

struct IndexDefinition {
    std::string name;                 // empty for the primary index
    std::vector<std::string> fields;  // in order; names match the fields without regard to case
    bool primary = false;
    bool unique = false;
    bool descending = false;
    bool caseInsensitive = false;
    // With descending: the fields that sort descending; empty means every field of the index.
    std::vector<std::string> descFields;

    bool operator==(const IndexDefinition&) const = default;
};

struct TableDefinition {
    std::vector<FieldDefinition> fields;
    std::vector<IndexDefinition> indexes;

    bool operator==(const TableDefinition&) const = default;
};

}  // namespace tellmark
