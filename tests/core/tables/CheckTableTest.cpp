// The table check on the items table: created, kept, restructured, repaired or left alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <optional>
#include <thread>

#include "engine/Database.h"
#include "engine/Query.h"
#include "tables/CheckTables.h"
#include "tables/tTickets.h"
#include "testkit/ChildProcess.h"
#include "testkit/FakeNetworkShare.h"
#include "testkit/SmallFileSystem.h"
#include "testkit/SqliteShell.h"
#include "testkit/TempDir.h"

namespace tellmark {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Builds a tTickets and hands its table definition, its index definitions and its table name to
// CheckTable, so every test checks the items table with the same definitions the program uses; the
// result is CheckTable's own.
bool CheckItems(const std::string& folder) {
    tTickets tickets;
    return CheckTable(folder, tickets.GetTableDef(), tickets.GetIndexDefs(),
                      tickets.GetTableName());
}

// Runs one sqlite3 command line on the file and returns all it prints, with standard error merged
// in so that an error message makes a comparison fail instead of vanishing; the SQL sits inside
// double quotes, so the statements given here use only single-quoted literals.
std::string Shell(const fs::path& file, const std::string& sql) {
    const std::string cmd = "sqlite3 '" + file.string() + "' \"" + sql + "\" 2>&1";
    std::string out;
    // When popen fails nothing is read and the result is an empty string, which no expected output
    // here equals.
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[256];
        // A line longer than the buffer comes back in several pieces, each appended in turn, so
        // the output stays whole.
        while (fgets(buf, sizeof buf, p))
            out += buf;
        pclose(p);
    }
    return out;
}

// The stat result starts zeroed, so a failed stat gives a zero time rather than stray memory.
struct timespec MTime(const fs::path& file) {
    struct stat st {};
    stat(file.c_str(), &st);
    return st.st_mtim;
}

// Moves the modification time to a fixed moment long past and leaves the access time untouched, so
// any later write to the file shows up as a changed time.
void SetOldMTime(const fs::path& file) {
    // The nonzero nanosecond part also catches a rewrite on a file system that keeps times to the
    // nanosecond, where a time from the same second would otherwise match.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 123456789}};
    utimensat(AT_FDCWD, file.c_str(), times, 0);
}

// Seconds and nanoseconds must both match; comparing seconds alone would miss a write made within
// the same second.
bool SameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The definition ReadDefinition must report once the check is done: seven fields in this order, a
// primary key over Number and Barcode, three case-insensitive text indexes and one descending
// index of ScanCount.
TableDefinition Expected() {
    const FieldType I = FieldType::Integer, S = FieldType::String;
    TableDefinition def;
    def.fields = {{"Number", I, 0, false},
                  {"Barcode", S, 18, false},
                  {"Description", S, 40, false},
                  {"DisplayDesc", S, 40, false},
                  {"Price", FieldType::Currency, 0, false},
                  {"Tickets", I, 0, false},
                  {"ScanCount", I, 0, false}};
    auto index = [](std::string name, std::vector<std::string> fields, bool ci, bool desc) {
        IndexDefinition i;
        i.name = std::move(name);
        i.fields = std::move(fields);
        // An index counts as primary exactly when its name is empty, so the first entry here
        // stands for the primary key.
        i.primary = i.name.empty();
        i.caseInsensitive = ci;
        i.descending = desc;
        return i;
    };
    def.indexes = {index("", {"Number", "Barcode"}, false, false),
                   index("BCode", {"Barcode"}, true, false),
                   index("Desc", {"Description"}, true, false),
                   index("DispDesc", {"DisplayDesc"}, true, false),
                   // A case-insensitive order has no meaning for a number.
                   index("Scanned", {"ScanCount"}, false, true)};
    return def;
}

// Reads Number, Barcode and Description of every row in Number order, each row joined with "|", so
// tests can compare a table's contents before and after a check.
std::vector<std::string> Rows(const std::string& folder) {
    Database db(folder);
    Query q(db);
    q.Add("SELECT Number, Barcode, Description FROM TMItems ORDER BY Number");
    q.Open();
    std::vector<std::string> rows;
    for (; !q.Eof(); q.Next()) {
        rows.push_back(q.FieldByName("Number").AsString() + "|" +
                       q.FieldByName("Barcode").AsString() + "|" +
                       q.FieldByName("Description").AsString());
    }
    return rows;
}

