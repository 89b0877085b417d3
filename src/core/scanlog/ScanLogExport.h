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

// Appends every line, followed by CR LF, to the file (created when missing), each converted to the
// locale's character set (characters it cannot hold become "?"). Lines written before a failure
// stay in the file; the file is closed in every case.
void AppendScanLogFile(const std::filesystem::path& path, const std::vector<std::string>& lines);

}  // namespace tellmark
