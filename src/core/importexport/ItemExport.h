#pragma once
// The export of the items table TMItems into a delimited item file: a header line of the field
// list's entries, then one line per record in the order of the primary index (Number, then
// Barcode), the fields joined by the delimiter without quotes, each line ended by CR LF, in the
// system's code page. The file is replaced without a question. Records are read and written one
// after the other: nothing is gathered beyond a buffer of lines.
#include <cstdint>
#include <filesystem>
#include <string>

#include "importexport/ImportSetup.h"
#include "importexport/ItemText.h"

namespace tellmark {

class ExportHost {
  public:
    virtual ~ExportHost() = default;
    // Now and then, and at the end: records written of the table's total.
    virtual void Progress(std::int64_t records, std::int64_t total) = 0;
    // Looked at now and then; the file keeps what was written.
    virtual bool CancelRequested() = 0;
};

struct ExportRun {
    ImportSetup setup;   // SelectedList, Delimiter and ImpFileName; the rest has no effect
    std::string folder;  // of TMItems
    TextFormat format = TextFormat::Process();
};

struct ExportResult {
    enum class End { Exported, Cancelled, Failed };
    End end = End::Exported;
    std::int64_t records = 0;
    // Values that hold the delimiter, a double quote or a line break: their lines do not read
    // back as they were.
    std::int64_t valuesThatDoNotReadBack = 0;
    std::string error;         // Failed: why
    bool fileCreated = false;  // false: the export failed before it touched the file
};

// Writes the file. A failure (the file cannot be created or written, an entry of the field list
// that is not a field of the table, such as "Skip Field", once there is a record) stops the
// export; what was written stays in the file.
ExportResult RunExport(const ExportRun& run, ExportHost& host);

}  // namespace tellmark
