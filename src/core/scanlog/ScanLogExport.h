#pragma once
// Writing the selected scan-log lines to a text file.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace tellmark {

// A file that could not be opened, created or written; what() names the file and the reason.
class ScanLogExportError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The file that an export to the name typed in the file dialog writes: the name with ".txt" added
// when its file name has no extension and no file of that name exists (a file picked in the
// dialog is appended to as it is named).
std::filesystem::path ExportFilePath(const std::filesystem::path& typed);

// Appends every line, followed by CR LF, to the file (created when missing), each converted to the
// locale's character set (characters it cannot hold become "?"). Lines written before a failure
// stay in the file; the file is closed in every case.
void AppendScanLogFile(const std::filesystem::path& path, const std::vector<std::string>& lines);

}  // namespace tellmark
