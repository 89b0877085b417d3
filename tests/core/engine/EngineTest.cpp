// The engine layer on SQLite: folders as databases, queries, live results and their row locks.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "engine/Database.h"
#include "engine/EngineError.h"
#include "engine/Query.h"
#include "engine/SqlScanner.h"
#include "testkit/TempDir.h"

namespace tellmark {
namespace {

using test::TempDir;

// The Items table used throughout: five fields, a primary key on Number and Barcode, and the
// case-insensitive index BCode on Barcode.
TableDefinition ItemsDefinition() {
    TableDefinition def;
    def.fields = {{"Number", FieldType::Integer, 0, false},
                  {"Barcode", FieldType::String, 18, false},
                  {"Price", FieldType::Currency, 0, false},
                  {"OnSale", FieldType::Boolean, 0, false},
                  {"ScanCount", FieldType::Integer, 0, false}};
    IndexDefinition primary;
    primary.primary = true;
    primary.fields = {"Number", "Barcode"};
    IndexDefinition bcode;
    bcode.name = "BCode";
    bcode.fields = {"Barcode"};
    bcode.caseInsensitive = true;
    def.indexes = {primary, bcode};
    return def;
}

// Adds each text as a line of one query and runs it with ExecSQL, so an engine failure throws out
// of the test.
void Exec(Database& db, std::initializer_list<std::string> lines) {
    Query q(db);
    for (const auto& l : lines)
        q.Add(l);
    q.ExecSQL();
}

// Returns 0 when f returns, and the EngineError code when it throws.
int EngineCodeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const EngineError& e) {
        return e.Code();
    }
    return 0;
}

// Runs SQL through the sqlite3 shell, as another program would.
std::string Shell(const std::filesystem::path& file, const std::string& sql) {
    // The path sits in single quotes and the SQL in double quotes, so neither may hold its own
    // quote character. Standard error is merged, so errors show in the returned text.
    const std::string cmd = "sqlite3 '" + file.string() + "' \"" + sql + "\" 2>&1";
    std::string out;
    // If popen fails, the result is empty text.
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p))
            out += buf;
        pclose(p);
    }
    return out;
}

TEST(SqlScanner, FindsTheTablesThatATextNames) {
    struct Case {
        const char* sql;
        std::vector<std::string> tables;
        bool single;
    };
    // The single flag is set only for a plain SELECT on one table; a join, an aggregate, a
    // subquery or a change clears it. Words inside strings, comments or parameter names are not
    // keywords, and a second mention of T in other case is not listed again.
    const Case cases[] = {
        {"SELECT *\nFROM TMItems\nWHERE Barcode = 'FROM X'", {"TMItems"}, true},
        {"SELECT * FROM [TMItems]\nWHERE Barcode = '42'", {"TMItems"}, true},
        {"SELECT PluCode FROM [12.tEcrPrgCasio8500Plu] WHERE PluCode = 4011.0",
         {"12.tEcrPrgCasio8500Plu"},
         true},
        {"SELECT MachineID, MFG, Model, [ROM Version], StoreID\nFROM [Machine]", {"Machine"}, true},
        {"SELECT a.x FROM A a, \"B\" b WHERE a.id = b.id", {"A", "B"}, false},
        {"SELECT * FROM A JOIN b ON A.k = b.k", {"A", "b"}, false},
        {"SELECT COUNT(*) FROM T", {"T"}, false},
        {"SELECT * FROM T WHERE k IN (SELECT k FROM t)", {"T"}, false},
        {"INSERT INTO [RanNumbers] (Number) VALUES (1)", {"RanNumbers"}, false},
        {"UPDATE OR IGNORE Store SET StoreName = 'x' -- FROM Nope", {"Store"}, false},
        {"SELECT 1", {}, false},
        {"SELECT * FROM T WHERE a = :from OR b = @Select OR c = $join", {"T"}, true},
        {"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 9) "
         "INSERT INTO Items (Number) SELECT i FROM n",
         {"Items"},
         false},
    };
    for (const auto& c : cases) {
        const SqlScan scan = SqlScanner::Scan(c.sql);
        EXPECT_EQ(scan.tables, c.tables) << c.sql;
        EXPECT_EQ(scan.singleTableSelect, c.single) << c.sql;
    }
}

