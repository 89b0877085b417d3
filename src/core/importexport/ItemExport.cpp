/*
 * Writes the items table to a delimited text file. The first line is a header of the selected
 * entries; then each item gets one line, in primary order, with the fields those entries name,
 * separated by the chosen delimiter and ended by CR LF. Text gathers in a buffer that goes to
 * OutputFile once it reaches kFlushBytes. Progress is reported and cancelling is checked every
 * kReportEvery records. Every failure is caught and returned as a Failed result with its message.
 * valuesThatDoNotReadBack counts the written values that hold the delimiter, a double quote or a
 * line break.
 */
#include "importexport/ItemExport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

#include "engine/Database.h"
#include "engine/Statement.h"
#include "engine/TableSession.h"
#include "platform/AsciiCase.h"
#include "tables/ItemsTable.h"

namespace tellmark {

namespace {

// This is 1 MiB of pending text between writes to the file.
constexpr std::size_t kFlushBytes = std::size_t{1} << 20;
constexpr std::int64_t kReportEvery = 20000;

// Owns one descriptor of a file that is truncated on open. Any open, write or close failure throws
// a runtime_error that names the path and the system's error text.
class OutputFile {
  public:
    explicit OutputFile(const std::filesystem::path& path) : path_(path) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0)
            Fail(errno);
    }
    ~OutputFile() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void Write(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR)
                continue;
            // A write of 0 bytes is reported as ENOSPC, so the loop cannot spin.
            if (n <= 0)
                Fail(n < 0 ? errno : ENOSPC);
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    void Close() {
        // fd_ is cleared before close, so the destructor does not close the descriptor a second
        // time, even when close fails.
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0)
            Fail(errno);
    }

  private:
    [[noreturn]] void Fail(int error) const {
        throw std::runtime_error(path_.string() + ": " + std::strerror(error));
    }
    std::filesystem::path path_;
    int fd_ = -1;
};

// Compares without ASCII case against each of the kItemFieldCount field names and returns the
// first match.
std::optional<ItemField> FieldNamed(std::string_view name) {
    for (std::size_t f = 0; f < kItemFieldCount; ++f) {
        const auto field = static_cast<ItemField>(f);
        if (EqualNoCase(name, ItemFieldName(field)))
            return field;
    }
    return std::nullopt;
}

}  // namespace

ExportResult RunExport(const ExportRun& run, ExportHost& host) {
    ExportResult result;
    const char delimiter = DelimiterChar(run.setup.Delimiter);
    const std::vector<std::string>& entries = run.setup.SelectedList;
    ItemText text(run.format);
    try {
        // A missing delimiter fails before any file is opened, so fileCreated stays false.
        if (delimiter == 0)
            throw std::runtime_error("No delimiter is chosen.");
        Database database(run.folder);
        TableSession session(database, ItemsTable::kName);
        const std::int64_t total = ItemsTable::Count(database);
        OutputFile file(run.setup.ImpFileName);
        // fileCreated is set only once the file exists and has been truncated. After any later
        // failure, it tells the caller that a partial file is left.
        result.fileCreated = true;
        std::string buffer;
        buffer.reserve(kFlushBytes + 4096);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (i)
                buffer += delimiter;
            // The header lists every entry as it stands, including entries that name no field.
            text.AppendFileText(entries[i], buffer);
        }
        buffer += "\r\n";

        std::vector<ItemField> fields;
        std::optional<std::string> notAField;
        // fields keeps only the entries that name an item field, in their order; the first entry
        // that names none is remembered.
        for (const auto& entry : entries) {
            if (const auto field = FieldNamed(entry))
                fields.push_back(*field);
            else if (!notAField)
                notAField = entry;
        }
        const std::string unsafe{delimiter, '"', '\r', '\n'};
        Statement& select = ItemsTable::SelectInPrimaryOrder(session, fields);
        while (select.Step("Cannot read the items")) {
            // The unknown entry is reported only once a row exists. With an empty table, the
            // header alone is written and the export succeeds. Otherwise the header is written,
            // the statement is reset and the export fails.
            if (notAField) {
                select.Reset();
                file.Write(buffer);  // the header
                throw std::runtime_error("Field " + *notAField + " not found in table.");
            }
            for (std::size_t i = 0; i < fields.size(); ++i) {
                // The delimiter goes in before the NULL check, so a NULL value leaves an empty
                // field: a;;c.
                if (i)
                    buffer += delimiter;
                const int column = static_cast<int>(i);
                if (select.IsNull(column))
                    continue;
                const std::size_t start = buffer.size();
                // Text fields are written through ItemText, Price by AppendPrice from its float
                // value, and every other field as an integer.
                switch (fields[i]) {
                    case ItemField::Barcode:
                    case ItemField::Description:
                    case ItemField::DisplayDesc:
                        text.AppendFileText(select.TextView(column), buffer);
                        break;
                    case ItemField::Price:
                        text.AppendPrice(select.Column(column).AsFloat(), buffer);
                        break;
                    default:
                        buffer += std::to_string(select.Int64(column));
                        break;
                }
                // value is only what this field appended. It is checked in its written form, so a
                // formatted price that holds the delimiter is counted too.
                const std::string_view value = std::string_view(buffer).substr(start);
                if (value.find_first_of(unsafe) != std::string_view::npos)
                    ++result.valuesThatDoNotReadBack;
            }
            buffer += "\r\n";
            ++result.records;
            if (buffer.size() >= kFlushBytes) {
                file.Write(buffer);
                buffer.clear();
            }
            // With kReportEvery at 20000, progress goes out at 20000, 40000 and so on. A cancel
            // writes the pending rows and closes the file, so the file keeps every row gathered so
            // far.
            if (result.records % kReportEvery == 0) {
                host.Progress(result.records, total);
                if (host.CancelRequested()) {
                    select.Reset();
                    file.Write(buffer);
                    file.Close();
                    result.end = ExportResult::End::Cancelled;
                    return result;
                }
            }
        }
        file.Write(buffer);
        file.Close();
        // A last report gives the final count, which is rarely a multiple of kReportEvery.
        host.Progress(result.records, total);
    } catch (const std::exception& e) {
        // result.records keeps the count reached before the failure.
        result.end = ExportResult::End::Failed;
        result.error = e.what();
    }
    return result;
}

}  // namespace tellmark
