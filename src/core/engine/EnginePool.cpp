#include "engine/EnginePool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>

#include "engine/EngineError.h"
#include "engine/GroupCommit.h"
#include "engine/SqliteConnection.h"
#include "platform/AsciiCase.h"

namespace tellmark {

namespace fs = std::filesystem;

namespace {

std::string PercentEncoded(std::string_view s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '_' || c == '-' || c == '.') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::optional<FileId> IdentityOf(const TableLocation& t);

// In-memory tables of the process.
struct MemoryTables {
    std::mutex mutex;
    struct Entry {
        std::unique_ptr<SqliteConnection> keeper;
        std::uint64_t generation = 0;
    };
    std::unordered_map<std::string, Entry> tables;  // by upper-case name
    std::uint64_t nextGeneration = 1;

    static MemoryTables& Instance() {
        static MemoryTables instance;
        return instance;
    }
    std::optional<std::uint64_t> Generation(const std::string& upper) {
        std::lock_guard lock(mutex);
        auto it = tables.find(upper);
        if (it == tables.end())
            return std::nullopt;
        return it->second.generation;
    }
};

// Bumped whenever this process replaces or removes a table file.
std::atomic<std::uint64_t> replacements{0};

// How often this process has replaced or removed each table (by key), once it has.
struct Replaced {
    std::mutex mutex;
    std::unordered_map<std::string, std::uint64_t> times;
    std::atomic<bool> any{false};