TEST(Database, BoundValuesFindWhatTheirLiteralsFind) {
    TempDir dir;
    Database db(dir.path().string());
    db.CreateTable("Items", ItemsDefinition());
    // Row 5's barcode has a NUL byte in the middle, built with char(0).
    Exec(db, {"INSERT INTO Items (Number, Barcode, Price) VALUES (1, '123', 2.5), (2, 'abc', 3),",
              "(3, '', 4), (4, 'O''B', 5), (5, 'A' || char(0) || 'B', 6)"});
    struct Case {
        const char* column;
        const char* literal;
        FieldValue value;
        std::vector<std::int64_t> numbers;
    };
    // Each case pairs a literal with a bound value that must find the same rows. For example,
    // integer 123 finds the text '123' through text affinity, and 2.5 matches no integer Number.
    const Case cases[] = {
        {"Barcode", "123", FieldValue(123), {1}},  // the column's text affinity applies
        {"Barcode", "'abc'", FieldValue("abc"), {2}},
        {"Barcode", "'ABC'", FieldValue("ABC"), {}},  // the column compares exactly
        {"Barcode", "''", FieldValue(""), {3}},
        {"Barcode", "'O''B'", FieldValue("O'B"), {4}},
        {"Barcode", "CAST(X'410042' AS TEXT)", FieldValue(std::string("A\0B", 3)), {5}},
        {"Price", "3.0", FieldValue(3.0), {2}},
        {"Price", "3", FieldValue(3), {2}},
        {"Number", "2.5", FieldValue(2.5), {}},
        {"Number", "NULL", FieldValue(), {}},
    };
    auto numbers = [&](Query& q) {
        q.Open();
        std::vector<std::int64_t> got;
        for (; !q.Eof(); q.Next())
            got.push_back(q.FieldByName("Number").AsInt64());
        return got;
    };
    // The bound statement is one text for every value, prepared once and run again with each.
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& c : cases) {
            Query literal(db);
            literal.Add("SELECT Number FROM Items");
            literal.Add(std::string("WHERE ") + c.column + " = " + c.literal);
            literal.Add("ORDER BY Number");
            EXPECT_EQ(numbers(literal), c.numbers) << c.literal;

            Query bound(db);
            bound.Add("SELECT Number FROM Items");
            bound.Add(std::string("WHERE ") + c.column + " = :value");
            bound.Add("ORDER BY Number");
            // The bound value keeps its type, yet FieldValue(3) and FieldValue(3.0) both match the
            // Price of 3 on row 2.
            bound.Bind(":value", c.value);
            EXPECT_EQ(numbers(bound), c.numbers) << c.literal;
        }
    }

    // Values go into changes alike, and a name may stand more than once.
    Query insert(db);
    // :n stands twice, giving Number 6 and Price 6 * 2 = 12, read back below.
    insert.Add("INSERT INTO Items (Number, Barcode, Price) VALUES (:n, :code, :n * 2)");
    insert.Bind(":n", 6);
    insert.Bind(":code", "it's");
    // ExecSQL returns the number of changed rows, here 1.
    EXPECT_EQ(insert.ExecSQL(), 1);
    Query read(db);
    read.Add("SELECT Number, Price FROM Items WHERE Barcode = :code");
    read.Bind(":code", "it's");
    read.Open();
    ASSERT_EQ(read.RecordCount(), 1u);
    EXPECT_EQ(read.FieldByName("Price").AsInt64(), 12);

    // A parameter without a value, or without a name, is an error; a value the text does not use
    // is not.
    const std::vector<std::string> faulty = {"SELECT * FROM Items WHERE Barcode = :code",
                                             "SELECT * FROM Items WHERE Barcode = ?"};
    for (const std::string& sql : faulty) {
        Query q(db);
        q.Add(sql);
        // Each faulty text fails on Open and on ExecSQL alike, even with an unrelated value bound.
        q.Bind(":other", "x");
        EXPECT_EQ(EngineCodeOf([&] { q.Open(); }), EngineCode::SqlError) << sql;
        EXPECT_EQ(EngineCodeOf([&] { q.ExecSQL(); }), EngineCode::SqlError) << sql;
    }
    Query unused(db);
    unused.Add("SELECT * FROM Items WHERE Number = 1");
    unused.Bind(":other", "x");
    unused.Open();
    EXPECT_EQ(unused.RecordCount(), 1u);
}