// The check of the folder run as an ordinary user (root may write to any file); nothing when the
// child failed.
std::optional<bool> CheckAsUser(const fs::path& folder) {
    const auto out = test::RunAsOrdinaryUser(
        [&] { return std::string(CheckItems(folder.string()) ? "true" : "false"); });
    // A child that failed gives an empty optional, which EXPECT_EQ against true or false reports
    // as a failure instead of letting it pass.
    if (!out)
        return std::nullopt;
    return *out == "true";
}

// An items table as an older program made it: no DisplayDesc.
void MakeOldItems(const fs::path& folder, int rows) {
    // A recursive CTE counts 1 to rows, and row i gets Number i, Barcode 'C' || i, Description
    // 'ITEM ' || i, Price i * 1.5, and NULL Tickets and ScanCount; row 2, for example, has Price
    // 3.0.
    std::string sql =
        "PRAGMA journal_mode=WAL; CREATE TABLE TMItems (Number INTEGER, Barcode VARCHAR(18), "
        "Description VARCHAR(40), Price REAL, Tickets INTEGER, ScanCount INTEGER, PRIMARY KEY "
        "(Number, Barcode)); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
        "WHERE i < " +
        std::to_string(rows) +
        ") INSERT INTO TMItems SELECT i, 'C' || i, 'ITEM ' || i, i * 1.5, NULL, NULL FROM n;";
    ASSERT_EQ(Shell(folder / "TMItems.dat", sql), "wal\n");
}

TEST(CheckTable, CreatesTheFolderWithItsParentsAndTheTable) {
    TempDir dir;
    // None of the three nested folders exists yet, so the check must create every parent as well
    // as the table.
    const fs::path folder = dir / "a" / "b" / "data";
    EXPECT_TRUE(CheckItems(folder.string()));
    EXPECT_TRUE(fs::exists(folder / "TMItems.dat"));
    EXPECT_EQ(Database(folder.string()).ReadDefinition("TMItems"), Expected());
    // The exact-match companion of each case-insensitive text index is there too.
    EXPECT_EQ(Shell(folder / "TMItems.dat",
                    "SELECT name FROM sqlite_schema WHERE type = 'index' AND sql NOT NULL "
                    "ORDER BY name"),
              "BCode\nBCode_Exact\nDesc\nDesc_Exact\nDispDesc\nDispDesc_Exact\nScanned\n");
}

TEST(CheckTable, ASoundTableKeepsItsRowsAndItsModificationTime) {
    TempDir dir;
    ASSERT_TRUE(CheckItems(dir.path().string()));
    {
        Database db(dir.path().string());
        Query q(db);
        q.Add("INSERT INTO TMItems (Number, Barcode, Description) VALUES (1, '123', 'MUG')");
        q.ExecSQL();
    }
    // The connections of this thread are closed before the time is set, so that no open connection
    // writes the file after SetOldMTime and spoils the comparison.
    Database::CloseThreadConnections();
    const fs::path file = dir / "TMItems.dat";
    SetOldMTime(file);
    const auto before = MTime(file);
    EXPECT_TRUE(CheckItems(dir.path().string()));
    // An unchanged time shows the check did not write to a table that already matched its
    // definition.
    EXPECT_TRUE(SameTime(MTime(file), before));
    EXPECT_EQ(Rows(dir.path().string()), std::vector<std::string>{"1|123|MUG"});
}

TEST(CheckTable, ATableLackingAFieldIsRestructuredWithItsRows) {
    TempDir dir;
    MakeOldItems(dir.path(), 3);
    const fs::path file = dir / "TMItems.dat";
    SetOldMTime(file);
    const auto before = MTime(file);
    EXPECT_TRUE(CheckItems(dir.path().string()));
    EXPECT_EQ(Database(dir.path().string()).ReadDefinition("TMItems"), Expected());
    EXPECT_EQ(Rows(dir.path().string()),
              (std::vector<std::string>{"1|C1|ITEM 1", "2|C2|ITEM 2", "3|C3|ITEM 3"}));
    EXPECT_EQ(Shell(file, "SELECT Price, DisplayDesc IS NULL FROM TMItems WHERE Number = 2"),
              "3.0|1\n");
    // The check is expected to give the file back its old modification time even though it has
    // rebuilt the table.
    EXPECT_TRUE(SameTime(MTime(file), before));
}

