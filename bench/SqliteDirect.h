#pragma once
// The plain programs of the benchmarks on SQLite's C interface: their statements prepared once
// and stepped once each.
#include <sqlite3.h>

namespace tellmark::bench {

inline sqlite3_stmt* Prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    return stmt;
}

// Steps the statement once and resets it; returns the step's result.
inline int StepOnce(sqlite3_stmt* stmt) {
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    return rc;
}

}  // namespace tellmark::bench