TEST(Database, ReadsPlainSqliteValuesByFieldName) {
    TempDir dir;
    Database db(dir.path().string());
    TableDefinition machine;
    // The table name has digits and a dot, so SQL must bracket it.
    machine.fields = {{"MachineID", FieldType::String, 10, true},
                      {"ROM Version", FieldType::Integer, 0, false},
                      {"Price1", FieldType::Currency, 0, false},
                      {"OnSale", FieldType::Boolean, 0, false}};
    db.CreateTable("12.tEcrPrgCasio8500Plu", machine);
    // Each table is its own file in the folder, named after the table with .dat added.
    EXPECT_TRUE(std::filesystem::exists(dir / "12.tEcrPrgCasio8500Plu.dat"));
    Exec(db, {"INSERT INTO [12.tEcrPrgCasio8500Plu]",
              "VALUES ('M1', 3, 2.5, 1), ('M2''s', NULL, 3, NULL)"});

    Query q(db);
    q.Add("SELECT MachineID, [ROM Version], Price1, OnSale");
    q.Add("FROM [12.tecrprgcasio8500plu]");  // names match without regard to case
    q.Add("ORDER BY MachineID");
    q.Open();
    ASSERT_EQ(q.RecordCount(), 2u);
    EXPECT_EQ(q.FieldByName("machineid").AsString(), "M1");
    EXPECT_EQ(q.FieldByName("ROM Version").AsInteger(), 3);
    EXPECT_DOUBLE_EQ(q.FieldByName("Price1").AsFloat(), 2.5);
    EXPECT_TRUE(q.FieldByName("OnSale").AsBoolean());
    q.Next();
    EXPECT_EQ(q.FieldByName("MachineID").AsString(), "M2's");
    EXPECT_TRUE(q.FieldByName("ROM Version").IsNull());
    // A NULL reads as empty text through AsString.
    EXPECT_EQ(q.FieldByName("ROM Version").AsString(), "");
    EXPECT_TRUE(q.FieldByName("Price1").IsFloat());  // currency stays REAL, even when whole
    // A NULL boolean reads as false.
    EXPECT_FALSE(q.FieldByName("OnSale").AsBoolean());
    q.Next();
    EXPECT_TRUE(q.Eof());
    // Past the last row, reading any field is an invalid operation. After First, an unknown name
    // gives FieldNotFound instead.
    EXPECT_EQ(EngineCodeOf([&] { q.FieldByName("MachineID"); }), EngineCode::InvalidOperation);
    q.First();
    EXPECT_EQ(EngineCodeOf([&] { q.FieldByName("Nope"); }), EngineCode::FieldNotFound);

    // The file is plain SQLite: the shell reads it alike.
    EXPECT_EQ(Shell(dir / "12.tEcrPrgCasio8500Plu.dat",
                    "SELECT MachineID, Price1 FROM [12.tEcrPrgCasio8500Plu] ORDER BY 1"),
              "M1|2.5\nM2's|3.0\n");
}

