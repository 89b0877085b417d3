#include "engine/GroupCommit.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "engine/EngineError.h"
#include "engine/EnginePool.h"
#include "engine/TableJournal.h"
#include "engine/WriteGate.h"

namespace tellmark {

namespace {

using Clock = std::chrono::steady_clock;
using Stored = StoreOutcome::Stored;

// What an addition changes: the statement, the file and the row.
struct Key {
    std::string sql;
    FileId file;
    std::int64_t rowid = 0;
    bool operator<(const Key& o) const {
        return std::tie(rowid, file.ino, file.dev, file.replaced, sql) <
               std::tie(o.rowid, o.file.ino, o.file.dev, o.file.replaced, o.sql);
    }
};

// A caller waiting for its change.
struct Waiting {
    const GroupCommit::Change* change = nullptr;
    StoreOutcome* outcome = nullptr;
    bool done = false;
};

// The changes of one table file.
struct Group {
    explicit Group(TableLocation t) : table(std::move(t)) {}
    const TableLocation table;
    std::mutex mutex;
    std::condition_variable done;
    std::vector<Waiting*> waiting;     // not yet taken by a commit
    bool committing = false;           // a thread is committing for the group
    std::map<Key, std::int64_t> kept;  // kept for later, added up per row
    Clock::time_point holdOffUntil{};  // keep changes at once until then
    // The connection that the commits use, touched only by the committing thread (or under the
    // mutex while none commits).
    std::unique_ptr<SqliteConnection> connection;
    bool forget = false;  // close the connection after the commit under way
};

// Every group of the process, never destroyed: the engine's thread may use one while the process
// exits.
struct Groups {
    std::mutex mutex;
    std::unordered_map<std::string, std::unique_ptr<Group>> byKey;

