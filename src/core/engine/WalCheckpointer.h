#pragma once
// Moves the checkpoints of the write-ahead logs off the threads that commit: a connection
// attached here no longer copies its log back into the table file inside a commit (with the file
// syncs that this takes); once a log holds enough pages, one background thread of the process
// checkpoints it instead, so that the next writer starts the log over.
#include <sqlite3.h>

#include <string>

namespace tellmark {

class WalCheckpointer {
  public:
    // Pages in a log that ask for a checkpoint.
    static constexpr int kPages = 1000;

    // What a connection keeps for its checkpoints; it must outlive the connection's hook.
    struct State {
        int lastAsked = 0;  // log pages when the connection last asked for a checkpoint
        // The table's write gate (WriteGate): the checkpoint's last pass holds it, so that the
        // writers of the process wait for that pass instead of starving it. Empty: none.
        std::string gateKey;
    };

    // The connection asks for a checkpoint once its log has grown by kPages since it last asked
    // (or has started over since): a commit asks nothing of the background thread in between.
    static void Attach(sqlite3* db, State* state);
};

}  // namespace tellmark