TEST(Database, JoinsTablesOfTheFolderAndReportsEngineErrors) {
    TempDir dir;
    Database db(dir.path().string());
    TableDefinition store;
    store.fields = {{"StoreID", FieldType::Integer, 0, false},
                    {"StoreName", FieldType::String, 30, false}};
    db.CreateTable("Store", store);
    db.CreateTable("Items", ItemsDefinition());
    // A table made by another program reads alike.
    ASSERT_EQ(Shell(dir / "Machine.dat",
                    "CREATE TABLE Machine (MachineID TEXT, StoreID INT); "
                    "INSERT INTO Machine VALUES ('R1', 7);"),
              "");
    Exec(db, {"INSERT INTO Store VALUES (7, 'Main Street')"});

    Query q(db);
    // Live is requested, but the join over two tables gives a read-only result, so Edit is refused
    // below.
    q.SetRequestLive(true);
    q.Add("SELECT m.MachineID, s.StoreName FROM Machine m, [Store] s");
    q.Add("WHERE m.StoreID = s.StoreID");
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_FALSE(q.IsLive());
    EXPECT_EQ(q.FieldByName("StoreName").AsString(), "Main Street");
    EXPECT_EQ(EngineCodeOf([&] { q.Edit(); }), EngineCode::InvalidOperation);

    struct Case {
        std::string folder;
        std::string sql;
        int code;
    };
    // A missing table anywhere in a join, or a folder that does not exist, gives TableNotFound. An
    // unknown column gives FieldNotFound, bad syntax SqlError, and a duplicate primary key
    // KeyViolation.
    const Case cases[] = {
        {dir.path().string(), "SELECT * FROM Missing", EngineCode::TableNotFound},
        {dir.path().string(), "SELECT * FROM Store, Missing", EngineCode::TableNotFound},
        {(dir / "no" / "folder").string(), "SELECT * FROM Store", EngineCode::TableNotFound},
        {dir.path().string(), "SELECT Nope FROM Store", EngineCode::FieldNotFound},
        {dir.path().string(), "SELEKT * FROM Store", EngineCode::SqlError},
        {dir.path().string(), "INSERT INTO Items (Number, Barcode) VALUES (1, 'A'), (1, 'A')",
         EngineCode::KeyViolation},
    };
    for (const auto& c : cases) {
        // Each case opens its own Database on its folder.
        Database other(c.folder);
        Query bad(other);
        bad.Add(c.sql);
        EXPECT_EQ(EngineCodeOf([&] { bad.Open(); }), c.code) << c.sql;
    }
}

// Each test gets a fresh folder whose Items table has A with ScanCount 5 and B with NULL. Every
// Database here opens and closes inside its method, so later reads see only what was stored.
class LiveResult : public ::testing::Test {
  protected:
    void SetUp() override {
        Database db(dir.path().string());
        db.CreateTable("Items", ItemsDefinition());
        Exec(db, {"INSERT INTO Items (Number, Barcode, ScanCount) VALUES (1, 'A', 5), (2, 'B', "
                  "NULL)"});
    }
    // ScanCount of barcode A as stored.
    std::int64_t CountOfA() {
        // A separate Database, so the count is what another connection sees as stored.
        Database db(dir.path().string());
        Query q(db);
        q.Add("SELECT ScanCount FROM Items WHERE Barcode = 'A'");
        q.Open();
        return q.FieldByName("ScanCount").AsInt64();
    }
    TempDir dir;
};

