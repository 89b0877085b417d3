// The export: (field list, delimiter, table) -> file bytes and outcome; and an export read back
// by the import.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ItemRowPrinter.h"
#include "engine/Database.h"
#include "engine/Query.h"
#include "importexport/ImportMessages.h"
#include "importexport/ItemExport.h"
#include "importexport/ItemImport.h"
#include "tables/ItemsTable.h"
#include "testkit/StoredItems.h"
#include "testkit/TempDir.h"

namespace tellmark {
namespace {

namespace fs = std::filesystem;
using End = ExportResult::End;

// The export's host for these tests: progress reports are dropped and cancel is never asked for,
// so every export runs to its end.
class NoHost final : public ExportHost {
  public:
    void Progress(std::int64_t, std::int64_t) override {}
    bool CancelRequested() override { return false; }
};

class ExportTest : public ::testing::Test {
  protected:
    // Every test needs ItemsTable::Check to succeed on the data folder inside its own temporary
    // directory before it reads or writes the items table.
    void SetUp() override { ASSERT_TRUE(ItemsTable::Check(folder_)); }

    // Empties TMItems before inserting, so each loop case starts from its own rows alone; the
    // connection lives only for this call.
    void Replace(const std::vector<ItemRow>& rows) {
        Database db(folder_);
        Query clear(db);
        clear.Add("DELETE FROM TMItems");
        clear.ExecSQL();
        ItemsTable::Insert(db, rows);
    }

    // An empty path means file_. Delimiter 0, 1 and 2 give comma, semicolon and tab, as the
    // expected bytes below show; every export here is written as UTF-8 with "." before decimals.
    ExportResult Export(std::vector<std::string> fields, int delimiter = 0,
                        const fs::path& file = {}) {
        ExportRun run;
        run.setup.SelectedList = std::move(fields);
        run.setup.Delimiter = delimiter;
        run.setup.ImpFileName = (file.empty() ? file_ : file).string();
        run.folder = folder_;
        run.format = {"UTF-8", "."};
        NoHost host;
        return RunExport(run, host);
    }