TEST(CheckTable, ADamagedTableIsRepairedAndTheDamagedFileKept) {
    TempDir dir;
    // 2000 rows make the file well over nine 4096-byte pages, which the size assertion below
    // confirms before the ninth page is overwritten.
    MakeOldItems(dir.path(), 2000);
    const fs::path file = dir / "TMItems.dat";
    // Overwrite a page in the middle of the table with rubbish.
    std::string bytes = test::ReadFileBytes(file);
    ASSERT_GT(bytes.size(), 40000u);
    // Rewrites the bytes from 32768 to 36863, a full page of 4096 bytes in the middle of the
    // table.
    for (std::size_t i = 8 * 4096; i < 9 * 4096; ++i)
        bytes[i] = static_cast<char>(i * 7);
    test::WriteFileBytes(file, bytes);
    // The damage must be something quick_check detects; otherwise the test would not reach the
    // repair path.
    ASSERT_NE(Shell(file, "PRAGMA quick_check"), "ok\n");

    EXPECT_TRUE(CheckItems(dir.path().string()));
    EXPECT_EQ(Shell(file, "PRAGMA integrity_check"), "ok\n");
    EXPECT_EQ(Database(dir.path().string()).ReadDefinition("TMItems"), Expected());
    const auto rows = Rows(dir.path().string());
    // More than half of the rows survive, while fewer than all of them show that rows on the
    // damaged page are lost.
    EXPECT_GT(rows.size(), 1000u);  // what could be read is kept
    EXPECT_LT(rows.size(), 2000u);
    int copies = 0;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        // Counts the kept copies whose names start with "TMItems.dat.damaged-", leaving out their
        // WAL files, and each one must hold exactly the damaged bytes.
        if (name.rfind("TMItems.dat.damaged-", 0) == 0 && name.find("-wal") == std::string::npos) {
            ++copies;
            EXPECT_EQ(test::ReadFileBytes(entry.path()), bytes);
        }
    }
    EXPECT_EQ(copies, 1);
}

// A table made by another program in its rollback journal: the check (and tellmark-check-items,
// which says so) leaves it in WAL mode with its rows; on a network share it keeps the rollback
// journal.
TEST(CheckTable, LeavesALocalTableInWalModeAndATableOnAShareInItsRollbackJournal) {
    const std::string tool = std::string(TELLMARK_BINARY_DIR) + "/tools/tellmark-check-items";
    const std::string made = test::ForeignItemsTableSql(50);
    {
        TempDir dir;
        test::RunSqliteShell(dir / "TMItems.dat", made);
        const auto run = test::RunProgram({tool, dir.path().string()});
        EXPECT_EQ(run.status, 0) << run.err;
        // The tool prints the table name, the folder and the journal mode the check leaves, here
        // WAL.
        EXPECT_EQ(run.out, "TMItems in " + dir.path().string() + ": journal mode wal\n");
        EXPECT_EQ(Shell(dir / "TMItems.dat", "PRAGMA journal_mode; SELECT count(*) FROM TMItems"),
                  "wal\n50\n");
    }
    {
        TempDir dir;
        test::RunSqliteShell(dir / "TMItems.dat", made);
        // While the share object lives, the folder is treated as a network file system, and there
        // the check must not switch the table to WAL.
        test::FakeNetworkShare share(dir.path());
        EXPECT_TRUE(CheckItems(dir.path().string()));
        EXPECT_EQ(Database(dir.path().string()).PrepareForWriting("TMItems"), "delete");
        Database::CloseThreadConnections();
        EXPECT_EQ(Shell(dir / "TMItems.dat", "PRAGMA journal_mode"), "delete\n");
        // Exactly one notice is queued, and it must name the nfs file system that made the check
        // keep the rollback journal.
        const std::vector<std::string> notices = Database::TakeNotices();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_NE(notices[0].find("network file system (nfs)"), std::string::npos) << notices[0];
    }
}