TEST_F(LiveResult, EditPostAndCancel) {
    Database db(dir.path().string());
    Query q(db);
    q.SetRequestLive(true);
    // Twice is computed, so only stored columns can be set; setting Twice is refused below.
    q.Add("SELECT Barcode, ScanCount, ScanCount * 2 AS Twice FROM Items WHERE Barcode = 'A'");
    q.Open();
    ASSERT_TRUE(q.IsLive());
    EXPECT_EQ(q.FieldNames(), (std::vector<std::string>{"Barcode", "ScanCount", "Twice"}));
    q.Edit();
    q.SetField("ScanCount", FieldValue(6));
    EXPECT_EQ(EngineCodeOf([&] { q.SetField("Twice", FieldValue(1)); }),
              EngineCode::InvalidOperation);
    // Post writes the row through, and CountOfA reads the 6 back over a second connection.
    q.Post();
    EXPECT_EQ(q.FieldByName("ScanCount").AsInt64(), 6);
    EXPECT_EQ(CountOfA(), 6);

    q.Edit();
    // Cancel drops the pending NULL, so the result and the stored row both keep 6.
    q.SetField("ScanCount", FieldValue());
    q.Cancel();
    EXPECT_EQ(q.FieldByName("ScanCount").AsInt64(), 6);
    EXPECT_EQ(CountOfA(), 6);

    // An edit re-reads the row: a change made since the query ran is what the edit starts from.
    Exec(db, {"UPDATE Items SET ScanCount = 40 WHERE Barcode = 'A'"});
    q.Edit();
    EXPECT_EQ(q.FieldByName("ScanCount").AsInt64(), 40);
    q.Cancel();
    Exec(db, {"DELETE FROM Items WHERE Barcode = 'A'"});
    // Once the row is deleted, Edit reports RecordMissing instead of starting from the old values.
    EXPECT_EQ(EngineCodeOf([&] { q.Edit(); }), EngineCode::RecordMissing);

    // A table replaced since the query ran: its row ids name other rows now, so an edit of the
    // old result must not land on whichever row has the same id in the new file.
    Query b(db);
    b.SetRequestLive(true);
    b.Add("SELECT * FROM Items WHERE Barcode = 'B'");
    b.Open();
    // After the table is replaced, the new rows X and Y are inserted in the same order as the old
    // A and B, so Y can get the row id that B had.
    db.DeleteTable("Items");
    db.CreateTable("Items", ItemsDefinition());
    Exec(db, {"INSERT INTO Items (Number, Barcode, ScanCount) VALUES (1, 'X', 0), (2, 'Y', 0)"});
    EXPECT_EQ(EngineCodeOf([&] { b.Edit(); }), EngineCode::RecordMissing);
}

TEST_F(LiveResult, AnEditHoldsTheRowAgainstOtherThreadsAndProcesses) {
    // The flag editing tells the main thread that the holder is in the middle of its edit; release
    // lets the holder post.
    std::atomic<bool> editing{false}, release{false};
    std::thread holder([&] {
        Database db(dir.path().string());
        Query q(db);
        q.SetRequestLive(true);
        q.Add("SELECT * FROM Items WHERE Barcode = 'A'");
        q.Open();
        // The holder's Edit takes the row and keeps it until Post.
        q.Edit();
        q.SetField("ScanCount", FieldValue(q.FieldByName("ScanCount").AsInt64() + 1));
        editing = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        q.Post();
    });
    while (!editing)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Database db(dir.path().string());
    Query q(db);
    q.SetRequestLive(true);
    q.Add("SELECT * FROM Items WHERE Barcode = 'A'");
    q.Open();  // reading is not blocked
    EXPECT_EQ(q.FieldByName("ScanCount").AsInt64(), 5);
    // A second edit of the held row fails with RecordLocked.
    EXPECT_EQ(EngineCodeOf([&] { q.Edit(); }), EngineCode::RecordLocked);
    release = true;
    holder.join();
    // The holder posted 6; this edit re-reads it and adds one, storing 7.
    q.Edit();
    EXPECT_EQ(q.FieldByName("ScanCount").AsInt64(), 6);
    q.SetField("ScanCount", FieldValue(q.FieldByName("ScanCount").AsInt64() + 1));
    q.Post();
    EXPECT_EQ(CountOfA(), 7);

    // Another process that holds the table's write lock holds the row as well.
    const std::string cmd = "sqlite3 '" + (dir / "Items.dat").string() + "'";
    FILE* shell = popen(cmd.c_str(), "w");
    ASSERT_NE(shell, nullptr);
    // BEGIN IMMEDIATE takes the write lock, and the UPDATE adds 100 but stays uncommitted until
    // the COMMIT below.
    fputs("BEGIN IMMEDIATE; UPDATE Items SET ScanCount = ScanCount + 100;\n", shell);
    fflush(shell);
    // The pause gives the shell time to take the lock before the edit is tried.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The query is reopened so that a fresh edit is tried while the shell holds the table.
    q.Open();
    EXPECT_EQ(EngineCodeOf([&] { q.Edit(); }), EngineCode::RecordLocked);
    fputs("COMMIT;\n", shell);
    pclose(shell);
    // After COMMIT, the edit re-reads 7 + 100 = 107, and Cancel leaves that value stored as it is.
    q.Edit();
    EXPECT_EQ(q.FieldByName("ScanCount").AsInt64(), 107);
    q.Cancel();
}

