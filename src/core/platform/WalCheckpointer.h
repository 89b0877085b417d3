#pragma once
// Moves the checkpoints of the write-ahead logs off the threads that commit: a connection
// attached here no longer copies its log back into the table file inside a commit (with the file
// syncs that this takes); once a log holds enough pages, one background thread of the process
// checkpoints it instead.
#include <sqlite3.h>

namespace tellmark {

class WalCheckpointer {
  public:
    // Pages in a log that ask for a checkpoint.
    static constexpr int kPages = 1000;

    static void Attach(sqlite3* db);
};

}  // namespace tellmark