// A table that cannot be written: the check succeeds and leaves it exactly as it was.
TEST(CheckTable, AReadOnlyTableIsLeftAlone) {
    TempDir dir;
    MakeOldItems(dir.path(), 3);
    const fs::path file = dir / "TMItems.dat";
    // The table becomes read-only for everyone, while the folder is opened to all users, so only
    // the file's own permission stops the ordinary user from writing it.
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(dir.path(), fs::perms::all);
    SetOldMTime(file);
    const auto before = MTime(file);
    const std::string bytes = test::ReadFileBytes(file);

    // The check runs as an ordinary user because root could write the file whatever its
    // permissions; success, an unchanged content and an unchanged time together show the file was
    // not touched.
    EXPECT_EQ(CheckAsUser(dir.path()), true);
    EXPECT_EQ(test::ReadFileBytes(file), bytes);
    EXPECT_TRUE(SameTime(MTime(file), before));
}

// A table that another program holds exclusively is left alone as well.
TEST(CheckTable, ATableHeldExclusivelyElsewhereIsLeftAlone) {
    TempDir dir;
    MakeOldItems(dir.path(), 3);
    const fs::path file = dir / "TMItems.dat";
    const std::string cmd = "sqlite3 '" + file.string() + "'";
    // The sqlite3 shell keeps running with its input held open, so its exclusive lock and its
    // uncommitted update last while the check runs.
    FILE* shell = popen(cmd.c_str(), "w");
    ASSERT_NE(shell, nullptr);
    fputs("PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; UPDATE TMItems SET Tickets = 1;\n",
          shell);
    fflush(shell);
    // The pause gives the shell time to take its lock before the check starts.
    sleep(1);
    EXPECT_TRUE(CheckItems(dir.path().string()));
    fputs("ROLLBACK;\n", shell);
    pclose(shell);
    // Six columns mean the old six-field table is still there, so the check neither restructured
    // it nor waited for the lock to be released.
    EXPECT_EQ(Shell(file, "SELECT count(*) FROM pragma_table_info('TMItems')"), "6\n");
}

// The check killed at points spread over a restructure of a large table: the table left behind is
// the old one or the new one, whole, with every row; the next check finishes the work.
TEST(CheckTable, AKilledRestructureLeavesTheOldOrTheNewTableWhole) {
    using namespace std::chrono;
    const std::string tool = std::string(TELLMARK_BINARY_DIR) + "/tools/tellmark-check-items";
    constexpr int kRows = 20000;
    const std::string kRowsSummary =
        "SELECT count(*), sum(Number), sum(length(Barcode)), total(Price) FROM TMItems";
    TempDir dir;
    const fs::path pristine = dir / "pristine";
    fs::create_directory(pristine);
    MakeOldItems(pristine, kRows);
    // Row count, Number sum, total Barcode length and Price total of the untouched table, compared
    // after every kill to show that no row was lost or changed.
    const std::string summary = Shell(pristine / "TMItems.dat", kRowsSummary);
    const TableDefinition old = Database(pristine.string()).ReadDefinition("TMItems");
    Database::CloseThreadConnections();

    // Each run starts from its own copy of the untouched file, so no kill can affect a later step.
    auto freshCopy = [&](const std::string& name) {
        const fs::path folder = dir / name;
        fs::create_directory(folder);
        fs::copy_file(pristine / "TMItems.dat", folder / "TMItems.dat");
        return folder;
    };
    // How long a whole check takes here.
    const auto start = steady_clock::now();
    {
        const fs::path folder = freshCopy("whole");
        const auto run = test::RunProgram({tool, folder.string()});
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_EQ(Database(folder.string()).ReadDefinition("TMItems"), Expected());
    }
    // The time of one whole run through the tool sets when each later run is killed.
    const auto whole = duration_cast<microseconds>(steady_clock::now() - start);

    int oldLeft = 0, newLeft = 0;
    // Steps 1, 3, 5, 7 and 9 kill the check at 10, 30, 50, 70 and 90 percent of a whole run; with
    // a whole run of 2000 ms, step 3 kills it after 600 ms.
    for (int step = 1; step <= 9; step += 2) {
        SCOPED_TRACE("killed after " + std::to_string(step * 10) + "% of a check");
        const fs::path folder = freshCopy("kill" + std::to_string(step));
        {
            test::ChildProcess check({tool, folder.string()});
            std::this_thread::sleep_for(whole * step / 10);
            check.Signal(SIGKILL);
            // The child is reaped, and destroyed at the end of the block, before the folder is
            // examined.
            check.Wait(seconds(10));
        }
        const fs::path file = folder / "TMItems.dat";
        Database db(folder.string());
        EXPECT_NO_THROW(db.VerifyTable("TMItems"));
        EXPECT_EQ(Shell(file, "PRAGMA integrity_check"), "ok\n");
        const TableDefinition left = db.ReadDefinition("TMItems");
        EXPECT_TRUE(left == old || left == Expected());
        (left == old ? oldLeft : newLeft)++;
        // TMItems must be the file's only table, so no half-built copy remains from the killed
        // run.
        EXPECT_EQ(Shell(file, "SELECT name FROM sqlite_schema WHERE type = 'table'"), "TMItems\n");
        EXPECT_EQ(Shell(file, kRowsSummary), summary);
        Database::CloseThreadConnections();

        // A new check on the table the kill left behind must still reach the expected definition,
        // with the same rows.
        EXPECT_TRUE(CheckItems(folder.string()));
        EXPECT_EQ(Database(folder.string()).ReadDefinition("TMItems"), Expected());
        EXPECT_EQ(Shell(file, kRowsSummary), summary);
        Database::CloseThreadConnections();
    }
    std::printf(
        "whole check of %d rows: %lld ms; killed checks left the old table %d times, the "
        "new one %d times\n",
        kRows, static_cast<long long>(whole.count() / 1000), oldLeft, newLeft);
}

