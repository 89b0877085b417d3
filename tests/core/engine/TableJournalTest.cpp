// The journal of the tables that the process writes: WAL on a local file system, switched at the
// first write (or a check) and tried again later when the table is busy; the rollback journal on
// a network file system, said once.
#include "engine/TableJournal.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "engine/Database.h"
#include "engine/EngineError.h"
#include "engine/Query.h"
#include "engine/TableSession.h"
#include "engine/WriteTransaction.h"
#include "testkit/FakeNetworkShare.h"
#include "testkit/SqliteShell.h"
#include "testkit/TempDir.h"

namespace tellmark {
namespace {

using namespace std::chrono_literals;
using test::TempDir;

// A table as the sqlite3 shell makes it: rollback journal ("delete").
void MakeForeignTable(const TempDir& dir) {
    test::RunSqliteShell(dir / "Items.dat",
                         "CREATE TABLE Items (Code VARCHAR(10), Count INTEGER);"
                         "INSERT INTO Items VALUES ('A', 0), ('B', 0);");
}

// The journal mode of the file as another program opening it sees it.
std::string ModeOnDisk(const TempDir& dir) {
    return test::RunSqliteShell(dir / "Items.dat", "PRAGMA journal_mode;").out;
}

// The engine's ways to write: a statement of its own, a transaction of many, and a long run's
// session of transactions on a connection of its own (the import).
enum class Writer { Statement, Transaction, Session };

void Write(Database& db, Writer writer = Writer::Statement) {
    const std::string sql = "UPDATE Items SET Count = Count + 1 WHERE Code = 'A'";
    if (writer == Writer::Transaction) {
        WriteTransaction t(db, "Items");
        t.Exec(sql, {});
        t.Commit();
        return;
    }
    if (writer == Writer::Session) {
        TableSession session(db, "Items", 0);
        session.Begin();
        session.Prepare(sql).Run("Cannot count");
        session.Commit();
        return;
    }
    Query q(db);
    q.Add(sql);
    q.ExecSQL();
}

void Read(Database& db) {
    Query q(db);
    q.Add("SELECT * FROM Items");
    q.Open();
}

bool NoticeAbout(const std::vector<std::string>& notices, const std::string& part) {
    for (const auto& n : notices)
        if (n.find(part) != std::string::npos)
            return true;
    return false;
}

TEST(TableJournal, ALocalTableIsPutInWalModeAtItsFirstWriteAndAShareKeepsItsRollbackJournal) {
    Database::TakeNotices();
    for (const auto& [share, writer] :
         {std::pair{false, Writer::Statement}, std::pair{false, Writer::Transaction},
          std::pair{false, Writer::Session}, std::pair{true, Writer::Statement},
          std::pair{true, Writer::Transaction}, std::pair{true, Writer::Session}}) {
        SCOPED_TRACE(share ? "network share" : "local");
        SCOPED_TRACE(writer == Writer::Transaction ? "transaction"
                     : writer == Writer::Session   ? "session"
                                                   : "statement");
        TempDir dir;
        std::optional<test::FakeNetworkShare> fake;
        if (share)
            fake.emplace(dir.path());
        MakeForeignTable(dir);
        Database db(dir.path().string());
        Read(db);
        EXPECT_EQ(ModeOnDisk(dir), "delete\n") << "a read changes nothing";
        Write(db, writer);
        Write(db, writer);
        EXPECT_EQ(ModeOnDisk(dir), share ? "delete\n" : "wal\n");
        EXPECT_EQ(db.PrepareForWriting("Items"), share ? "delete" : "wal");

        // A table made here gets the journal of its file system too.
        TableDefinition def;
        def.fields = {{"Code", FieldType::String, 10, false}};
        db.CreateTable("Made", def);
        EXPECT_EQ(db.PrepareForWriting("Made"), share ? "delete" : "wal");

        // The share is said once for each table, whatever the number of writes.
        Write(db);
        const std::vector<std::string> notices = Database::TakeNotices();
        EXPECT_EQ(notices.size(), share ? 2u : 0u);
        if (share) {
            EXPECT_TRUE(NoticeAbout(notices, (dir / "Items.dat").string() + " is on a network "
                                                                            "file system (nfs)"));
            EXPECT_TRUE(NoticeAbout(notices, (dir / "Made.dat").string()));
        }
        Database::CloseThreadConnections();
    }
}

TEST(TableJournal, AWalTableOnAShareGetsItsRollbackJournalBack) {
    TempDir dir;
    MakeForeignTable(dir);
    test::RunSqliteShell(dir / "Items.dat", "PRAGMA journal_mode=WAL;");
    ASSERT_EQ(ModeOnDisk(dir), "wal\n");
    {
        test::FakeNetworkShare fake(dir.path());
        Database db(dir.path().string());
        Write(db);
        EXPECT_EQ(db.PrepareForWriting("Items"), "delete");
        Database::CloseThreadConnections();
    }
    EXPECT_EQ(ModeOnDisk(dir), "delete\n");
    Database::TakeNotices();
}

// Another program reading the table at the moment of the first write: the write goes ahead in
// the rollback journal (it waits for the reader as any write there does), and a write a second
// later switches the table.
TEST(TableJournal, ATableBusyAtItsFirstWriteIsSwitchedAtALaterOne) {
    TempDir dir;
    MakeForeignTable(dir);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "Items.dat").c_str(), &other), SQLITE_OK);
    sqlite3_stmt* reading = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(other, "SELECT * FROM Items", -1, &reading, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(reading), SQLITE_ROW);  // holds the table's shared lock
    std::thread done([&] {
        std::this_thread::sleep_for(300ms);
        sqlite3_finalize(reading);
    });
    Database db(dir.path().string());
    EXPECT_NO_THROW(Write(db));
    done.join();
    EXPECT_EQ(ModeOnDisk(dir), "delete\n");
    std::this_thread::sleep_for(1100ms);
    Write(db);
    EXPECT_EQ(ModeOnDisk(dir), "wal\n");
    Query q(db);
    q.Add("SELECT Count FROM Items WHERE Code = 'A'");
    q.Open();
    EXPECT_EQ(q.FieldByName("Count").AsInt64(), 2);
    sqlite3_close(other);
    Database::CloseThreadConnections();
}

}  // namespace
}  // namespace tellmark
