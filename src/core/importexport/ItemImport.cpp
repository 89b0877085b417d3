#include "importexport/ItemImport.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/Database.h"
#include "engine/EngineError.h"
#include "engine/TableSession.h"
#include "importexport/ImportErrorLog.h"
#include "importexport/ImportMessages.h"
#include "importexport/LineReader.h"
#include "importexport/NextField.h"
#include "platform/AsciiCase.h"
#include "tables/ItemsTable.h"

namespace tellmark {

namespace {

using Clock = std::chrono::steady_clock;

// A transaction ends after this many lines, this much of the file's text, or this long, whichever
// comes first: the server's writers (the scan counts) wait for no more than one.
constexpr std::size_t kChunkLines = 4000;
constexpr std::size_t kChunkBytes = std::size_t{4} << 20;
constexpr auto kChunkTime = std::chrono::milliseconds(50);
// After each transaction the run waits this long before the next, so that a writer that waits
// for the table takes its turn: a writer of this process (the write gate wakes it at once) and
// one of another process alike (SQLite's busy wait looks again every millisecond at most).
constexpr auto kBreath = std::chrono::microseconds(2000);
// The page cache of the run's connection: the indexes' pages that random barcodes and
// descriptions touch stay at hand.
constexpr int kCacheKiB = 64 * 1024;

// What one column of the file feeds.
struct Column {
    enum class Kind { Skip, Field, Unknown };
    Kind kind = Kind::Skip;
    ItemField field = ItemField::Number;
    std::string name;  // as the field list spells it
};

std::vector<Column> Columns(const std::vector<std::string>& entries) {
    std::vector<Column> columns;
    for (const auto& entry : entries) {
        Column c;
        c.name = entry;
        if (entry == kSkipField) {
            c.kind = Column::Kind::Skip;
        } else {
            c.kind = Column::Kind::Unknown;
            for (std::size_t f = 0; f < kItemFieldCount; ++f) {
                if (EqualNoCase(entry, ItemFieldName(static_cast<ItemField>(f)))) {
                    c.kind = Column::Kind::Field;
                    c.field = static_cast<ItemField>(f);
                    break;
                }
            }
        }
        columns.push_back(std::move(c));
    }
    return columns;
}

bool IsText(ItemField field) {
    return field == ItemField::Barcode || field == ItemField::Description ||
           field == ItemField::DisplayDesc;
}

std::size_t Width(ItemField field) {
    return field == ItemField::Barcode ? kBarcodeWidth : kDescriptionWidth;
}

std::size_t Index(ItemField field) {
    return static_cast<std::size_t>(field);
}

// Switches the table to an index for the run and back on every way out.
class IndexSwitch {
  public:
    IndexSwitch(ItemsTableLink& table, const std::string& name)
        : table_(table), previous_(table.IndexName()) {
        table_.SetIndexName(name);
    }
    ~IndexSwitch() {
        try {
            table_.SetIndexName(previous_);
        } catch (...) {
        }
    }
    IndexSwitch(const IndexSwitch&) = delete;
    IndexSwitch& operator=(const IndexSwitch&) = delete;

  private:
    ItemsTableLink& table_;
    std::string previous_;
};

class Importer {
  public:
    Importer(const ImportRun& run, ItemsTableLink& table, ImportHost& host)
        : run_(run),
          table_(table),
          host_(host),
          text_(run.format),
          log_(run.errorLog, run.format.charset),
          delimiter_(DelimiterChar(run.setup.Delimiter)),
          quotes_(run.setup.TextHasQuotes),
          options_(run.setup.ImportOpts),
          columns_(Columns(run.setup.SelectedList)),
          values_(columns_.size()) {
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            if (columns_[i].kind == Column::Kind::Field &&
                columns_[i].field == ItemField::Barcode) {
                keyColumn_ = i;
                break;
            }
        }
    }

    ImportResult Run();

  private:
    // What a line comes to.
    enum class Outcome { Skip, Discard, Insert, Update, Unchanged, Fail };

    bool Open();
    // Takes up the next data line; false when the run stops.
    bool Take(const std::string& line, bool truncated);
    // Reads the line's record and what becomes of it into record_, rowid_ and changed_; the
    // names of the field list reached that the table lacks and that were not reported yet go to
    // unknown_. Throws EngineError.
    Outcome Prepare(std::string_view line, bool truncated);
    // Stores what Prepare made. Throws EngineError.
    void Write(Outcome outcome);
    // Logs the line and asks whether to go on; false when the user says No or the run broke.
    bool Fail(std::string_view line);
    // Stores every line taken up so far; false when the run broke (then stopped).
    bool CommitAll();
    // The open transaction again, with its lines stored once more, after the engine rolled it
    // back on its own (a full disk, an I/O error). False when the run broke.
    bool Replay();
    void Begin();
    void Report();
    void Stop(ImportResult::End end, const std::string& error);

