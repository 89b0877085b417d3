#include "engine/SqliteConnection.h"

#include <atomic>
#include <thread>

#include "engine/EngineError.h"
#include "engine/WriteGate.h"

namespace tellmark {

namespace {

constexpr std::size_t kCacheLimit = 48;

}  // namespace

std::string QuoteIdentifier(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

namespace {

// Process-wide SQLite settings, made before the library's first use: no memory statistics, which
// would take a global lock on every allocation of every connection.
void ConfigureOnce() {
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);  // refused once SQLite is in use; harmless
        return true;
    }();
    (void)configured;
}

}  // namespace

SqliteConnection::SqliteConnection(const std::string& path, Mode mode) {
    ConfigureOnce();
    int flags = (mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) |
                SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
    if (mode == Mode::Create)
        flags |= SQLITE_OPEN_CREATE;
    const int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        const int extended = db_ ? sqlite3_extended_errcode(db_) : rc;
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw EngineError(EngineCodeFor(extended, message), "Cannot open " + path + ": " + message,
                          extended);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_handler(db_, &SqliteConnection::Busy, this);
    // Survives a killed process (not a power cut) without a sync per commit.
    sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    WalCheckpointer::Attach(db_, &checkpoints_);
}

SqliteConnection::~SqliteConnection() {
    cache_.clear();
    // Leave no transaction open behind a connection that goes away.
    if (db_ && !sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db_);
}

// Waits for a lock in short steps up to the engine's lock wait, so that a lock released after a
// short transaction is taken up at once instead of after a long sleep.
int SqliteConnection::Busy(void* self, int count) noexcept {
    try {
        auto* conn = static_cast<SqliteConnection*>(self);
        const auto now = std::chrono::steady_clock::now();
        if (count == 0)
            conn->busySince_ = now;
        const auto deadline =
            conn->deadline_ ? *conn->deadline_ : conn->busySince_ + kEngineLockWait;
        if (now >= deadline)
            return 0;
        const auto step = std::chrono::microseconds(count < 10 ? 20 << (count / 2) : 1000);
        std::this_thread::sleep_for(step);
        return 1;
    } catch (...) {
        return 0;  // stop waiting: the statement fails as busy
    }
}

void SqliteConnection::Fail(int rc, std::string_view context) const {
    ThrowSqliteError(db_, rc, context);
}

void SqliteConnection::Exec(std::string_view sql) {
    const std::string text(sql);
    char* error = nullptr;
    const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const std::string message = error ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        const int extended = sqlite3_extended_errcode(db_);
        throw EngineError(EngineCodeFor(extended, message), message, extended);
    }
}

Statement& SqliteConnection::Cached(const std::string& sql) {
    if (auto it = cache_.find(sql); it != cache_.end()) {
        it->second.Reset();
        return it->second;
    }
    return cache_.emplace(sql, Statement(db_, sql, SQLITE_PREPARE_PERSISTENT)).first->second;
}

void SqliteConnection::TrimCache() {
    if (cache_.size() >= kCacheLimit)
        cache_.clear();
}

}  // namespace tellmark
