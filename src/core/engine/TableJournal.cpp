#include "engine/TableJournal.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "engine/EngineError.h"
#include "engine/EnginePool.h"
#include "engine/FileSystemProbe.h"
#include "engine/SqliteConnection.h"

namespace tellmark {

namespace {

using Clock = std::chrono::steady_clock;

// How long a switch waits for the file to itself, and how long a busy table is left before the
// next try: a write meanwhile goes ahead in the journal that the table has.
constexpr auto kSwitchWait = std::chrono::milliseconds(50);
constexpr auto kRetryAfter = std::chrono::seconds(1);
constexpr std::size_t kNoticeLimit = 64;

struct Journals {
    struct Table {
        FileId file;
        bool settled = false;
        Clock::time_point retryAt{};
        bool told = false;  // the network file system has been said
    };
    std::mutex mutex;
    std::unordered_map<std::string, Table> tables;  // by TableLocation::key
    std::deque<std::string> notices;
    std::atomic<bool> anyNotice{false};  // notices is not empty: read without the mutex

    static Journals& Instance() {
        static Journals& instance = *new Journals;  // used until the last thread ends
        return instance;
    }
    void Notice(std::string text) {
        if (notices.size() >= kNoticeLimit)
            notices.pop_front();
        notices.push_back(std::move(text));
        anyNotice = true;
    }
};

std::string NetworkNotice(const std::filesystem::path& file, const FileSystemKind& kind) {
    return "The table " + file.string() + " is on a network file system (" + kind.name +
           "): it keeps a rollback journal there, since a write-ahead log (WAL) is not safe on a "
           "network file system. Readers and writers of the table wait for each other.";
}

// Runs a journal_mode pragma; returns the mode it leaves.
std::string JournalPragma(SqliteConnection& conn, const char* sql) {
    Statement stmt = conn.Prepare(sql);
    std::string mode;
    if (stmt.Step("Journal mode"))
        mode = stmt.Text(0);
    stmt.Reset();
    return mode;
}

// Tries to put the table in the mode; true when it is in it now. A table that is busy is left as
// it is (false).
bool Switch(SqliteConnection& conn, const char* sql, const char* wanted) {
    try {
        return JournalPragma(conn, sql) == wanted;
    } catch (const EngineError& e) {
        if (e.Code() == EngineCode::RecordLocked)
            return false;  // busy: the next try comes later
        throw;
    }
}

}  // namespace

void TableJournal::PrepareForWriting(SqliteConnection& conn, const TableLocation& table) {
    if (conn.JournalSettled())
        return;
    if (table.memory) {
        conn.SetJournalSettled();
        return;
    }
    auto& journals = Journals::Instance();
    const auto now = Clock::now();
    {
        std::lock_guard lock(journals.mutex);
        auto& t = journals.tables[table.key];
        if (!(t.file == conn.File())) {
            // Another file in the table's place: its journal is looked at afresh.
            t.file = conn.File();
            t.settled = false;
            t.retryAt = {};
        }
        if (t.settled) {
            conn.SetJournalSettled();
            return;
        }
        if (now < t.retryAt)
            return;
        t.retryAt = now + kRetryAfter;  // one thread tries at a time
    }

    const FileSystemKind kind = FileSystemProbe::Of(table.file);
    bool settled = true;
    // Looking and switching wait for the file no longer than kSwitchWait: the write that follows
    // waits for its locks as usual.
    conn.SetLockDeadline(now + kSwitchWait);
    try {
        const std::string mode = ModeOf(conn);
        if (conn.ReadOnly()) {
            // Nothing can be written here; what the table has stays.
        } else if (!kind.network) {
            settled = mode == "wal" || Switch(conn, "PRAGMA journal_mode=WAL", "wal");
        } else if (mode == "wal") {
            settled = Switch(conn, "PRAGMA journal_mode=DELETE", "delete");
        }
    } catch (const EngineError&) {
        // The write that follows meets the same trouble and reports it; try again later.
        settled = false;
    }
    conn.SetLockDeadline(std::nullopt);

    std::lock_guard lock(journals.mutex);
    auto& t = journals.tables[table.key];
    if (kind.network && !t.told) {
        t.told = true;
        journals.Notice(NetworkNotice(table.file, kind));
    }
    if (settled && t.file == conn.File()) {
        t.settled = true;
        conn.SetJournalSettled();
    }
}

bool TableJournal::WalForNewFile(const std::filesystem::path& file) {
    const FileSystemKind kind = FileSystemProbe::Of(file);
    if (!kind.network)
        return true;
    auto& journals = Journals::Instance();
    std::lock_guard lock(journals.mutex);
    auto& t = journals.tables[file.string()];
    if (!t.told) {
        t.told = true;
        journals.Notice(NetworkNotice(file, kind));
    }
    return false;
}

std::string TableJournal::ModeOf(SqliteConnection& conn) {
    return JournalPragma(conn, "PRAGMA main.journal_mode");
}

std::vector<std::string> TableJournal::TakeNotices() {
    auto& journals = Journals::Instance();
    if (!journals.anyNotice)
        return {};  // the usual case, on every look-up: no lock taken
    std::lock_guard lock(journals.mutex);
    std::vector<std::string> out(std::make_move_iterator(journals.notices.begin()),
                                 std::make_move_iterator(journals.notices.end()));
    journals.notices.clear();
    journals.anyNotice = false;
    return out;
}

void TableJournal::Notice(std::string text) {
    auto& journals = Journals::Instance();
    std::lock_guard lock(journals.mutex);
    journals.Notice(std::move(text));
}

}  // namespace tellmark
