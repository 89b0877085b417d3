// The item-table look-up: the answer texts, the scan count and its locking.
#include "sources/ItemPriceLookup.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "engine/Database.h"
#include "engine/Query.h"
#include "tables/ItemsTable.h"
#include "testkit/ChildProcess.h"
#include "testkit/FakeNetworkShare.h"
#include "testkit/SqliteShell.h"
#include "testkit/TempDir.h"

namespace tellmark {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

const std::string k17 = "ABCDEFGHIJKLMNOPQ";
const std::string k40 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";
const std::string k60 = k40 + "efghijklmnopqrstuvwx";

class ItemLookup : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(ItemsTable::Check(dir.path().string()));
        // Written as another program would, with null texts.
        Exec(
            "INSERT INTO TMItems (Number, Barcode, Description, DisplayDesc, Price, Tickets, "
            "ScanCount) VALUES "
            "(1, '123', 'WIDGET', '', 3.5, 25, 7), "
            "(2, '', 'NO CODE', NULL, 1, 2, NULL), "
            "(3, 'O''BRIEN', 'IRISH', NULL, 1234.5, NULL, NULL), "
            "(4, 'MUG', 'COFFEE MUG', '', NULL, NULL, NULL), "
            "(5, 'L17', 'x', '" +
            k17 +
            "', 1, 1, NULL), "
            "(6, 'L18', 'x', '" +
            k17 +
            "R', 1, 1, NULL), "
            "(7, 'L40', 'x', '" +
            k40 +
            "', 1, 1, NULL), "
            "(8, 'L60', '" +
            k60 +
            "', '', 1, 1, NULL), "
            "(9, 'ABC', 'UPPER', NULL, 1, 1, NULL), "
            "(10, 'DUP', 'FIRST', NULL, 1, 1, NULL), "
            "(11, 'DUP', 'SECOND', NULL, 1, 1, NULL)");
        settings.TicketDataPath = dir.path().string();
    }
    void Exec(const std::string& sql) {
        Database db(dir.path().string());
        Query q(db);
        q.Add(sql);
        q.ExecSQL();
    }
    FieldValue Count(int number) {
        Database db(dir.path().string());
        Query q(db);
        q.Add("SELECT ScanCount FROM TMItems WHERE Number = " + std::to_string(number));
        q.Open();
        return q.FieldByName("ScanCount");
    }
    bool Lookup(const std::string& code, std::string& first, std::string& second,
                std::string& value) {
        return ItemPriceLookup(tTellmarkUnit{}, code, first, second, value, settings,
                               MoneyFormat::UnitedStates());
    }
    TempDir dir;
    HeldSettings settings;
};

TEST_F(ItemLookup, AnswersAndCounts) {
    struct Case {
        std::string code;
        bool removeZeros;
        int displayInfoType;
        bool found;
        std::string first, second, value;
        int number;            // the row whose count rises
        std::int64_t counted;  // its count afterwards
    };
    const Case cases[] = {
        {"123", false, 0, true, "WIDGET", "", "25", 1, 8},
        {"000123", true, 0, true, "WIDGET", "", "25", 1, 9},
        {"000123", false, 0, false, "", "", "", 1, 9},
        {"0000", true, 0, true, "NO CODE", "", "2", 2, 1},   // zeros only: the empty code
        {"O'BRIEN", false, 0, true, "IRISH", "", "", 3, 1},  // null tickets: empty
        {"O'BRIEN", false, 1, true, "IRISH", "", "$1,234.50", 3, 2},
        {"123", false, 1, true, "WIDGET", "", "$3.50", 1, 10},
        {"MUG", false, 2, true, "COFFEE MUG", "", "$0.00", 4, 1},  // null price is zero
        {"L17", false, 0, true, k17, "", "1", 5, 1},
        {"L18", false, 0, true, k17, "R", "1", 6, 1},
        {"L40", false, 0, true, k17, k40.substr(17), "1", 7, 1},
        {"L60", false, 0, true, k17, k60.substr(17, 40), "1", 8, 1},
        {"abc", false, 0, false, "", "", "", 9, 0},  // codes compare exactly
        {"MISSING", false, 0, false, "", "", "", 9, 0},
    };
    for (const auto& c : cases) {
        settings.RemoveZeros = c.removeZeros;
        settings.DisplayInfoType = c.displayInfoType;
        std::string first, second, value;
        EXPECT_EQ(Lookup(c.code, first, second, value), c.found) << c.code;
        EXPECT_EQ(first, c.first) << c.code;
        EXPECT_EQ(second, c.second) << c.code;
        EXPECT_EQ(value, c.value) << c.code;
        EXPECT_EQ(Count(c.number).AsInt64(), c.counted) << c.code;
    }
}