// On a full disk the check cannot restructure the table: it says so and leaves the table and its
// folder as they were; with space again the check goes through.
TEST(CheckTable, OnAFullDiskTheTableIsLeftAsItWas) {
    // A 2 MiB tmpfs that the test can fill; when it cannot be mounted the test is skipped with the
    // reason.
    test::SmallFileSystem small(test::SmallFileSystem::Kind::Tmpfs, 2 * 1024 * 1024);
    if (!small.Mounted())
        GTEST_SKIP() << small.Reason();
    const fs::path folder = small.Path() / "data";
    fs::create_directory(folder);
    // 3000 rows are written while there is still room, before the file system is filled.
    MakeOldItems(folder, 3000);
    const fs::path file = folder / "TMItems.dat";
    const std::string kSummary = "SELECT count(*), sum(Number), total(Price) FROM TMItems";
    const std::string summary = Shell(file, kSummary);
    const TableDefinition old = Database(folder.string()).ReadDefinition("TMItems");
    Database::CloseThreadConnections();
    // Fill must take up some free space; with nothing taken, the check could find room to
    // restructure and the test would show nothing.
    ASSERT_GT(small.Fill(), 0u);

    // With no room to rebuild the table the check reports false.
    EXPECT_FALSE(CheckItems(folder.string()));
    Database::CloseThreadConnections();
    // No copy, whole or partial, of a table that a repair could not replace (the journal files
    // of the table may stay).
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // Only the table and its WAL and shm files may remain; any other name is printed with the
        // failure.
        EXPECT_TRUE(name == "TMItems.dat" || name == "TMItems.dat-wal" || name == "TMItems.dat-shm")
            << name;
    }

    // Read once there is space again (opening a table takes room for its journal files).
    small.Free();
    EXPECT_EQ(Database(folder.string()).ReadDefinition("TMItems"), old);
    EXPECT_EQ(Shell(file, kSummary), summary);
    EXPECT_EQ(Shell(file, "PRAGMA integrity_check"), "ok\n");
    Database::CloseThreadConnections();
    // Once space is freed the same check restructures the table, still with the summary of its
    // original rows.
    EXPECT_TRUE(CheckItems(folder.string()));
    EXPECT_EQ(Database(folder.string()).ReadDefinition("TMItems"), Expected());
    EXPECT_EQ(Shell(file, kSummary), summary);
    Database::CloseThreadConnections();
}

TEST(CheckTable, MemoryInAnyCaseIsNeverOnDisk) {
    TempDir dir;
    const fs::path cwd = fs::current_path();
    // The working folder becomes the empty temp folder, so a file created under any spelling of
    // "memory" would show up there.
    fs::current_path(dir.path());
    EXPECT_TRUE(CheckItems("mEmOrY"));
    EXPECT_TRUE(CheckItems("MEMORY"));  // the second check finds it sound
    EXPECT_TRUE(fs::is_empty(dir.path()));
    fs::current_path(cwd);
    // The working folder is restored first; a Database named "memory" in lower case must then see
    // the table the two checks made.
    Database db("memory");
    EXPECT_TRUE(db.TableExists("TMItems"));
    EXPECT_EQ(db.ReadDefinition("TMItems"), Expected());
    // The in-memory table is deleted so that it does not outlive this test.
    db.DeleteTable("TMItems");
}

