// tellmark-items import and export end to end: what a nightly script sees (exit status, summary,
// the error log beside the settings file) and what the saved setup and the flags decide.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ItemRowPrinter.h"
#include "tables/ItemsTable.h"
#include "testkit/ChildProcess.h"
#include "testkit/StoredItems.h"
#include "testkit/TempDir.h"

namespace tellmark {
namespace {

namespace fs = std::filesystem;

// The built program, run as a child process. TELLMARK_BINARY_DIR must be defined when this file is
// compiled.
const std::string kItems = std::string(TELLMARK_BINARY_DIR) + "/tools/tellmark-items";

class ItemsToolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The saved setup that the first import in the first test relies on, written with CR LF
        // line ends. DataPath points the tool at folder_, so Rows() reads the same store the tool
        // writes.
        test::WriteFileBytes(settings_, "[TicketOptions]\r\nDataPath=" + folder_ +
                                            "\r\n[ImportSetup]\r\nSelectedList=Barcode;Price\r\n"
                                            "Delimiter=1\r\nImportOpts=1\r\nSkipFirstLine=1\r\n");
    }

    // Puts the program path and --settings in front of the test's own arguments, so every run
    // reads this test's settings file.
    test::RunResult Items(std::vector<std::string> args) {
        args.insert(args.begin(), {kItems, "--settings", settings_.string()});
        return test::RunProgram(args);
    }

    std::vector<ItemRow> Rows() { return test::StoredItems(folder_); }

    // Declared before the paths below, because members are built in declaration order and each
    // path is built from dir_.
    test::TempDir dir_;
    fs::path settings_ = dir_ / "Tellmark.INI";
    std::string folder_ = (dir_ / "Data").string();
    fs::path file_ = dir_ / "prices.txt";
};

TEST_F(ItemsToolTest, ImportAndExportWithTheSavedSetupUnderTheFlags) {
    const std::optional<std::int32_t> no;
    // The saved setup: Barcode;Price, semicolons, skip, a header.
    test::WriteFileBytes(file_, "header\r\nA;1.5\r\nB;2\r\n");
    // No flags, so the saved setup alone decides. The header is skipped, which leaves 2 of the 3
    // lines.
    test::RunResult r = Items({"import", file_.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("2 lines read"), std::string::npos) << r.out;

    // Flags over the setup: commas, update, no header, another list.
    test::WriteFileBytes(file_, "a,Apple,3\r\nC,Cherry,4\r\n");
    // Each flag overrides its saved counterpart for this run only. The expected rows show that in
    // update mode "a" found the stored "A" regardless of letter case. The row took the file's
    // spelling of the barcode and its description and price, and left Price 2 on B untouched.
    r = Items({"import", file_.string(), "--fields", "Barcode,Description,Price", "--delimiter",
               "comma", "--mode", "update", "--no-skip-first-line"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Rows(), (std::vector<ItemRow>{{1, "a", "Apple", "", 3.0, no, no},
                                            {2, "B", "", "", 2.0, no, no},
                                            {2, "C", "Cherry", "", 4.0, no, no}}));

    const fs::path out = dir_ / "out.csv";
    // An export takes the field list and delimiter from the flags. The expected file starts with
    // the field names and writes an empty description as nothing between the tab and the line end.
    r = Items({"export", out.string(), "--fields", "Barcode,Description", "--delimiter", "tab"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(test::ReadFileBytes(out), "Barcode\tDescription\r\na\tApple\r\nB\t\r\nC\tCherry\r\n");
}

TEST_F(ItemsToolTest, FailedLinesAreLoggedBesideTheSettingsAndTheRunGoesOn) {
    test::WriteFileBytes(file_, "Barcode;Weight;Price\r\nA;1;x\r\nB;1;2\r\nC;1;1,5\r\n");
    // The saved setup still skips the header line. Weight is not a column of the table, and
    // neither "x" nor "1,5" is a price in the saved format, so only B is stored.
    const test::RunResult r = Items({"import", file_.string(), "--fields", "Barcode,Weight,Price"});
    // Status 1 means the run finished but some lines were not stored.
    EXPECT_EQ(r.status, 1);
    const fs::path log = dir_ / "ImportErrors.txt";
    EXPECT_NE(r.out.find("2 lines could not be stored; see " + log.string()), std::string::npos)
        << r.out;
    // The unknown field once, on standard error.
    EXPECT_EQ(r.err, "Field Weight not found in table.\n");
    const std::string logged = test::ReadFileBytes(log);
    // Each log line ends with the source line exactly as read, after a colon and a space.
    EXPECT_NE(logged.find(": A;1;x\r\n"), std::string::npos) << logged;
    EXPECT_NE(logged.find(": C;1;1,5\r\n"), std::string::npos) << logged;
    EXPECT_EQ(Rows().size(), 1u);
}

// Status 2 is for a run that stops before reading or writing anything. It covers a missing input,
// a missing argument, a bad value, an unknown option and an export into a folder that does not
// exist.
TEST_F(ItemsToolTest, ARunThatCannotStartSaysWhyWithStatusTwo) {
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"import", (dir_ / "missing.txt").string()}, "No such file or directory"},
        {{"import"}, "import needs the file's path"},
        {{"import", "x", "--mode", "merge"}, "--mode takes replace, skip or update"},
        {{"export", "x", "--quotes"}, "unknown option --quotes for export"},
        {{"export", (dir_ / "no" / "such" / "folder.csv").string()}, "No such file or directory"},
    };
    for (const auto& c : cases) {
        const test::RunResult r = Items(c.args);
        EXPECT_EQ(r.status, 2) << c.args[0];
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace tellmark
