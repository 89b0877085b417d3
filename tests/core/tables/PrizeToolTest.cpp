// tellmark-prizes run as a program: what it makes, what it says, and how it exits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tables/PrizeTable.h"
#include "testkit/ChildProcess.h"
#include "testkit/TempDir.h"

namespace tellmark {
namespace {

// TELLMARK_BINARY_DIR comes from the build, so the tool is run from the build tree.
const std::string kPrizes = std::string(TELLMARK_BINARY_DIR) + "/tools/tellmark-prizes";

// The list has a header, so the run passes --skip-first-line and ";" as the delimiter. For numbers
// 1 to 3 the tool prints RanGenStart=1 and RanGenEnd=4: the end is one past the highest number,
// matching DrawRange's excluded high end.
TEST(PrizeTool, MakesTheTableAndTellsWhatIsFree) {
    test::TempDir dir;
    const std::string data = (dir / "data").string();
    test::WriteFileBytes(dir / "prizes.txt", "Number;Amount\n1;25\n2;50.5\n3;100\n");

    auto made = test::RunProgram({kPrizes, "create", data, "--list", (dir / "prizes.txt").string(),
                                  "--delimiter", ";", "--skip-first-line"});
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_NE(made.out.find("3 prizes, numbers 1 to 3"), std::string::npos) << made.out;
    EXPECT_NE(made.out.find("RanGenStart=1 and RanGenEnd=4"), std::string::npos) << made.out;
    EXPECT_EQ(PrizeTable::Status(data).total, 3);

    // --draw-range 3 1 covers numbers 1 and 2 only, so 2 of 2 are free.
    auto status = test::RunProgram({kPrizes, "status", data, "--draw-range", "3", "1"});
    EXPECT_EQ(status.status, 0) << status.err;
    EXPECT_EQ(status.out, "Numbers 1 to 2: 2 of 2 prizes free.\n");

    // The table already exists, so --replace is needed. The range 10..1 is given high end first.
    auto range = test::RunProgram(
        {kPrizes, "create", data, "--range", "10", "1", "--amount", "5", "--replace"});
    EXPECT_EQ(range.status, 0) << range.err;
    status = test::RunProgram({kPrizes, "status", data});
    EXPECT_EQ(status.out, "10 of 10 prizes free (numbers 1 to 10).\n");
}

// Exit status 2 marks a bad command line: a missing option, an unparsable number, an unknown
// command or no arguments. Status 1 marks a failure of the input or data, such as an unreadable or
// empty list, a bad amount or a missing table. Each case also names its message.
TEST(PrizeTool, RefusesBadInputWithAClearMessage) {
    test::TempDir dir;
    const std::string data = (dir / "data").string();
    test::WriteFileBytes(dir / "bad.csv", "1,25\n2,abc\n");
    test::WriteFileBytes(dir / "empty.csv", "\n\n");
    const struct {
        std::vector<std::string> args;
        int status;
        std::string error;
    } cases[] = {
        {{"create", data, "--list", (dir / "bad.csv").string()},
         1,
         "bad.csv, line 2: \"abc\" is not an amount"},
        {{"create", data, "--list", (dir / "empty.csv").string()}, 1, "lists no prize"},
        {{"create", data, "--list", (dir / "missing.csv").string()}, 1, "cannot read"},
        {{"create", data, "--range", "1", "9"}, 2, "--range needs --amount"},
        {{"create", data, "--range", "1", "x", "--amount", "5"}, 2, "\"x\" is not a 32-bit"},
        {{"create", data, "--range", "1", "9", "--amount", "1"}, 1, "must be 2 or more"},
        {{"create", data}, 2, "exactly one of --list and --range"},
        {{"status", data}, 1, "no prize table"},
        {{"remove", data}, 2, "unknown command remove"},
        {{}, 2, "Usage:"},
    };
    for (const auto& c : cases) {
        // argv starts with the program path, followed by the case's arguments.
        std::vector<std::string> argv{kPrizes};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.error);
        auto run = test::RunProgram(argv);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    }
    // Nothing was made by the failed runs.
    EXPECT_FALSE(std::filesystem::exists(dir / "data" / "RanNumbers.dat"));

    // An existing table is kept.
    auto first = test::RunProgram({kPrizes, "create", data, "--range", "1", "3", "--amount", "5"});
    EXPECT_EQ(first.status, 0) << first.err;
    // A second create without --replace exits 1 and keeps the table's 3 rows.
    auto again = test::RunProgram({kPrizes, "create", data, "--range", "1", "9", "--amount", "5"});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("already exists"), std::string::npos) << again.err;
    EXPECT_EQ(PrizeTable::Status(data).total, 3);
}

}  // namespace
}  // namespace tellmark