    static Replaced& Instance() {
        static Replaced& instance = *new Replaced;
        return instance;
    }
    std::uint64_t Of(const std::string& key) {
        if (!any)
            return 0;
        std::lock_guard lock(mutex);
        auto it = times.find(key);
        return it == times.end() ? 0 : it->second;
    }
    void Bump(const std::string& key) {
        std::lock_guard lock(mutex);
        ++times[key];
        any = true;
    }
};

std::optional<FileId> IdentityOf(const TableLocation& t) {
    const std::uint64_t replaced = Replaced::Instance().Of(t.key);
    if (t.memory) {
        auto gen = MemoryTables::Instance().Generation(UpperAscii(t.name));
        if (!gen)
            return std::nullopt;
        return FileId{0, static_cast<ino_t>(*gen), replaced};
    }
    struct stat st {};
    if (::stat(t.file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return FileId{st.st_dev, st.st_ino, replaced};
}

// A table in WAL mode in a folder where this process can make no file, without the -wal and
// -shm files beside it: SQLite cannot read it as usual (its shared memory is the -shm file), so
// it is read as an immutable file. Nothing writes to it meanwhile: no writer can make the log
// either. Once the folder can be written or the files are there, the table is read as usual.
bool UnreadableWal(const TableLocation& t) {
    if (t.memory || ::access(t.file.parent_path().c_str(), W_OK) == 0)
        return false;
    std::error_code ec;
    if (fs::exists(t.file.string() + "-shm", ec) || fs::exists(t.file.string() + "-wal", ec))
        return false;
    const int fd = ::open(t.file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    unsigned char header[20] = {};
    const bool read = ::pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
    ::close(fd);
    return read && header[18] == 2 && header[19] == 2;  // the file format versions of WAL
}

struct KeptTable {
    std::unique_ptr<SqliteConnection> connection;
    bool immutable = false;  // opened as an immutable file (UnreadableWal)
    FileId identity;
    std::chrono::steady_clock::time_point checkedAt;
    std::uint64_t replacementsSeen = 0;
};

struct KeptFolder {
    std::unique_ptr<SqliteConnection> connection;
    struct Attached {
        std::string schema;
        FileId identity;
    };
    std::unordered_map<std::string, Attached> attached;  // by table key
    int nextSchema = 1;
};

struct ThreadConnections {
    std::unordered_map<std::string, TableLocation> found;  // by folder, NUL, upper-case name
    std::unordered_map<std::string, KeptTable> tables;     // by table key
    std::unordered_map<std::string, KeptFolder> folders;   // by folder path
};

thread_local ThreadConnections tls;

[[noreturn]] void Missing(const TableLocation& t) {
    throw EngineError(EngineCode::TableNotFound, "Table " + t.name + " does not exist");
}

}  // namespace

std::string EnginePool::FileUri(const fs::path& file) {
    std::string uri = "file:";
    for (char c : file.string()) {
        if (c == '/')
            uri += '/';
        else
            uri += PercentEncoded(std::string_view(&c, 1));
    }
    return uri;
}

TableLocation EnginePool::Place(const std::string& folder, bool memory, std::string_view table) {
    TableLocation t;
    t.name = std::string(table);
    t.memory = memory;
    if (memory) {
        t.key = "memory:" + UpperAscii(table);
        t.uri = "file:/memdb_" + PercentEncoded(UpperAscii(table)) + "?vfs=memdb";
        return t;
    }
    std::error_code ec;
    fs::path dir(folder);
    if (!dir.is_absolute())
        dir = fs::absolute(dir, ec);
    dir = dir.lexically_normal();
    t.file = dir / (std::string(table) + ".dat");
    t.key = t.file.string();
    t.uri = FileUri(t.file);
    return t;
}

std::optional<TableLocation> EnginePool::Find(const std::string& folder, bool memory,
                                              std::string_view table) {
    if (table.empty())
        return std::nullopt;
    TableLocation t = Place(folder, memory, table);
    if (memory) {
        if (!MemoryExists(table))
            return std::nullopt;
        return t;
    }
    std::error_code ec;
    if (fs::is_regular_file(t.file, ec))
        return t;
    // A name that differs only in letter case finds the file.
    const std::string wanted = UpperAscii(std::string(table) + ".dat");
    for (fs::directory_iterator it(t.file.parent_path(), ec), end; !ec && it != end;
         it.increment(ec)) {
        if (UpperAscii(it->path().filename().string()) == wanted && it->is_regular_file(ec)) {
            t.file = it->path();
            t.key = t.file.string();
            t.uri = FileUri(t.file);
            return t;
        }
    }
    return std::nullopt;
}

std::optional<TableLocation> EnginePool::FindRemembered(const std::string& folder, bool memory,
                                                        std::string_view table) {
    // One key buffer per thread: a look-up that finds the table allocates nothing.
    thread_local std::string key;
    key.assign(memory ? "M" : "D");
    key += folder;
    key += '\0';
    for (char c : table)
        key += UpperAscii(c);
    if (auto it = tls.found.find(key); it != tls.found.end())
        return it->second;
    auto found = Find(folder, memory, table);
    if (found) {
        if (tls.found.size() > 256)
            tls.found.clear();
        tls.found.emplace(key, *found);
    }
    return found;
}

void EnginePool::DropRemembered() {
    tls.found.clear();
}

void EnginePool::TablesReplaced() {
    replacements.fetch_add(1, std::memory_order_release);
}

namespace {

// Whether a kept connection serves the table as it is now: taken as it is when it was checked
// less than kRecheck ago (and no table was replaced since), else checked against the file now at
// the table's path. Throws TableNotFound when there is none.
bool StillServes(KeptTable& kept, const TableLocation& table, bool check) {
    const auto now = std::chrono::steady_clock::now();
    const std::uint64_t seen = replacements.load(std::memory_order_acquire);
    if (!check && kept.replacementsSeen == seen && now - kept.checkedAt < EnginePool::kRecheck)
        return true;
    const auto identity = IdentityOf(table);
    if (!identity)
        Missing(table);
    if (!(kept.identity == *identity) || (kept.immutable && !UnreadableWal(table)))
        return false;
    kept.checkedAt = now;
    kept.replacementsSeen = seen;
    return true;
}

KeptTable OpenKept(const TableLocation& table) {
    const std::uint64_t seen = replacements.load(std::memory_order_acquire);
    const auto identity = IdentityOf(table);
    if (!identity)
        Missing(table);
    KeptTable kept;
    kept.immutable = UnreadableWal(table);
    kept.connection =
        kept.immutable
            ? std::make_unique<SqliteConnection>(table.uri + "?immutable=1",
                                                 SqliteConnection::Mode::ReadOnly)
            : std::make_unique<SqliteConnection>(table.uri, SqliteConnection::Mode::OpenExisting);
    kept.connection->SetWriteGateKey(table.key);
    kept.connection->SetFile(*identity);
    kept.identity = *identity;
    kept.checkedAt = std::chrono::steady_clock::now();
    kept.replacementsSeen = seen;
    return kept;
}

// The idle connections that reads borrow, by table key: a thread that reads takes one for the
// read only, so that the process opens as many connections to a table as it has reads at the same
// moment, not as many as it has threads (a store has hundreds of units, each with a thread).
struct ReadPool {
    static constexpr std::size_t kIdleLimit = 64;  // per table; more are closed
    std::mutex mutex;
    std::unordered_map<std::string, std::vector<KeptTable>> idle;

    static ReadPool& Instance() {
        static ReadPool& instance = *new ReadPool;  // used until the last thread ends
        return instance;
    }
};

}  // namespace

EnginePool::ReadLease::~ReadLease() {
    if (!kept_)
        return;
    KeptTable* kept = static_cast<KeptTable*>(kept_);
    std::unique_ptr<KeptTable> owned(kept);
    // A connection left in a transaction (a failure half-way) is not lent again.
    if (!sqlite3_get_autocommit(kept->connection->Handle()))
        return;
    auto& pool = ReadPool::Instance();
    std::lock_guard lock(pool.mutex);
    auto& idle = pool.idle[key_];
    if (idle.size() < ReadPool::kIdleLimit)
        idle.push_back(std::move(*kept));
}

EnginePool::ReadLease::ReadLease(ReadLease&& other) noexcept
    : key_(std::move(other.key_)), kept_(other.kept_) {
    other.kept_ = nullptr;
}

SqliteConnection& EnginePool::ReadLease::operator*() const {
    return *static_cast<KeptTable*>(kept_)->connection;
}

EnginePool::ReadLease EnginePool::LendForRead(const TableLocation& table) {
    auto& pool = ReadPool::Instance();
    auto kept = std::make_unique<KeptTable>();
    {
        std::lock_guard lock(pool.mutex);
        auto it = pool.idle.find(table.key);
        if (it != pool.idle.end() && !it->second.empty()) {
            *kept = std::move(it->second.back());
            it->second.pop_back();
        }
    }
    if (!kept->connection || !StillServes(*kept, table, false))
        *kept = OpenKept(table);
    ReadLease lease;
    lease.key_ = table.key;
    lease.kept_ = kept.release();
    return lease;
}

SqliteConnection& EnginePool::ForTable(const TableLocation& table, bool check) {
    auto it = tls.tables.find(table.key);
    if (it != tls.tables.end()) {
        bool serves = false;
        try {
            serves = StillServes(it->second, table, check);
        } catch (...) {
            tls.tables.erase(it);
            throw;
        }
        if (serves)
            return *it->second.connection;
        tls.tables.erase(it);
    }
    auto& kept = tls.tables[table.key];
    kept = OpenKept(table);
    return *kept.connection;
}

SqliteConnection& EnginePool::ForFolder(const std::string& folder,
                                        const std::vector<TableLocation>& tables) {
    std::error_code ec;
    const std::string key = fs::absolute(fs::path(folder), ec).lexically_normal().string();
    auto& kept = tls.folders[key];
    if (!kept.connection) {
        kept.connection =
            std::make_unique<SqliteConnection>(":memory:", SqliteConnection::Mode::Create);
    }
    for (const auto& t : tables) {
        const auto identity = IdentityOf(t);
        auto it = kept.attached.find(t.key);
        if (it != kept.attached.end() && (!identity || it->second.identity != *identity)) {
            kept.connection->Exec("DETACH DATABASE " + QuoteIdentifier(it->second.schema));
            kept.attached.erase(it);
            it = kept.attached.end();
        }
        if (!identity)
            Missing(t);
        if (it == kept.attached.end()) {
            const std::string schema = "t" + std::to_string(kept.nextSchema++);
            Statement attach = kept.connection->Prepare("ATTACH DATABASE ? AS " + schema);
            attach.Bind(1, FieldValue(t.uri));
            attach.Run("Cannot open table " + t.name);
            kept.attached[t.key] = {schema, *identity};
        }
    }
    return *kept.connection;
}

std::optional<FileId> EnginePool::Identify(const TableLocation& table) {
    return IdentityOf(table);
}

std::unique_ptr<SqliteConnection> EnginePool::Open(const TableLocation& table, const FileId& file) {
    auto connection =
        std::make_unique<SqliteConnection>(table.uri, SqliteConnection::Mode::OpenExisting);
    connection->SetWriteGateKey(table.key);
    connection->SetFile(file);
    return connection;
}

void EnginePool::Forget(const TableLocation& table) {
    Replaced::Instance().Bump(table.key);
    TablesReplaced();
    GroupCommit::Forget(table);
    std::vector<KeptTable> idle;
    {
        auto& pool = ReadPool::Instance();
        std::lock_guard lock(pool.mutex);
        if (auto it = pool.idle.find(table.key); it != pool.idle.end())
            idle.swap(it->second);
    }
    tls.tables.erase(table.key);
    for (auto& [path, kept] : tls.folders) {
        auto it = kept.attached.find(table.key);
        if (it == kept.attached.end())
            continue;
        try {
            kept.connection->Exec("DETACH DATABASE " + QuoteIdentifier(it->second.schema));
        } catch (const EngineError&) {
            kept.connection.reset();
            kept.attached.clear();
            continue;
        }
        kept.attached.erase(it);
    }
}

void EnginePool::CloseThread() {
    tls.found.clear();
    tls.tables.clear();
    tls.folders.clear();
    decltype(ReadPool::idle) idle;
    {
        auto& pool = ReadPool::Instance();
        std::lock_guard lock(pool.mutex);
        idle.swap(pool.idle);
    }
}

bool EnginePool::MemoryExists(std::string_view table) {
    return MemoryTables::Instance().Generation(UpperAscii(table)).has_value();
}

bool EnginePool::MemoryCreate(const TableLocation& table,
                              const std::function<void(SqliteConnection&)>& build) {
    auto& mt = MemoryTables::Instance();
    std::lock_guard lock(mt.mutex);
    const std::string upper = UpperAscii(table.name);
    if (mt.tables.count(upper))
        return false;
    auto keeper = std::make_unique<SqliteConnection>(table.uri, SqliteConnection::Mode::Create);
    build(*keeper);
    auto& entry = mt.tables[upper];
    entry.keeper = std::move(keeper);
    entry.generation = mt.nextGeneration++;
    return true;
}

void EnginePool::MemoryDelete(const TableLocation& table) {
    auto& mt = MemoryTables::Instance();
    Forget(table);
    std::lock_guard lock(mt.mutex);
    auto it = mt.tables.find(UpperAscii(table.name));
    if (it == mt.tables.end())
        return;
    // Other threads may still hold the shared database open: empty it so that a table made
    // later under the same name starts clean.
    try {
        it->second.keeper->Exec("DROP TABLE IF EXISTS " + QuoteIdentifier(table.name));
    } catch (const EngineError&) {
    }
    mt.tables.erase(it);
}

}  // namespace tellmark