TEST_F(ItemLookup, TwoItemsWithOneCodeCountOnlyTheFirst) {
    std::string first, second, value;
    ASSERT_TRUE(Lookup("DUP", first, second, value));
    const bool firstAnswered = first == "FIRST";
    EXPECT_TRUE(firstAnswered || first == "SECOND");
    EXPECT_EQ(Count(firstAnswered ? 10 : 11).AsInt64(), 1);
    EXPECT_TRUE(Count(firstAnswered ? 11 : 10).IsNull());
}

TEST_F(ItemLookup, AMissingTableOrFolderIsNotFound) {
    std::string first, second, value;
    settings.TicketDataPath = (dir / "elsewhere").string();
    EXPECT_FALSE(Lookup("123", first, second, value));
    settings.TicketDataPath = "";
    EXPECT_FALSE(Lookup("123", first, second, value));
    settings.TicketDataPath = dir.path().string();
    Database(dir.path().string()).DeleteTable("TMItems");
    EXPECT_FALSE(Lookup("123", first, second, value));
}

TEST_F(ItemLookup, ConcurrentScansLoseNoCount) {
    constexpr int kThreads = 50, kScans = 200;
    std::atomic<int> failures{0}, later{0};  // answered not found; counted after the answer
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kScans; ++i) {
                std::string first, second, value;
                StoreOutcome counted;
                if (!ItemPriceLookup(tTellmarkUnit{}, "MUG", first, second, value, settings,
                                     MoneyFormat::UnitedStates(), &counted))
                    ++failures;
                later += counted.stored != StoreOutcome::Stored::Now;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(later, 0);
    EXPECT_EQ(Count(4).AsInt64(), kThreads * kScans);
}

// The table's write lock held for long, by another thread's edit or by another program's write
// transaction: every item is still answered at once with its item (the count waits for no lock),
// and the counts are stored once the lock is let go, none lost.
TEST_F(ItemLookup, ATableLockedForLongStillAnswersAndCountsOnceFree) {
    enum class Holder { Edit, OtherProgram };
    for (const Holder holder : {Holder::Edit, Holder::OtherProgram}) {
        SCOPED_TRACE(holder == Holder::Edit ? "another thread's edit" : "another program");
        const std::int64_t before = Count(1).AsInt64();
        std::atomic<bool> holding{false}, release{false};
        std::thread writer([&] {
            if (holder == Holder::Edit) {
                Database db(dir.path().string());
                Query q(db);
                q.SetRequestLive(true);
                ItemsTable::SelectByBarcode(q, "MUG");
                q.Open();
                q.Edit();
                q.SetField("ScanCount", FieldValue(100));
                holding = true;
                while (!release)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                q.Cancel();
            } else {
                sqlite3* other = nullptr;
                sqlite3_open((dir / "TMItems.dat").c_str(), &other);
                sqlite3_exec(other, "BEGIN IMMEDIATE; UPDATE TMItems SET Tickets = 0 WHERE 0",
                             nullptr, nullptr, nullptr);
                holding = true;
                while (!release)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
                sqlite3_close(other);
            }
        });
        while (!holding)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        constexpr int kScans = 20;
        for (int i = 0; i < kScans; ++i) {
            std::string first, second, value;
            StoreOutcome counted;
            ASSERT_TRUE(ItemPriceLookup(tTellmarkUnit{}, "123", first, second, value, settings,
                                        MoneyFormat::UnitedStates(), &counted));
            EXPECT_EQ(first, "WIDGET");
            EXPECT_EQ(counted.stored, StoreOutcome::Stored::Later);
        }
        EXPECT_EQ(Count(1).AsInt64(), before);
        release = true;
        writer.join();
        for (int wait = 0; wait < 500 && Count(1).AsInt64() != before + kScans; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(Count(1).AsInt64(), before + kScans);
        EXPECT_TRUE(Count(4).IsNull());  // the holder's change of MUG was let go
    }
}

// On a network share the table keeps its rollback journal, in which another program's write can
// keep every reader out: a scan that cannot read the table within the engine's lock wait is not
// found (never another item's answer); once the lock is gone scans answer and count again.
TEST(ItemLookupOnAShare, ATableThatCannotBeReadIsNotFoundUntilItIsFree) {
    TempDir dir;
    test::FakeNetworkShare share(dir.path());
    test::RunSqliteShell(dir / "TMItems.dat", test::ForeignItemsTableSql(3));
    HeldSettings settings;
    settings.TicketDataPath = dir.path().string();
    settings.DisplayInfoType = 0;
    auto lookup = [&](std::string& first) {
        std::string second, value;
        return ItemPriceLookup(tTellmarkUnit{}, "100000002", first, second, value, settings);
    };
    std::string first;
    ASSERT_TRUE(lookup(first));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "TMItems.dat").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    first.clear();
    EXPECT_FALSE(lookup(first));
    EXPECT_EQ(first, "");
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    ASSERT_TRUE(lookup(first));
    EXPECT_EQ(first, "ITEM NUMBER 2");
    Database db(dir.path().string());
    Query q(db);
    ItemsTable::SelectByBarcode(q, "100000002");
    q.Open();
    EXPECT_EQ(q.FieldByName("ScanCount").AsInt64(), 2);
    EXPECT_EQ(db.PrepareForWriting("TMItems"), "delete");
    Database::CloseThreadConnections();
    Database::TakeNotices();
}

