/*
 * Attach installs OnCommit as a connection's write-ahead-log hook, which takes the place of the
 * automatic checkpoint inside the commit. When a commit leaves a log of kPages pages or more,
 * OnCommit hands the database file's name to the one Worker of the process. The Worker starts its
 * thread on the first request and checkpoints each queued file on a connection of its own.
 */
#include "platform/WalCheckpointer.h"

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace tellmark {

namespace {

class Worker {
  public:
    static Worker& Instance() {
        static Worker worker;
        return worker;
    }

    void Request(const char* file) {
        if (!file || !*file)
            return;
        {
            std::lock_guard lock(mutex_);
            if (!thread_.joinable())
                thread_ = std::thread([this] { Run(); });
            // Because pending_ is a set, several requests for a file that is still waiting become
            // one checkpoint.
            pending_.insert(file);
        }
        wake_.notify_one();
    }

    ~Worker() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable())
            thread_.join();
    }

  private:
    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stop_ || !pending_.empty(); });
            if (stop_)
                return;
            const std::string file = *pending_.begin();
            pending_.erase(pending_.begin());
            // The lock is released during the checkpoint, so commits that request one do not wait
            // on its file work.
            lock.unlock();
            Checkpoint(file);
            lock.lock();
        }
    }

    static void Checkpoint(const std::string& file) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                            nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 100);
            sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
            // A passive checkpoint copies only what it can without blocking readers or writers of
            // the file.
            sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        }
        // This also runs when opening failed, since SQLite may hand back a connection then; a null
        // one is ignored.
        sqlite3_close_v2(db);
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::set<std::string> pending_;
    bool stop_ = false;
    std::thread thread_;
};

int OnCommit(void*, sqlite3* db, const char* schema, int pages) {
    if (pages >= WalCheckpointer::kPages)
        Worker::Instance().Request(sqlite3_db_filename(db, schema));
    return SQLITE_OK;
}

}  // namespace

void WalCheckpointer::Attach(sqlite3* db) {
    sqlite3_wal_hook(db, &OnCommit, nullptr);
}

}  // namespace tellmark
