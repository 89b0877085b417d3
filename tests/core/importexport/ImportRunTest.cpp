// One import run: (setup, table, file, answers) -> (table, error log, what the user was asked).
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "ItemRowPrinter.h"
#include "engine/Database.h"
#include "engine/Query.h"
#include "importexport/ImportErrorLog.h"
#include "importexport/ImportMessages.h"
#include "importexport/ItemImport.h"
#include "tables/ItemsTable.h"
#include "testkit/StoredItems.h"
#include "testkit/TempDir.h"

namespace tellmark {
namespace {

namespace fs = std::filesystem;
using End = ImportResult::End;

// Answers the run's questions from a script and writes down what it was asked, in order:
// "W:" a warning, "M:" a message, "?" + the failed line of a question.
class ScriptedHost final : public ImportHost {
  public:
    // Answers are used front first; once they run out every further question is answered No.
    std::deque<LineAnswer> answers;
    std::vector<std::string> asked;
    std::function<void()> onQuestion;  // called as the question is asked
    std::function<bool()> cancel = [] { return false; };
    int reports = 0;

    void Warning(const std::string& text) override { asked.push_back("W:" + text); }
    void Message(const std::string& text) override { asked.push_back("M:" + text); }
    // Keeps only the failed line, cut between the fixed lead-in and the next "\n\r": "...following
    // line: \n\rB,x\n\r..." is recorded as "?B,x". The hook runs before the answer is taken.
    LineAnswer AskContinue(const std::string& text) override {
        const std::string before = "The error is in the following line: \n\r";
        const std::size_t start = text.find(before) + before.size();
        asked.push_back("?" + text.substr(start, text.find("\n\r", start) - start));
        if (onQuestion)
            onQuestion();
        if (answers.empty())
            return LineAnswer::No;
        const LineAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void Progress(const ImportProgress&) override { ++reports; }
    bool CancelRequested() override { return cancel(); }
};

class ImportRunTest : public ::testing::Test {
  protected:
    // Each test needs ItemsTable::Check to succeed on its own data folder first; table_ is built
    // on that same folder.
    void SetUp() override { ASSERT_TRUE(ItemsTable::Check(folder_)); }

    // The import of the file's bytes with the setup (its file name set here).
    ImportResult Import(ImportSetup setup, const std::string& bytes, ScriptedHost& host) {
        // The bytes go to file_ as they are, so encodings and line ends reach the reader
        // unchanged; the error log and the UTF-8, "." format are the same for every call.
        test::WriteFileBytes(file_, bytes);
        setup.ImpFileName = file_.string();
        ImportRun run;
        run.setup = std::move(setup);
        run.errorLog = log_;
        run.format = {"UTF-8", "."};
        return RunImport(run, table_, host);
    }

    // Adds rows without clearing; callers empty the table first where the starting rows matter.
    void Fill(const std::vector<ItemRow>& rows) {
        Database db(folder_);
        ItemsTable::Insert(db, rows);
    }

    // The failed lines of the error log, each checked for its time and ": " first.
    std::vector<std::string> Logged() const {
        std::vector<std::string> lines;
        const std::string text = test::ReadFileBytes(log_);
        // The last two characters of the time are left out of the comparison, so a log line
        // written a few seconds earlier still matches.
        const std::string time = LogTime(std::time(nullptr));
        std::size_t start = 0;
        for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos;
             start = end + 2) {
            const std::string line = text.substr(start, end - start);
            // The date and time of now, give or take the seconds.
            EXPECT_EQ(line.substr(0, time.size() - 2), time.substr(0, time.size() - 2)) << line;
            // Searching from the end of the compared part skips any ": " inside the time; the text
            // after it is kept whole, even if it holds ": " itself.
            lines.push_back(line.substr(line.find(": ", time.size() - 2) + 2));
        }
        // The loop stops after the last CR LF, so any text after it would leave start short of the
        // end.
        EXPECT_EQ(start, text.size()) << "every log line ends with CR LF";
        return lines;
    }

