#pragma once
// The write gate of a table inside the process, and how long a writer waits for a lock.
//
// An edit holds the gate from Edit to Post or Cancel, together with the table file's write lock
// (SQLite has one writer per file), so that the writers of the process wait for each other
// without polling SQLite's lock, and a writer that has waited long is served before newer ones.
// The checkpoint of a table's write-ahead log holds it for its last pass.
#include <chrono>
#include <string>

namespace tellmark {

// How long an edit or a write waits for a lock that another connection holds before it fails
// with EngineCode::RecordLocked: the gate's wait and SQLite's busy wait alike.
inline constexpr std::chrono::milliseconds kEngineLockWait{2000};

class WriteGate {
  public:
    // Waits for the gate of the table whose key is given (TableLocation::key) until the deadline;
    // returns whether it got the gate.
    static bool Enter(const std::string& key, std::chrono::steady_clock::time_point deadline);
    static void Leave(const std::string& key);
    // For a writer of many transactions in a row, between two of them: waits until no other
    // thread waits for the gate (or until the deadline), so that writers that came meanwhile go
    // first instead of being overtaken by the next transaction.
    static void LetWaitersIn(const std::string& key,
                             std::chrono::steady_clock::time_point deadline);
};

}  // namespace tellmark