// A table that this process cannot write (as an ordinary user: root writes anything): a read-only
// table file, a read-only folder (with the table in its rollback journal or in WAL mode), and a
// folder that becomes read-only while the server uses a WAL table. Every item is answered, the
// operator is told once that counts cannot be stored, and nothing crashes.
TEST(ItemLookupReadOnly, ItemsAreAnsweredAndTheOperatorToldOnce) {
    enum class Case {
        ReadOnlyFile,
        ReadOnlyFolderRollback,
        ReadOnlyFolderWal,
        FolderLaterReadOnly
    };
    const struct {
        const char* name;
        Case what;
    } cases[] = {
        {"read-only table file", Case::ReadOnlyFile},
        {"read-only folder, rollback journal", Case::ReadOnlyFolderRollback},
        {"read-only folder, WAL", Case::ReadOnlyFolderWal},
        {"folder made read-only while in use", Case::FolderLaterReadOnly},
    };
    constexpr uid_t kUser = 65534;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path data = dir / "data";
        fs::create_directory(data);
        const fs::path file = data / "TMItems.dat";
        test::RunSqliteShell(file, test::ForeignItemsTableSql(3));
        if (c.what != Case::ReadOnlyFolderRollback)
            test::RunSqliteShell(file, "PRAGMA journal_mode=WAL;");
        fs::permissions(dir.path(),
                        fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        switch (c.what) {
            case Case::ReadOnlyFile:  // root's file, 0644, in a folder anyone may write
                fs::permissions(data, fs::perms::all);
                break;
            case Case::ReadOnlyFolderRollback:
            case Case::ReadOnlyFolderWal:  // the user's file in root's folder, 0755
                ASSERT_EQ(::chown(file.c_str(), kUser, kUser), 0);
                break;
            case Case::FolderLaterReadOnly:  // the user's folder and file
                ASSERT_EQ(::chown(data.c_str(), kUser, kUser), 0);
                ASSERT_EQ(::chown(file.c_str(), kUser, kUser), 0);
                break;
        }
        Database::CloseThreadConnections();  // nothing of the table open across the fork
        const std::optional<std::string> seen = test::RunAsOrdinaryUser([&] {
            HeldSettings settings;
            settings.UseTicketOption = true;
            settings.TicketDataPath = data.string();
            settings.DisplayInfoType = 0;
            ItemPriceSource source;
            std::string out;
            for (int n = 0; n < 6; ++n) {
                if (c.what == Case::FolderLaterReadOnly && n == 3)
                    fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec);
                const LookupResult r = source.Lookup(tTellmarkUnit{}, "100000001", settings);
                out += r.found ? r.description : "NOT FOUND";
                out += r.operatorMessage.empty() ? "\n" : " | " + r.operatorMessage + "\n";
            }
            return out;
        });
        ASSERT_TRUE(seen.has_value());
        std::vector<std::string> lines;
        for (std::size_t at = 0; at < seen->size();) {
            const std::size_t end = seen->find('\n', at);
            lines.push_back(seen->substr(at, end - at));
            at = end + 1;
        }
        ASSERT_EQ(lines.size(), 6u) << *seen;
        int told = 0;
        for (const std::string& line : lines) {
            EXPECT_TRUE(line.starts_with("ITEM NUMBER 1")) << line;
            told += line.find("Scan counts cannot be stored") != std::string::npos;
        }
        // A folder that only later turns read-only still takes the WAL table's counts: its files
        // are there and writable.
        EXPECT_EQ(told, c.what == Case::FolderLaterReadOnly ? 0 : 1) << *seen;
        fs::permissions(data, fs::perms::all);
    }
}

TEST(ItemPriceSource, FillsTheLookupResult) {
    TempDir dir;
    ASSERT_TRUE(ItemsTable::Check(dir.path().string()));
    Database db(dir.path().string());
    ItemsTable::Insert(db, {{1, "9", "BLUE WIDGET", "BLUE WIDGET EXTRA LARGE", 4.99, {}, {}}});
    HeldSettings settings;
    settings.UseTicketOption = true;
    settings.TicketDataPath = dir.path().string();
    settings.DisplayInfoType = 1;
    ItemPriceSource source(MoneyFormat::UnitedStates());
    const LookupResult r = source.Lookup(tTellmarkUnit{}, "9", settings);
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.description, "BLUE WIDGET EXTRA");
    EXPECT_EQ(r.secondLine, " LARGE");
    EXPECT_EQ(r.price, "$4.99");
    EXPECT_FALSE(r.onSale);
}

}  // namespace
}  // namespace tellmark