    // Order matters: dir_ first, then the paths built from it, and table_ last since it is built
    // from folder_.
    test::TempDir dir_;
    std::string folder_ = (dir_ / "data").string();
    fs::path file_ = dir_ / "items.txt";
    fs::path log_ = dir_ / kErrorLogName;
    PlainItemsTable table_{folder_};
};

// Defaults: append with update, no quotes, no header line, delimiter 0 (comma).
ImportSetup Fields(std::vector<std::string> fields, int options = kAppendUpdate,
                   bool quotes = false, bool skipFirstLine = false, int delimiter = 0) {
    ImportSetup setup;
    setup.SelectedList = std::move(fields);
    setup.ImportOpts = options;
    setup.TextHasQuotes = quotes;
    setup.SkipFirstLine = skipFirstLine;
    setup.Delimiter = delimiter;
    return setup;
}

// Little-endian bytes after the byte-order mark FF FE; each code unit is written low byte first.
std::string Utf16Le(const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

// From the cases: barcodes match regardless of letter case yet keep their blanks, and the stored
// barcode takes the line's spelling ("AB12" becomes "ab12"); a new record gets the line counter as
// Number, counting blank and failed lines but not a passed-over header; fields not in the list
// keep their values on update.
TEST_F(ImportRunTest, LinesIntoTheTable) {
    using Y = LineAnswer;
    const std::optional<double> none;
    const std::optional<std::int32_t> no;
    const std::string fifty(50, 'd');
    const struct {
        const char* name;
        std::vector<ItemRow> before;
        ImportSetup setup;
        std::string file;
        std::vector<LineAnswer> answers;
        std::vector<ItemRow> after;
        std::vector<std::string> logged = {};
        std::vector<std::string> asked = {};
        End end = End::Completed;
    } cases[] = {
        {"update: the record found takes the line's fields, the rest are new and numbered by the "
         "line counter",
         {{1, "AB12", "Old", "Shown", 1.0, 5, 7}},
         Fields({"Barcode", "Description", "Price"}),
         "ab12,New,2.5\r\nX1,Other,3\r\n",
         {},
         {{1, "ab12", "New", "Shown", 2.5, 5, 7}, {2, "X1", "Other", "", 3.0, no, no}}},
        {"replace: every record goes first; of two lines with one barcode the first wins",
         {{1, "OLD", "gone", "", none, no, no}},
         Fields({"Barcode", "Description"}, kOverwriteReplace),
         "A,x\nB,y\na,z\n",
         {},
         {{1, "A", "x", "", none, no, no}, {2, "B", "y", "", none, no, no}}},
        {"skip: a record found stays as it is",
         {{5, "A", "keep", "", none, no, no}},
         Fields({"Barcode", "Description"}, kAppendSkip),
         "a,new\nB,b",
         {},
         {{2, "B", "b", "", none, no, no}, {5, "A", "keep", "", none, no, no}}},
        {"update: a second line with one barcode updates the record the first made",
         {},
         Fields({"Barcode", "Tickets"}),
         "A,1\nA,2\n",
         {},
         {{1, "A", "", "", none, 2, no}}},
        {"blanks are kept: a barcode with a blank first is another barcode",
         {{1, "A1", "", "", none, no, no}},
         Fields({"Barcode", "Tickets"}, kAppendSkip),
         " A1,4\n",
         {},
         {{1, " A1", "", "", none, 4, no}, {1, "A1", "", "", none, no, no}}},
        {"the header is passed over unread; a blank line counts",
         {},
         Fields({"Barcode", "Description"}, kAppendUpdate, false, true),
         "Price;Nothing\r\nA,x\r\n\r\nB,y",
         {},
         {{1, "A", "x", "", none, no, no}, {3, "B", "y", "", none, no, no}}},
        {"a short line clears the number fields and empties the text fields it lacks",
         {{1, "A", "desc", "", 1.5, 3, 9}},
         Fields({"Barcode", "Description", "Price", "Tickets"}),
         "A\n",
         {},
         {{1, "A", "", "", none, no, 9}}},
        {"quotes: a quoted field holds the delimiter, an unquoted text keeps its letters, a quoted "
         "number fails the line",
         {},
         Fields({"Barcode", "Description", "Price"}, kAppendUpdate, true),
         "\"B1\",\"12,5 Cola\",1.99\nB2,Cola,2\nB3,x,\"3\"\n",
         {Y::Yes},
         {{1, "B1", "12,5 Cola", "", 1.99, no, no}, {2, "B2", "Cola", "", 2.0, no, no}},
         {"B3,x,\"3\""},
         {"?B3,x,\"3\""}},
        {"semicolons; the quoted barcode meets the record between the quotes",
         {{4, "Q1", "old", "", none, no, no}},
         Fields({"Barcode", "Description"}, kAppendUpdate, true, false, 1),
         "\"Q1\";\"new\"",
         {},
         {{4, "Q1", "new", "", none, no, no}}},
        {"tabs, and a UTF-16 file",
         {},
         Fields({"Barcode", "Description"}, kAppendUpdate, false, false, 2),
         Utf16Le(u"C1\tCaf\u00e9\r\n"),
         {},
         {{1, "C1", "Caf\xC3\xA9", "", none, no, no}}},
        {"a field list without Barcode stores nothing and logs nothing; replace leaves the table "
         "empty",
         {{1, "A", "", "", none, no, no}},
         Fields({"Description", "Price"}, kOverwriteReplace),
         "x,1\ny,2\n",
         {},
         {}},
        {"widths: a description is cut to 40 characters, a barcode to 18, and so is the key",
         {{1, "123456789012345678", "old", "", none, no, no}},
         Fields({"Barcode", "Description"}),
         "12345678901234567890," + fifty + "\nB," + fifty + "\n",
         {},
         {{1, "123456789012345678", std::string(40, 'd'), "", none, no, no},
          {2, "B", std::string(40, 'd'), "", none, no, no}}},
        {"failed lines answered Yes, then Yes to All: three logged, two asked",
         {},
         Fields({"Barcode", "Price"}),
         "A,1x\nB,x\nC,1,99\nD,4\nE,$1\n",
         {Y::Yes, Y::YesToAll},
         {{3, "C", "", "", 1.0, no, no}, {4, "D", "", "", 4.0, no, no}},
         {"A,1x", "B,x", "E,$1"},
         {"?A,1x", "?B,x"}},
        {"No stops the run; the records before it stay",
         {},
         Fields({"Barcode", "Price"}),
         "A,1\nB,x\nC,2\n",
         {Y::No},
         {{1, "A", "", "", 1.0, no, no}},
         {"B,x"},
         {"?B,x"},
         End::StoppedByNo},
        {"a field the table lacks and a skip field in lower case are named once each, on the "
         "first line",
         {},
         Fields({"Barcode", "Weight", "skip field", "Price", "Skip Field"}),
         "A,1,2,3,4\nB,1,2,5,6\n",
         {},
         {{1, "A", "", "", 3.0, no, no}, {2, "B", "", "", 5.0, no, no}},
         {},
         {"W:Field Weight not found in table.", "W:Field skip field not found in table."}},
        {"a line that fails before the unknown field is reached: the warning comes with the next",
         {},
         Fields({"Barcode", "Price", "Weight"}),
         "A,x,1\nB,2,1\n",
         {Y::Yes},
         {{2, "B", "", "", 2.0, no, no}},
         {"A,x,1"},
         {"?A,x,1", "W:Field Weight not found in table."}},
        {"Number in the field list overrides the counter; empty, it leaves none",
         {},
         Fields({"Number", "Barcode"}),
         "7,A\n,B\n",
         {},
         {{0, "B", "", "", none, no, no}, {7, "A", "", "", none, no, no}}},
        {"an empty file changes nothing and says nothing",
         {{1, "A", "", "", none, no, no}},
         Fields({"Barcode"}, kAppendSkip),
         "",
         {},
         {{1, "A", "", "", none, no, no}}},
        {"a header alone under replace leaves the table empty",
         {{1, "A", "", "", none, no, no}},
         Fields({"Barcode"}, kOverwriteReplace, false, true),
         "Barcode\r\n",
         {},
         {}},
    };
    // Each case empties the table, puts in its before rows and deletes the old log, so the table,
    // the log and the questions checked come from this case alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            Database db(folder_);
            Query clear(db);
            clear.Add("DELETE FROM TMItems");
            clear.ExecSQL();
        }
        Fill(c.before);
        fs::remove(log_);
        ScriptedHost host;
        host.answers.assign(c.answers.begin(), c.answers.end());
        const ImportResult result = Import(c.setup, c.file, host);
        EXPECT_EQ(result.end, c.end);
        EXPECT_EQ(test::StoredItems(folder_), c.after);
        EXPECT_EQ(Logged(), c.logged);
        EXPECT_EQ(host.asked, c.asked);
        // Checked after every case, so the run that ends on No must also leave IndexName empty.
        EXPECT_EQ(table_.IndexName(), "") << "the index is restored";
    }
}

TEST_F(ImportRunTest, AFailedLineAsksWithEveryRecordBeforeItStoredAndNoneLost) {
    // Far more lines than one transaction holds, then a failure, then more.
    std::string file;
    for (int i = 1; i <= 9000; ++i)
        file += "B" + std::to_string(i) + "," + std::to_string(i) + "\n";
    // BAD fails its Tickets value, then LAST shows the run went on after the Yes.
    file += "BAD,x\nLAST,1\n";
    ScriptedHost host;
    host.answers = {LineAnswer::Yes};
    // Filled in by onQuestion at the moment of the question: how many items are stored then and
    // how often table_ was refreshed.
    std::int64_t storedAtQuestion = -1;
    int refreshesAtQuestion = -1;
    // Runs inside AskContinue, while the run waits for the answer, and opens its own connection to
    // count what is already stored.
    host.onQuestion = [&] {
        Database db(folder_);
        storedAtQuestion = ItemsTable::Count(db);
        refreshesAtQuestion = table_.Refreshes();
    };
    const ImportResult result = Import(Fields({"Barcode", "Tickets"}), file, host);
    // All 9000 lines before BAD are stored by the time of the question, and the table has been
    // refreshed at least once.
    EXPECT_EQ(storedAtQuestion, 9000);
    EXPECT_GT(refreshesAtQuestion, 0);
    EXPECT_EQ(result.end, End::Completed);
    // 9002 lines are read, 9001 added and 1 failed; LAST gets Number 9002 because the failed line
    // still moves the counter.
    EXPECT_EQ(result.lines, 9002);
    EXPECT_EQ(result.added, 9001);
    EXPECT_EQ(result.failed, 1);
    const auto rows = test::StoredItems(folder_);
    ASSERT_EQ(rows.size(), 9001u);
    EXPECT_EQ(rows.back(), (ItemRow{9002, "LAST", "", "", std::nullopt, 1, std::nullopt}));
    EXPECT_EQ(Logged(), std::vector<std::string>{"BAD,x"});
}

// CancelRequested is true from the start, yet the run stores some lines before stopping: between 1
// and 19999, with exactly as many stored as lines counted, so the transaction stored before the
// stop is kept whole.
TEST_F(ImportRunTest, CancelStopsAfterAStoredTransactionAndKeepsIt) {
    std::string file;
    for (int i = 1; i <= 20000; ++i)
        file += "B" + std::to_string(i) + "\n";
    ScriptedHost host;
    host.cancel = [] { return true; };
    const ImportResult result = Import(Fields({"Barcode"}), file, host);
    EXPECT_EQ(result.end, End::Cancelled);
    // A cancelled run leaves the dialog open, unlike a run that never starts.
    EXPECT_FALSE(result.ClosesDialog());
    EXPECT_GT(result.lines, 0);
    EXPECT_LT(result.lines, 20000);
    EXPECT_EQ(static_cast<std::int64_t>(test::StoredItems(folder_).size()), result.lines);
    EXPECT_EQ(table_.IndexName(), "");
}

TEST_F(ImportRunTest, UpdateWritesOnlyWhatChanged) {
    Fill({{1, "A", "same", "", 1.5, 2, 7}, {2, "B", "same", "", 1.5, 2, 7}});
    ScriptedHost host;
    const ImportResult result =
        Import(Fields({"Barcode", "Description", "Price"}), "A,same,1.5\nB,same,2\n", host);
    // A's fields all equal the stored ones and count as unchanged; B's price going from 1.5 to 2
    // counts as updated, and Tickets and ScanCount, not in the list, keep 2 and 7.
    EXPECT_EQ(result.unchanged, 1);
    EXPECT_EQ(result.updated, 1);
    EXPECT_EQ(test::StoredItems(folder_), (std::vector<ItemRow>{{1, "A", "same", "", 1.5, 2, 7},
                                                                {2, "B", "same", "", 2.0, 2, 7}}));
}

TEST_F(ImportRunTest, AFileThatCannotBeReadChangesNothing) {
    Fill({{1, "A", "", "", std::nullopt, std::nullopt, std::nullopt}});
    ScriptedHost host;
    ImportRun run;
    // Replace with a file that is not there: the run ends NotStarted after one message, and the
    // one row is still stored.
    run.setup = Fields({"Barcode"}, kOverwriteReplace);
    run.setup.ImpFileName = (dir_ / "missing.txt").string();
    run.errorLog = log_;
    const ImportResult result = RunImport(run, table_, host);
    EXPECT_EQ(result.end, End::NotStarted);
    EXPECT_TRUE(result.ClosesDialog());
    ASSERT_EQ(host.asked.size(), 1u);
    EXPECT_EQ(host.asked[0].rfind(std::string("M:") + kCannotImport, 0), 0u) << host.asked[0];
    EXPECT_EQ(test::StoredItems(folder_).size(), 1u);
    EXPECT_EQ(table_.IndexName(), "");
}

TEST_F(ImportRunTest, ALogThatCannotBeWrittenIsSaidOnceAndTheRunGoesOn) {
    // A folder at the log's path makes the log impossible to create; the run says so once, before
    // its first question, and goes on; YesToAll then passes over B,x unasked, so only C is stored.
    fs::create_directory(log_);  // a folder where the log would go
    ScriptedHost host;
    host.answers = {LineAnswer::YesToAll};
    const ImportResult result = Import(Fields({"Barcode", "Price"}), "A,x\nB,y\nC,1\n", host);
    EXPECT_EQ(result.end, End::Completed);
    EXPECT_EQ(host.asked,
              (std::vector<std::string>{"M:" + std::string(kErrorLogNotCreated), "?A,x"}));
    EXPECT_EQ(test::StoredItems(folder_).size(), 1u);
}

// The whole question text must be what FailedLineQuestion builds from the line and the log path,
// and must start with the fixed lead-in, the line and a blank line.
TEST_F(ImportRunTest, TheQuestionNamesTheLog) {
    ScriptedHost host;
    std::string question;
    // Records the full question text, where ScriptedHost keeps only the failed line; it answers
    // Yes so the run goes on.
    struct Capture final : ImportHost {
        std::string* question;
        void Warning(const std::string&) override {}
        void Message(const std::string&) override {}
        LineAnswer AskContinue(const std::string& text) override {
            *question = text;
            return LineAnswer::Yes;
        }
        void Progress(const ImportProgress&) override {}
        bool CancelRequested() override { return false; }
    } capture;
    capture.question = &question;
    test::WriteFileBytes(file_, "A,x\n");
    ImportRun run;
    run.setup = Fields({"Barcode", "Price"});
    run.setup.ImpFileName = file_.string();
    run.errorLog = log_;
    RunImport(run, table_, capture);
    EXPECT_EQ(question, FailedLineQuestion("A,x", log_.string()));
    EXPECT_NE(question.find(log_.string()), std::string::npos);
    EXPECT_EQ(question.rfind("There was an error with the setup of your file. Please check \n\r"
                             "that you have the correct order of fields in the import list."
                             "\n\r\r\rThe error is in the following line: \n\rA,x\n\r\n\r",
                             0),
              0u);
}

}  // namespace
}  // namespace tellmark
