#pragma once
// The texts of the import and the export, as the dialog shows them and tellmark-items prints them.
// Line breaks are LF CR pairs, as in the system's other messages.
#include <cstdint>
#include <string>
#include <string_view>

namespace tellmark {

inline constexpr const char* kCannotImport = "There was an error importing the file.";
inline constexpr const char* kErrorLogNotCreated = "Error Log can not be created!";
inline constexpr const char* kExported = "Table was successfully exported!";
inline constexpr const char* kCannotExport = "There was an error exporting these items.";
inline constexpr const char* kErrorSelectingImportFile = "Error selecting import file.";
inline constexpr const char* kErrorSelectingExportFile = "Error selecting export file.";
inline constexpr const char* kNoDelimiterOrOption =
    "Choose a delimiter and an import option first.";

// The confirmation asked before an import with the option (0..2); empty for no option.
std::string ConfirmationText(int importOpts);
// "Field " + entry + " not found in table."
std::string FieldNotFoundText(std::string_view entry);
// The question after a line that could not be stored: the line (shortened when very long) and,
// when it was logged, where.
std::string FailedLineQuestion(std::string_view line, const std::string& loggedIn);
// The export's success message; values that hold the delimiter, a double quote or a line break
// do not read back as they were written, and how many there are is said.
std::string ExportedText(std::int64_t valuesThatDoNotReadBack);

}  // namespace tellmark
