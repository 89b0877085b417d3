#include "engine/WalCheckpointer.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/WriteGate.h"

namespace tellmark {

namespace {

class Worker {
  public:
    static Worker& Instance() {
        static Worker worker;
        return worker;
    }

    void Request(const char* file, const std::string& gateKey) {
        if (!file || !*file)
            return;
        {
            std::lock_guard lock(mutex_);
            if (!thread_.joinable())
                thread_ = std::thread([this] { Run(); });
            pending_[file] = gateKey;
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
            const auto [file, gateKey] = *pending_.begin();
            pending_.erase(pending_.begin());
            lock.unlock();
            try {
                Checkpoint(file, gateKey);
            } catch (...) {
                // A checkpoint that could not run is asked for again by a later commit.
            }
            lock.lock();
        }
    }

    // Copies the file's log into the table file. The first pass leaves the writers alone; the
    // second holds them off for the few pages that they added meanwhile and the sync, so that the
    // next writer starts the log over: under a steady stream of scans a log that is only ever
    // copied in passing would grow without end.
    static void Checkpoint(const std::string& file, const std::string& gateKey) {
        struct Close {
            void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
        };
        sqlite3* opened = nullptr;
        const int rc = sqlite3_open_v2(file.c_str(), &opened,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        const std::unique_ptr<sqlite3, Close> db(opened);
        if (rc != SQLITE_OK)
            return;
        sqlite3_busy_timeout(db.get(), 100);
        sqlite3_exec(db.get(), "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
        if (sqlite3_wal_checkpoint_v2(db.get(), "main", SQLITE_CHECKPOINT_PASSIVE, nullptr,
                                      nullptr) != SQLITE_OK)
            return;
        const bool gated =
            !gateKey.empty() &&
            WriteGate::Enter(gateKey, std::chrono::steady_clock::now() + kEngineLockWait);
        if (gated || gateKey.empty())
            sqlite3_wal_checkpoint_v2(db.get(), "main", SQLITE_CHECKPOINT_RESTART, nullptr,
                                      nullptr);
        if (gated)
            WriteGate::Leave(gateKey);
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<std::string, std::string> pending_;  // file, its write gate
    bool stop_ = false;
    std::thread thread_;
};

// SQLite's commit hook: C code calls it, so it lets no exception out. A request that fails (no
// memory, no thread) is made again by the next commit.
int OnCommit(void* context, sqlite3* db, const char* schema, int pages) noexcept {
    auto& state = *static_cast<WalCheckpointer::State*>(context);
    if (pages < state.lastAsked)
        state.lastAsked = 0;  // the log has started over
    if (pages >= WalCheckpointer::kPages && pages >= state.lastAsked + WalCheckpointer::kPages) {
        try {
            Worker::Instance().Request(sqlite3_db_filename(db, schema), state.gateKey);
            state.lastAsked = pages;
        } catch (...) {
        }
    }
    return SQLITE_OK;
}

}  // namespace

void WalCheckpointer::Attach(sqlite3* db, State* state) {
    state->lastAsked = 0;
    sqlite3_wal_hook(db, &OnCommit, state);
}

}  // namespace tellmark