// Scans that never pause must not let the write-ahead log grow without end: the background
// checkpoint has to catch up with the writers so that the log starts over. The table lives in
// memory (tmpfs) where the machine has it: how fast the disk syncs, which other work on the
// machine decides, is no part of what is measured here.
TEST_F(LiveResult, TheLogStaysSmallUnderASteadyStreamOfPosts) {
    const std::filesystem::path shm = "/dev/shm";
    // Falls back to the system temp folder where /dev/shm is absent.
    const TempDir ram(std::filesystem::is_directory(shm) ? shm
                                                         : std::filesystem::temp_directory_path());
    {
        Database db(ram.path().string());
        db.CreateTable("Items", ItemsDefinition());
        Exec(db,
             {"INSERT INTO Items (Number, Barcode, ScanCount) VALUES (1, 'A', 5), (2, 'B', 0)"});
    }
    // Two threads, each with its own Database, post 10,000 increments each on their own row.
    constexpr int kPostsEach = 10000;
    auto scan = [&](const char* barcode) {
        Database db(ram.path().string());
        for (int i = 0; i < kPostsEach; ++i) {
            // A new query for every post: each one opens, edits and posts one row.
            Query q(db);
            q.SetRequestLive(true);
            q.Add("SELECT * FROM Items WHERE Barcode = :code");
            q.Bind(":code", barcode);
            q.Open();
            q.Edit();
            q.SetField("ScanCount", FieldValue(q.FieldByName("ScanCount").AsInt64() + 1));
            q.Post();
        }
    };
    std::thread other(scan, "B");
    scan("A");
    other.join();
    Database db(ram.path().string());
    Query q(db);
    q.Add("SELECT Barcode, ScanCount FROM Items ORDER BY Number");
    q.Open();
    // A ends at 5 + 10,000 and B at 0 + 10,000, so no post was lost between the threads.
    EXPECT_EQ(q.FieldByName("ScanCount").AsInt64(), 5 + kPostsEach);
    q.Next();
    EXPECT_EQ(q.FieldByName("ScanCount").AsInt64(), kPostsEach);

    // Every post logs at least one 4 KiB page: without checkpoints that keep up, the log would
    // reach 80 MB here; it starts over every 1,000 pages or so. How often it started over is the
    // checkpoint sequence number of its header (big-endian, at byte 12).
    const auto log = ram / "Items.dat-wal";
    const std::string header = test::ReadFileBytes(log).substr(0, 32);
    ASSERT_EQ(header.size(), 32u);
    std::uint32_t restarts = 0;
    // Builds the number from four big-endian bytes; for example, bytes 00 00 01 02 give 258.
    for (int i = 12; i < 16; ++i)
        restarts = restarts << 8 | static_cast<unsigned char>(header[i]);
    // At least two restarts show the checkpoint caught up more than once, and the log must also
    // stay under 16 MiB (16 << 20 bytes).
    EXPECT_GE(restarts, 2u);
    std::error_code ec;
    // If the size cannot be read, file_size with an error_code returns the largest value instead
    // of throwing, so this check fails.
    EXPECT_LT(std::filesystem::file_size(log, ec), 16u << 20) << restarts << " restarts";
}