    // Must stay declared before folder_ and file_, which are built from it, since members are
    // initialised in declaration order.
    test::TempDir dir_;
    std::string folder_ = (dir_ / "data").string();
    fs::path file_ = dir_ / "export.txt";
};

TEST_F(ExportTest, HeaderThenOneLinePerItemInPrimaryOrder) {
    const std::optional<double> none;
    const std::optional<std::int32_t> no;
    // The rows are given out of order: the export sorts by Number, then Barcode, so the lines come
    // as (1,A), (1,B), (2,A), (3,0123).
    const std::vector<ItemRow> items = {
        {3, "0123", "Cola 1L", "", 1.50, 12, 0},
        {1, "B", "", "", 2.0, -4, no},
        {2, "A", "Milk, 1L", "\"Best\"", 0.99, no, 5},
        {1, "A", "first", "", none, 0, no},
    };
    // doNotReadBack counts values holding the delimiter, a double quote or a line break: the comma
    // in "Milk, 1L" under commas gives 1, and the quoted DisplayDesc under tabs gives 1.
    const struct {
        const char* name;
        std::vector<ItemRow> table;
        std::vector<std::string> fields;
        int delimiter;
        std::string file;
        std::int64_t doNotReadBack;
    } cases[] = {
        {"by Number then Barcode; empty fields give adjacent delimiters",
         items,
         {"Barcode", "Description", "Price"},
         0,
         "Barcode,Description,Price\r\nA,first,\r\nB,,2\r\nA,Milk, 1L,0.99\r\n0123,Cola 1L,1.5\r\n",
         1},
        {"integers, and the header as the list spells it",
         items,
         {"number", "TICKETS", "ScanCount", "DisplayDesc"},
         2,
         "number\tTICKETS\tScanCount\tDisplayDesc\r\n1\t0\t\t\r\n1\t-4\t\t\r\n2\t\t5\t\"Best\"\r\n"
         "3\t12\t0\t\r\n",
         1},
        {"an empty table gives the header alone",
         {},
         {"Barcode", "Price"},
         1,
         "Barcode;Price\r\n",
         0},
        {"an empty field list gives an empty header and an empty line per item",
         {items[0], items[1]},
         {},
         0,
         "\r\n\r\n\r\n",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Replace(c.table);
        const ExportResult result = Export(c.fields, c.delimiter);
        EXPECT_EQ(result.end, End::Exported);
        EXPECT_EQ(result.records, static_cast<std::int64_t>(c.table.size()));
        EXPECT_EQ(result.valuesThatDoNotReadBack, c.doNotReadBack);
        EXPECT_EQ(test::ReadFileBytes(file_), c.file);
    }
}

TEST_F(ExportTest, FailuresLeaveWhatWasWritten) {
    Replace({{1, "A", "", "", std::nullopt, std::nullopt, std::nullopt}});
    test::WriteFileBytes(file_, "old content that is replaced\r\n");

    // A field the table lacks fails the export at the first record, after the header is written;
    // the old content is gone either way.
    ExportResult result = Export({"Barcode", "Skip Field"});
    EXPECT_EQ(result.end, End::Failed);
    EXPECT_EQ(test::ReadFileBytes(file_), "Barcode,Skip Field\r\n") << "the header at most";

    const fs::path nowhere = dir_ / "missing" / "export.txt";
    // A folder that does not exist: the file cannot be opened, so nothing is created and the run
    // fails.
    result = Export({"Barcode"}, 0, nowhere);
    EXPECT_EQ(result.end, End::Failed);
    EXPECT_FALSE(result.fileCreated);
    EXPECT_FALSE(fs::exists(nowhere));

    Replace({});
    // With no rows, no record reads the unknown field, so the same list that failed above now
    // exports.
    result = Export({"Barcode", "Skip Field"});
    EXPECT_EQ(result.end, End::Exported) << "no record reads the missing field";
}

TEST_F(ExportTest, TheSuccessMessageCountsWhatWillNotReadBack) {
    EXPECT_EQ(ExportedText(0), "Table was successfully exported!");
    // A nonzero count only adds a sentence; the separators before it are LF CR pairs, as in the
    // other messages.
    EXPECT_EQ(ExportedText(2),
              "Table was successfully exported!\n\r\n\r2 values hold the delimiter, a double "
              "quote or a line break and will not read back as written.");
}

TEST_F(ExportTest, AnExportReadBackByTheImportGivesTheSameItems) {
    const std::vector<ItemRow> items = {
        {1, "0123", "Cola 1L", "Cola", 1.5, 12, std::nullopt},
        {2, "abc", "Caf\xC3\xA9 au lait", "", 1234567.891, std::nullopt, std::nullopt},
        {3, "X-9", "", "Shown", std::nullopt, -3, std::nullopt},
    };
    const std::vector<std::string> fields = {"Barcode", "Description", "DisplayDesc", "Price",
                                             "Tickets"};
    // Each delimiter makes a round trip: export, empty the table, import the file with the same
    // list, compare. Numbers 1 to 3 come back from the import's line counter, since Number is not
    // in the list and the header line is passed over.
    for (const int delimiter : {0, 1, 2}) {
        Replace(items);
        ASSERT_EQ(Export(fields, delimiter).end, End::Exported);
        Replace({});
        // Any warning, message or question during the import fails the test, so the exported text
        // must read back without a single failed line.
        struct Quiet final : ImportHost {
            void Warning(const std::string&) override { ADD_FAILURE(); }
            void Message(const std::string&) override { ADD_FAILURE(); }
            LineAnswer AskContinue(const std::string&) override {
                ADD_FAILURE();
                return LineAnswer::No;
            }
            void Progress(const ImportProgress&) override {}
            bool CancelRequested() override { return false; }
        } host;
        ImportRun run;
        run.setup.SelectedList = fields;
        run.setup.Delimiter = delimiter;
        // The export writes a header line first, even for an empty table, so the import must pass
        // over it.
        run.setup.SkipFirstLine = true;
        run.setup.ImpFileName = file_.string();
        run.errorLog = dir_ / "ImportErrors.txt";
        run.format = {"UTF-8", "."};
        PlainItemsTable table(folder_);
        EXPECT_EQ(RunImport(run, table, host).end, ImportResult::End::Completed);
        EXPECT_EQ(test::StoredItems(folder_), items) << "delimiter " << delimiter;
    }
}

}  // namespace
}  // namespace tellmark