    const ImportRun& run_;
    ItemsTableLink& table_;
    ImportHost& host_;
    ItemText text_;
    ImportErrorLog log_;
    char delimiter_;
    bool quotes_;
    int options_;
    std::vector<Column> columns_;
    std::optional<std::size_t> keyColumn_;
    std::vector<std::string_view> values_;
    ItemFields record_;
    ItemFields found_;
    std::optional<std::int64_t> rowid_;
    ItemFieldSet changed_ = 0;
    std::vector<std::string> unknown_;

    std::unique_ptr<FileSource> file_;
    std::unique_ptr<LineReader> reader_;
    std::unique_ptr<Database> database_;
    std::unique_ptr<TableSession> session_;

    ImportResult result_;
    bool yesToAll_ = false;
    bool logRefused_ = false;  // said once per run
    std::set<std::string> reported_;

    // The lines stored in the open transaction (text and line counter), to store them once more
    // when the engine has rolled it back.
    bool open_ = false;
    Clock::time_point chunkStart_;
    std::string chunkText_;
    std::vector<std::pair<std::size_t, std::int64_t>> chunkLines_;  // end in chunkText_, counter
};

bool Importer::Open() {
    try {
        file_ = std::make_unique<FileSource>(run_.setup.ImpFileName);
    } catch (const std::exception& e) {
        Stop(ImportResult::End::NotStarted, e.what());
        return false;
    }
    try {
        database_ = std::make_unique<Database>(table_.Folder());
        session_ = std::make_unique<TableSession>(*database_, ItemsTable::kName, kCacheKiB);
        if (options_ == kOverwriteReplace) {
            session_->Begin();
            ItemsTable::DeleteAll(*session_);
            session_->Commit();
            table_.Refresh();
        }
    } catch (const std::exception& e) {
        Stop(ImportResult::End::NotStarted, e.what());
        return false;
    }
    reader_ = std::make_unique<LineReader>(*file_, run_.format.charset);
    return true;
}

void Importer::Stop(ImportResult::End end, const std::string& error) {
    result_.end = end;
    result_.error = error;
    host_.Message(std::string(kCannotImport) + "\n\r" + error);
}

ImportResult Importer::Run() {
    if (delimiter_ == 0 || options_ < 0 || options_ > 2) {
        result_.end = ImportResult::End::NotStarted;
        result_.error = kNoDelimiterOrOption;
        host_.Message(kNoDelimiterOrOption);
        return result_;
    }
    if (!Open())
        return result_;
    std::string line;
    try {
        if (run_.setup.SkipFirstLine)
            reader_->Next(line);
        while (reader_->Next(line)) {
            if (!Take(line, reader_->Truncated()))
                break;
        }
    } catch (const std::exception& e) {
        // The file could not be read on: what was taken up is stored.
        if (CommitAll())
            Stop(ImportResult::End::Failed, e.what());
        Report();
        return result_;
    }
    if (result_.end != ImportResult::End::Failed)
        CommitAll();
    Report();
    return result_;
}

void Importer::Begin() {
    session_->Begin();
    open_ = true;
    chunkStart_ = Clock::now();
    chunkText_.clear();
    chunkLines_.clear();
}

bool Importer::Take(const std::string& line, bool truncated) {
    const std::int64_t counter = ++result_.lines;
    Outcome outcome = Outcome::Fail;
    try {
        if (!open_)
            Begin();
        else if (!session_->InTransaction() && !Replay())
            return false;
        outcome = Prepare(line, truncated);
        if (!unknown_.empty()) {
            // The warnings wait for the user: what was taken up before this line is stored
            // first, and the line is read again afterwards (the names are reported by then).
            if (!CommitAll())
                return false;
            table_.Refresh();
            for (const auto& name : unknown_) {
                reported_.insert(name);
                host_.Warning(FieldNotFoundText(name));
            }
            Begin();
            outcome = Prepare(line, truncated);
        }
        if (outcome != Outcome::Fail) {
            Write(outcome);
            chunkText_ += line;
            chunkLines_.emplace_back(chunkText_.size(), counter);
        }
    } catch (const EngineError&) {
        // The line's statement was undone; if the engine gave up the whole transaction, the next
        // line or the commit stores its lines again.
        outcome = Outcome::Fail;
    }
    if (outcome == Outcome::Fail && !Fail(line))
        return false;
    if (open_ && (chunkLines_.size() >= kChunkLines || chunkText_.size() >= kChunkBytes ||
                  Clock::now() - chunkStart_ >= kChunkTime)) {
        if (!CommitAll())
            return false;
        Report();
        std::this_thread::sleep_for(kBreath);
        if (host_.CancelRequested()) {
            result_.end = ImportResult::End::Cancelled;
            return false;
        }
    }
    return true;
}

Importer::Outcome Importer::Prepare(std::string_view line, bool truncated) {
    unknown_.clear();
    if (truncated)
        return Outcome::Fail;
    std::string_view rest = line;
    for (auto& value : values_)
        value = NextField(rest, delimiter_, quotes_);
    const std::string key =
        keyColumn_ ? text_.StoredText(values_[*keyColumn_], kBarcodeWidth, quotes_) : std::string();

    const bool update = options_ == kAppendUpdate;
    rowid_ = ItemsTable::FindByBarcode(*session_, key, update ? &found_ : nullptr);
    if (rowid_ && !update)
        return Outcome::Skip;
    if (rowid_) {
        record_ = found_;
    } else {
        record_ = ItemFields();
        record_[Index(ItemField::Number)] = FieldValue(result_.lines);
    }
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const Column& column = columns_[i];
        if (column.kind == Column::Kind::Skip)
            continue;
        if (column.kind == Column::Kind::Unknown) {
            if (!reported_.count(column.name) &&
                std::find(unknown_.begin(), unknown_.end(), column.name) == unknown_.end())
                unknown_.push_back(column.name);
            continue;
        }
        FieldValue& field = record_[Index(column.field)];
        const std::string_view value = values_[i];
        if (IsText(column.field)) {
            field = FieldValue(text_.StoredText(value, Width(column.field), quotes_));
        } else if (value.empty()) {
            field = FieldValue();
        } else if (column.field == ItemField::Price) {
            double price = 0;
            if (!text_.ParsePrice(value, price))
                return Outcome::Fail;
            field = FieldValue(price);
        } else {
            std::int32_t number = 0;
            if (!ItemText::ParseInteger(value, number))
                return Outcome::Fail;
            field = FieldValue(static_cast<std::int64_t>(number));
        }
    }
    // A record without Barcode is not stored, as the items table's own rule has it.
    if (record_[Index(ItemField::Barcode)].TextView().empty())
        return Outcome::Discard;
    if (!rowid_)
        return Outcome::Insert;
    changed_ = 0;
    for (std::size_t f = 0; f < kItemFieldCount; ++f)
        if (!(record_[f] == found_[f]))
            changed_ |= ItemFieldSet{1} << f;
    return changed_ ? Outcome::Update : Outcome::Unchanged;
}

