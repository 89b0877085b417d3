#pragma once
// One import of a delimited item file into the items table TMItems.
//
// The file is read line by line and stored in transactions of a few thousand lines, so that the
// run holds no more than a block of the file and one transaction's lines, and the price-check
// server's writers wait at most for one transaction. What the user sees is as if each record were
// stored as soon as its line is done: before any question or warning the records before the line
// are committed (and the table's view is refreshed), a No keeps them, and Cancel stops after the
// current transaction and keeps what was stored.
//
// For each data line (the counter rises by one, whatever becomes of the line): the key is the
// value of the first Barcode column, as the field would store it; the first record whose Barcode
// equals it without regard to letter case is looked for; then, by the option:
//   0 "Overwrite/Replace" (every record deleted first) and 1 "Append w. Skip": a record found
//     skips the line;
//   2 "Append w. Update": the record found takes the line's fields;
//   and no record found makes a new one, its Number the line counter.
// A record whose Barcode ends up empty is not stored (no trace). A value that does not convert,
// or a failure of the engine, fails the line: it is logged in the error log and the user is asked
// whether to go on (Yes, No, Yes to All).
#include <cstdint>
#include <filesystem>
#include <string>

#include "importexport/ImportSetup.h"
#include "importexport/ItemText.h"

namespace tellmark {

// The items page's table as the dialog got it; the run calls it from the thread it runs on.
class ItemsTableLink {
  public:
    virtual ~ItemsTableLink() = default;
    // The database folder of TMItems.
    virtual std::string Folder() const = 0;
    // The index in force: "" for the primary index, "BCode", ...
    virtual std::string IndexName() const = 0;
    virtual void SetIndexName(const std::string& name) = 0;
    // The records stored so far are to be shown.
    virtual void Refresh() = 0;
};

// A folder's TMItems that nothing shows: the command line's and the tests' table.
class PlainItemsTable final : public ItemsTableLink {
  public:
    explicit PlainItemsTable(std::string folder) : folder_(std::move(folder)) {}
    std::string Folder() const override { return folder_; }
    std::string IndexName() const override { return index_; }
    void SetIndexName(const std::string& name) override { index_ = name; }
    void Refresh() override { ++refreshes_; }
    int Refreshes() const { return refreshes_; }

  private:
    std::string folder_;
    std::string index_;
    int refreshes_ = 0;
};

enum class LineAnswer { Yes, No, YesToAll };

struct ImportProgress {
    std::int64_t lines = 0;       // the line counter
    std::uint64_t bytesRead = 0;  // of the file
    std::uint64_t fileSize = 0;   // 0 when not known
};

// What the run asks of the one who started it. Each call may wait for the user; the run holds
// no transaction while it waits.
class ImportHost {
  public:
    virtual ~ImportHost() = default;
    // A warning with an OK button ("Field X not found in table.").
    virtual void Warning(const std::string& text) = 0;
    // A plain message with an OK button.
    virtual void Message(const std::string& text) = 0;
    // The question after a failed line (a warning with Yes, No and Yes to All).
    virtual LineAnswer AskContinue(const std::string& text) = 0;
    // After each stored transaction, and at the end.
    virtual void Progress(const ImportProgress& progress) = 0;
    // Looked at after each stored transaction.
    virtual bool CancelRequested() = 0;
};

struct ImportRun {
    ImportSetup setup;
    std::filesystem::path errorLog;  // ImportErrors.txt (ErrorLogPath)
    TextFormat format = TextFormat::Process();
};

struct ImportResult {
    enum class End {
        Completed,    // every line was taken up
        StoppedByNo,  // the user answered No
        Cancelled,    // Cancel, after a stored transaction
        NotStarted,   // the file could not be opened, or the old records not deleted: no line read
        Failed,       // the file could not be read on, or the engine failed beyond one line
    };
    End end = End::Completed;
    std::int64_t lines = 0;      // data lines taken up: the line counter at the end
    std::int64_t added = 0;      // new records stored
    std::int64_t updated = 0;    // records found and changed ("Append w. Update")
    std::int64_t unchanged = 0;  // records found whose fields already were the line's
    std::int64_t skipped = 0;    // lines whose record was found under the other options
    std::int64_t discarded = 0;  // lines that left a record without Barcode
    std::int64_t failed = 0;     // lines logged
    std::string error;           // NotStarted and Failed: what went wrong

    // The dialog closes after a run, unless the user stopped it.
    bool ClosesDialog() const { return end != End::StoppedByNo && end != End::Cancelled; }
};

// Runs one import into the table with the setup. The table's index is switched to BCode for the
// run and back to the one it had on every way out. The run's own messages (the file cannot be
// read, the error log cannot be written) go to the host as they come.
ImportResult RunImport(const ImportRun& run, ItemsTableLink& table, ImportHost& host);

}  // namespace tellmark