TEST_F(LiveResult, APostedChangeSurvivesAKilledProcess) {
    // The child posts and then kills itself with SIGKILL, so no destructor or exit handler runs.
    // The parent then reads only what the post left on disk.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Database db(dir.path().string());
        Query q(db);
        q.SetRequestLive(true);
        q.Add("SELECT * FROM Items WHERE Barcode = 'A'");
        q.Open();
        q.Edit();
        q.SetField("ScanCount", FieldValue(42));
        q.Post();
        kill(getpid(), SIGKILL);
        // This is reached only if kill fails; _exit skips the exit handlers the child inherited.
        _exit(1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // The child must have died by the signal, not through _exit.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(CountOfA(), 42);
}

TEST(Database, MemoryIsSharedInTheProcessAndNeverOnDisk) {
    const auto before = std::filesystem::current_path();
    // The folder name Memory selects the in-process store, and case does not matter, as MEMORY in
    // the thread shows.
    Database db("Memory");
    ASSERT_TRUE(db.IsMemory());
    // Deleting a table that does not exist is allowed, so the create starts from an empty slate in
    // this process.
    db.DeleteTable("Shared");
    db.CreateTable("Shared", ItemsDefinition());
    Exec(db, {"INSERT INTO Shared (Number, Barcode) VALUES (1, 'X')"});
    // Another thread's Database on the same memory sees the row and edits it live, and the main
    // thread then reads its 3.
    std::thread other([] {
        Database mem("MEMORY");
        Query q(mem);
        q.SetRequestLive(true);
        q.Add("SELECT * FROM shared");
        q.Open();
        ASSERT_EQ(q.RecordCount(), 1u);
        q.Edit();
        q.SetField("ScanCount", FieldValue(3));
        q.Post();
    });
    other.join();
    Query q(db);
    q.Add("SELECT ScanCount FROM Shared");
    q.Open();
    EXPECT_EQ(q.FieldByName("ScanCount").AsInt64(), 3);
    // Nothing named Memory or Shared.dat appears in the working directory.
    EXPECT_FALSE(std::filesystem::exists(before / "Memory"));
    EXPECT_FALSE(std::filesystem::exists(before / "Shared.dat"));
    db.DeleteTable("Shared");
    EXPECT_FALSE(db.TableExists("Shared"));
}

TEST(Database, RestructureKeepsRowsAndSharedFields) {
    TempDir dir;
    Database db(dir.path().string());
    TableDefinition old = ItemsDefinition();
    // Position 2 is Price, and pop_back drops the BCode index.
    old.fields.erase(old.fields.begin() + 2);  // no Price
    old.indexes.pop_back();
    db.CreateTable("Items", old);
    Exec(db, {"INSERT INTO Items (Number, Barcode, OnSale, ScanCount) VALUES (1, 'A', 1, 9)"});
    // RestructureTable returns false when the definition already matches, and true when it changed
    // the table.
    EXPECT_FALSE(db.RestructureTable("Items", old));
    EXPECT_TRUE(db.RestructureTable("Items", ItemsDefinition()));
    EXPECT_EQ(db.ReadDefinition("Items"), ItemsDefinition());
    EXPECT_FALSE(db.RestructureTable("Items", ItemsDefinition()));
    Query q(db);
    q.Add("SELECT * FROM Items");
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1u);
    EXPECT_EQ(q.FieldByName("ScanCount").AsInt64(), 9);
    // The row keeps its shared fields, and the added Price field is NULL.
    EXPECT_TRUE(q.FieldByName("Price").IsNull());
}

}  // namespace
}  // namespace tellmark
namespace tellmark {
// gtest shows a TableDefinition with this when an EXPECT_EQ on it fails. Each field prints as
// name:type:size:required, and each index prints in brackets with its flags, its fields, and its
// descending fields after the slash. It sits in namespace tellmark so that argument-dependent
// lookup finds it.
void PrintTo(const TableDefinition& d, std::ostream* os) {
    for (auto& f : d.fields)
        *os << f.name << ":" << int(f.type) << ":" << f.size << ":" << f.required << " ";
    for (auto& i : d.indexes) {
        *os << "[" << i.name << " p" << i.primary << " u" << i.unique << " d" << i.descending
            << " ci" << i.caseInsensitive;
        for (auto& f : i.fields)
            *os << " " << f;
        *os << " /";
        for (auto& f : i.descFields)
            *os << " " << f;
        *os << "] ";
    }
}
}  // namespace tellmark