TEST(CheckTable, MissingListsAndAnEmptyFolder) {
    TempDir dir;
    tTickets tickets;
    // A missing field list or a missing index list makes the check fail without creating the table
    // file.
    EXPECT_FALSE(CheckTable(dir.path().string(), nullptr, tickets.GetIndexDefs(), "TMItems"));
    EXPECT_FALSE(CheckTable(dir.path().string(), tickets.GetTableDef(), nullptr, "TMItems"));
    EXPECT_FALSE(fs::exists(dir / "TMItems.dat"));
    // An empty folder name is not false but a thrown runtime_error.
    EXPECT_THROW(CheckTable("", tickets.GetTableDef(), tickets.GetIndexDefs(), "TMItems"),
                 std::runtime_error);
}

TEST(CheckTable, ATableThatCannotBeCreatedIsFalse) {
    TempDir dir;
    const fs::path folder = dir / "locked";
    fs::create_directory(folder);
    // The folder can be read and entered but not written, and the group gets no rights at all, so
    // no table file can be created in it.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                fs::perms::others_exec);
    fs::permissions(dir.path(), fs::perms::all);
    // Run as an ordinary user, because root could create the file anyway.
    EXPECT_EQ(CheckAsUser(folder), false);
    EXPECT_FALSE(fs::exists(folder / "TMItems.dat"));
    test::WriteFileBytes(dir / "file", "x");
    // A path that names a regular file rather than a folder throws instead of returning false.
    EXPECT_THROW(CheckItems((dir / "file").string()), std::runtime_error);
}

// A star after a field name marks it descending: FieldName always drops the stars, but DescFields
// lists the starred fields only when the Descending option is given; Descending on a field without
// a star leaves DescFields empty.
TEST(AddIndexDef, MarksDescendingFields) {
    struct Case {
        std::string fields;
        IndexOptions options;
        std::string fieldName, descFields;
    };
    const Case cases[] = {
        {"ScanCount", {IndexOption::Descending, IndexOption::CaseInsensitive}, "ScanCount", ""},
        {"A*;B", {IndexOption::Descending}, "A;B", "A"},
        {"A*;B", {}, "A;B", ""},
        {"A*;B;C*", {IndexOption::Descending}, "A;B;C", "A;C"},
        {"Number;BarCode", {IndexOption::Primary}, "Number;BarCode", ""},
    };
    for (const auto& c : cases) {
        TSamIndexDefList list;
        AddIndexDef(4, "X", c.fields, c.options, list);
        ASSERT_EQ(list.size(), 1u);
        // The list key is the number given to AddIndexDef, written as text.
        EXPECT_EQ(list[0].first, "4");
        EXPECT_EQ(list[0].second->FieldName, c.fieldName) << c.fields;
        EXPECT_EQ(list[0].second->DescFields, c.descFields) << c.fields;
        EXPECT_EQ(list[0].second->NdxOptions, c.options);
    }
}

// Fields are added with keys 3, 1, 2 and names C, A, B; the table must take them in the list order
// C, A, B, not in the order of their keys.
TEST(CheckTable, TakesDefinitionsInListOrderWhateverTheKeys) {
    TempDir dir;
    auto fields = std::make_unique<TSamFieldDefList>();
    AddFieldDef(3, "C", FieldType::Integer, 0, false, *fields);
    AddFieldDef(1, "A", FieldType::String, 5, true, *fields);
    AddFieldDef(2, "B", FieldType::Boolean, 0, false, *fields);
    auto indexes = std::make_unique<TSamIndexDefList>();
    AddIndexDef(1, "ByB", "B", {}, *indexes);
    ASSERT_TRUE(CheckTable(dir.path().string(), std::move(fields), std::move(indexes), "T"));
    const TableDefinition def = Database(dir.path().string()).ReadDefinition("T");
    ASSERT_EQ(def.fields.size(), 3u);
    EXPECT_EQ(def.fields[0].name, "C");
    // The width 5 and the true flag given to field A come back with it.
    EXPECT_EQ(def.fields[1], (FieldDefinition{"A", FieldType::String, 5, true}));
    EXPECT_EQ(def.fields[2].name, "B");
}

}  // namespace
}  // namespace tellmark