    static Groups& Instance() {
        static Groups& instance = *new Groups;
        return instance;
    }
    Group& For(const TableLocation& table) {
        std::lock_guard lock(mutex);
        auto& group = byKey[table.key];
        if (!group)
            group = std::make_unique<Group>(table);
        return *group;
    }
    std::vector<Group*> All() {
        std::lock_guard lock(mutex);
        std::vector<Group*> all;
        for (auto& [key, group] : byKey)
            all.push_back(group.get());
        return all;
    }
};

// One row's additions in a commit, added up.
struct Addition {
    Key key;
    std::int64_t amount = 0;
    Stored stored = Stored::Now;  // Never when its row or its file has gone
    std::string reason;
};

struct CommitResult {
    Stored stored = Stored::Now;
    std::string reason;
    bool busy = false;  // the write lock could not be had
};

// Commits the additions in one transaction, waiting up to wait for the file's write lock.
CommitResult Commit(Group& g, std::vector<Addition>& additions, Clock::duration wait,
                    SqliteConnection* own) {
    try {
        // The committing thread's own connection, or the group's, opened again when another file
        // has taken the table's place.
        const std::optional<FileId> file = EnginePool::Identify(g.table);
        if (!file) {
            g.connection.reset();
            throw EngineError(EngineCode::TableNotFound,
                              "Table " + g.table.name + " does not exist");
        }
        if (own && !(own->File() == *file))
            own = nullptr;
        if (!own && (!g.connection || !(g.connection->File() == *file))) {
            g.connection.reset();
            g.connection = EnginePool::Open(g.table, *file);
        }
        SqliteConnection& conn = own ? *own : *g.connection;
        TableJournal::PrepareForWriting(conn, g.table);
        // The gate and the file's lock beyond it are waited for together up to wait: the gate's
        // holders are this process's own writers, each transaction short, but a long run of them
        // (a renumber of a million items, the checkpoint's last pass after it) keeps the gate for
        // seconds in all, and a unit's answer waits for nobody's run.
        const auto deadline = Clock::now() + wait;
        if (!WriteGate::Enter(g.table.key, deadline)) {
            return {Stored::Later, "Table " + g.table.name + " is locked by another user", true};
        }
        struct Held {
            SqliteConnection& conn;
            const std::string& key;
            ~Held() {
                if (!sqlite3_get_autocommit(conn.Handle()))
                    sqlite3_exec(conn.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
                conn.SetLockDeadline(std::nullopt);
                WriteGate::Leave(key);
            }
        } held{conn, g.table.key};
        conn.SetLockDeadline(deadline);
        conn.Cached("BEGIN IMMEDIATE").Run("Cannot store the changes");
        for (Addition& a : additions) {
            if (!(a.key.file == conn.File())) {
                a.stored = Stored::Never;
                a.reason = "Table " + g.table.name + " has been replaced since the record was read";
                continue;
            }
            Statement& update = conn.Cached(a.key.sql);
            update.Bind(1, FieldValue(a.amount));
            update.Bind(2, FieldValue(a.key.rowid));
            update.Run("Cannot store the changes");
            if (sqlite3_changes(conn.Handle()) == 0) {
                a.stored = Stored::Never;
                a.reason = "Record has been deleted by another user in table " + g.table.name;
            }
        }
        conn.Cached("COMMIT").Run("Cannot store the changes");
        return {};
    } catch (const EngineError& e) {
        switch (e.Code()) {
            case EngineCode::RecordLocked:
                return {Stored::Later, e.what(), true};
            case EngineCode::EngineFailure:  // a full disk, an I/O error: may pass
                return {Stored::Later, e.what(), false};
            default:  // read-only, gone, damaged
                return {Stored::Never, e.what(), false};
        }
    }
}

void WakeRetrier(Group* group);

// Commits what the group has waiting and kept, on the calling thread (on own, when given), with the
// group's lock held on entry and on return (released meanwhile). retrying: the engine's thread,
// which holds off for nothing.
void Lead(Group& g, std::unique_lock<std::mutex>& lock, bool retrying, Clock::duration wait,
          SqliteConnection* own) {
    g.committing = true;
    std::vector<Waiting*> batch;
    batch.swap(g.waiting);
    std::map<Key, std::int64_t> kept;
    kept.swap(g.kept);
    const bool holdOff = !retrying && Clock::now() < g.holdOffUntil;
    lock.unlock();

    std::vector<Addition> additions;
    std::vector<std::size_t> of(batch.size());
    CommitResult result;
    try {
        std::map<Key, std::size_t> index;
        auto add = [&](const Key& key, std::int64_t amount) {
            auto [it, fresh] = index.emplace(key, additions.size());
            if (fresh)
                additions.push_back(Addition{key, 0, Stored::Now, {}});
            additions[it->second].amount += amount;
            return it->second;
        };
        for (const auto& [key, amount] : kept)
            add(key, amount);
        for (std::size_t i = 0; i < batch.size(); ++i) {
            const GroupCommit::Change& c = *batch[i]->change;
            of[i] = add({c.sql, c.file, c.rowid}, c.amount);
        }
        result = holdOff
                     ? CommitResult{Stored::Later,
                                    "Table " + g.table.name + " is locked by another user", true}
                     : Commit(g, additions, wait, own);
    } catch (const std::exception& e) {
        // Out of memory, or a failure that is not the engine's: nothing was committed.
        result = {Stored::Never, e.what(), false};
        additions.assign(1, Addition{});
        of.assign(batch.size(), 0);
    }

    lock.lock();
    if (result.stored == Stored::Later) {
        for (const Addition& a : additions)
            if (a.stored != Stored::Never)
                g.kept[a.key] += a.amount;
        if (result.busy && !holdOff)
            g.holdOffUntil = Clock::now() + GroupCommit::kHoldOff;
        WakeRetrier(&g);
    } else if (result.stored == Stored::Now) {
        g.holdOffUntil = {};
    }
    for (std::size_t i = 0; i < batch.size(); ++i) {
        const Addition& a = additions[of[i]];
        if (result.stored == Stored::Now && a.stored == Stored::Never)
            *batch[i]->outcome = {Stored::Never, a.reason};
        else
            *batch[i]->outcome = {result.stored, result.reason};
        batch[i]->done = true;
    }
    g.committing = false;
    if (g.forget) {
        g.connection.reset();
        g.forget = false;
    }
    g.done.notify_all();
}

// Stores what the group keeps, unless a commit is under way (which takes it along); returns the
// rows still kept.
std::size_t Flush(Group& g, Clock::duration wait) {
    std::unique_lock lock(g.mutex);
    if (!g.committing && !g.kept.empty())
        Lead(g, lock, true, wait, nullptr);
    return g.kept.size();
}

// The engine's thread that stores the changes kept for later, every kRetryEvery while there are
// any.
class Retrier {
  public:
    static Retrier& Instance() {
        static Retrier retrier;
        return retrier;
    }

    void Wake(Group* group) {
        {
            std::lock_guard lock(mutex_);
            pending_.insert(group);
            if (!thread_.joinable()) {
                try {
                    thread_ = std::thread([this] { Run(); });
                } catch (...) {
                    return;  // no thread now: the next change that is kept tries again
                }
            }
        }
        wake_.notify_one();
    }

    ~Retrier() {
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
            if (wake_.wait_for(lock, GroupCommit::kRetryEvery, [&] { return stop_; }))
                return;
            std::set<Group*> groups;
            groups.swap(pending_);
            lock.unlock();
            std::vector<Group*> left;
            for (Group* g : groups) {
                try {
                    if (Flush(*g, GroupCommit::kLockWait) > 0)
                        left.push_back(g);
                } catch (...) {
                    left.push_back(g);
                }
            }
            lock.lock();
            pending_.insert(left.begin(), left.end());
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::set<Group*> pending_;
    bool stop_ = false;
    std::thread thread_;
};

void WakeRetrier(Group* group) {
    Retrier::Instance().Wake(group);
}

}  // namespace

StoreOutcome GroupCommit::Add(const TableLocation& table, Change change, SqliteConnection* own) {
    Group& g = Groups::Instance().For(table);
    StoreOutcome outcome;
    Waiting me{&change, &outcome};
    std::unique_lock lock(g.mutex);
    g.waiting.push_back(&me);
    while (!me.done) {
        if (g.committing)
            g.done.wait(lock);
        else
            Lead(g, lock, false, kLockWait, own);
    }
    return outcome;
}

void GroupCommit::Forget(const TableLocation& table) {
    Group& g = Groups::Instance().For(table);
    std::lock_guard lock(g.mutex);
    if (g.committing)
        g.forget = true;
    else
        g.connection.reset();
}

std::size_t GroupCommit::StorePending(std::chrono::milliseconds wait) {
    std::size_t left = 0;
    for (Group* g : Groups::Instance().All())
        left += Flush(*g, wait);
    return left;
}

}  // namespace tellmark