void Importer::Write(Outcome outcome) {
    switch (outcome) {
        case Outcome::Skip:
            ++result_.skipped;
            break;
        case Outcome::Discard:
            ++result_.discarded;
            break;
        case Outcome::Unchanged:
            ++result_.unchanged;
            break;
        case Outcome::Insert:
            ItemsTable::Insert(*session_, record_);
            ++result_.added;
            break;
        case Outcome::Update:
            ItemsTable::Update(*session_, *rowid_, record_, changed_);
            ++result_.updated;
            break;
        case Outcome::Fail:
            break;
    }
}

bool Importer::Fail(std::string_view line) {
    ++result_.failed;
    if (!yesToAll_) {
        // The question waits for the user: the records before this line are stored and shown
        // first, and no transaction stays open meanwhile.
        if (!CommitAll())
            return false;
        table_.Refresh();
    }
    const bool logged = log_.Append(line);
    if (!logged && !logRefused_) {
        logRefused_ = true;
        host_.Message(kErrorLogNotCreated);
    }
    if (yesToAll_)
        return true;
    const LineAnswer answer =
        host_.AskContinue(FailedLineQuestion(line, logged ? log_.Path().string() : std::string()));
    if (answer == LineAnswer::No) {
        result_.end = ImportResult::End::StoppedByNo;
        return false;
    }
    yesToAll_ = answer == LineAnswer::YesToAll;
    return true;
}

bool Importer::CommitAll() {
    if (!open_)
        return true;
    for (int attempt = 0;; ++attempt) {
        try {
            if (!session_->InTransaction() && !Replay())
                return false;
            session_->Commit();
            open_ = false;
            return true;
        } catch (const EngineError& e) {
            // A failed commit takes its transaction with it: once more from its lines.
            if (attempt > 0) {
                open_ = false;
                Stop(ImportResult::End::Failed, e.what());
                return false;
            }
        }
    }
}

bool Importer::Replay() {
    // The engine is where it was at the last commit; the lines since are stored again quietly
    // (their questions and log lines have been given), each with its own line counter.
    const ImportResult counts = result_;
    session_->Rollback();
    try {
        session_->Begin();
        chunkStart_ = Clock::now();
        std::size_t start = 0;
        for (const auto& [end, counter] : chunkLines_) {
            result_.lines = counter;
            const std::string_view line = std::string_view(chunkText_).substr(start, end - start);
            start = end;
            Write(Prepare(line, false));
        }
    } catch (const std::exception& e) {
        session_->Rollback();
        open_ = false;
        result_ = counts;
        Stop(ImportResult::End::Failed, e.what());
        return false;
    }
    result_ = counts;
    return true;
}

void Importer::Report() {
    host_.Progress({result_.lines, reader_ ? reader_->BytesRead() : 0, file_ ? file_->Size() : 0});
    table_.Refresh();
}

}  // namespace

ImportResult RunImport(const ImportRun& run, ItemsTableLink& table, ImportHost& host) {
    IndexSwitch index(table, "BCode");
    Importer importer(run, table, host);
    return importer.Run();
}

}  // namespace tellmark
