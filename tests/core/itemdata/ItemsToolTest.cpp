// tellmark-items end to end: renumber and reset-scanned on the table of the settings' data folder,
// their one-line summaries, and the exit statuses.
#include <gtest/gtest.h>

#include "ItemsFixture.h"
#include "testkit/ChildProcess.h"

namespace tellmark {
namespace {

// The path is built from the build folder, so each test runs the built program as a child process
// and checks only its output and exit status.
const std::string kItems = std::string(TELLMARK_BINARY_DIR) + "/tools/tellmark-items";

TEST(ItemsTool, RenumbersAndResetsTheTableOfTheSettings) {
    ItemsFixture table({Item(7, "9", 4), Item(8, "10", -1), Item(9, "A1", 0)});
    test::TempDir dir;
    const std::string settings = (dir / "tellmark.INI").string();
    // The tool is told where the table lives only through this settings file, which the runs below
    // pass with --settings.
    test::WriteFileBytes(settings, "[TicketOptions]\r\nDataPath=" + table.Folder() + "\r\n");

    auto renumber = test::RunProgram({kItems, "--settings", settings, "renumber"});
    EXPECT_EQ(renumber.status, 0) << renumber.err;
    // Barcodes sort as text, so "10" comes before "9" and "A1" is last; all three items change
    // number, which the summary reports as 3 numbers changed.
    EXPECT_EQ(renumber.out, "Renumbered 3 items in barcode order in " + table.Folder() +
                                ": 3 numbers changed.\n");
    EXPECT_EQ(renumber.err, "");  // no progress line off a terminal
    EXPECT_EQ(table.NumbersByBarcode(),
              (std::map<std::string, std::int32_t>{{"10", 1}, {"9", 2}, {"A1", 3}}));

    auto reset = test::RunProgram({kItems, "--settings", settings, "reset-scanned"});
    EXPECT_EQ(reset.status, 0) << reset.err;
    // The summary counts a single reset item, and the expected counts still hold a -1, so
    // reset-scanned leaves that value as it is.
    EXPECT_EQ(reset.out, "Reset the scan count of 1 item in " + table.Folder() + ".\n");
    std::vector<std::optional<std::int32_t>> counts;
    for (const ItemRow& row : table.Items())
        counts.push_back(row.ScanCount);
    EXPECT_EQ(counts, (std::vector<std::optional<std::int32_t>>{-1, 0, 0}));
}

TEST(ItemsTool, WrongCommandLinesAndAnUnusableFolder) {
    test::TempDir dir;
    const std::string settings = (dir / "tellmark.INI").string();
    // A data folder that cannot be made: a file stands in its place.
    test::WriteFileBytes(dir / "file", "x");
    test::WriteFileBytes(settings,
                         "[TicketOptions]\r\nDataPath=" + (dir / "file").string() + "/Data\r\n");
    // Status 2 marks a wrong command line (an extra argument, an unknown command, or no --settings
    // at all); status 1 marks a run that got as far as the unusable data folder.
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"--settings", settings, "renumber", "extra"}, 2},
        {{"--settings", settings, "shuffle"}, 2},
        {{"renumber"}, 2},
        {{"--settings", settings, "renumber"}, 1},
        {{"--settings", settings, "reset-scanned"}, 1},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {kItems};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        auto run = test::RunProgram(argv);
        EXPECT_EQ(run.status, c.status) << c.args.back() << ": " << run.err;
        // Every failure, whatever its status, must explain itself on standard error.
        EXPECT_NE(run.err, "");
    }
    auto failed = test::RunProgram({kItems, "--settings", settings, "renumber"});
    // rfind from position 0 can only match at the very start, so this checks that the error text
    // begins with the table message.
    EXPECT_EQ(failed.err.rfind("Error opening the Items table. (", 0), 0u) << failed.err;
}

}  // namespace
}  // namespace tellmark
