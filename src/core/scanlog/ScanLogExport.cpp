/*
 * Chooses the file that a scan-log export writes and appends the lines to it. Every failure throws
 * ScanLogExportError, naming the action, the path and the C library's reason.
 */
#include "scanlog/ScanLogExport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/LocaleCharset.h"

namespace tellmark {

namespace {

[[noreturn]] void Fail(const char* what, const std::filesystem::path& path, int error) {
    throw ScanLogExportError(std::string(what) + " " + path.string() + ": " + std::strerror(error));
}

}  // namespace

std::filesystem::path ExportFilePath(const std::filesystem::path& typed) {
    std::error_code ec;
    // A failing existence check counts as no file. With no such file, "report" becomes
    // "report.txt", while "report.csv" or an existing "report" stays as typed.
    if (typed.has_extension() || !typed.has_filename() || std::filesystem::exists(typed, ec))
        return typed;
    std::filesystem::path named = typed;
    named += ".txt";
    return named;
}

void AppendScanLogFile(const std::filesystem::path& path, const std::vector<std::string>& lines) {
    // Opening for appending creates a missing file and writes after the end of an existing one.
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (file == nullptr)
        Fail("Cannot open or create", path, errno);
    for (const auto& line : lines) {
        std::string bytes = ToLocaleCharset(line);
        bytes += "\r\n";
        if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
            // errno is kept before fclose, which may change it.
            const int error = errno;
            std::fclose(file);
            Fail("Cannot write to", path, error);
        }
    }
    // Flush and close both run whatever happens. A flush failure is reported before a close
    // failure, each with the errno read just after it.
    const bool flushed = std::fflush(file) == 0;
    const int flushError = errno;
    const bool closed = std::fclose(file) == 0;
    if (!flushed)
        Fail("Cannot write to", path, flushError);
    if (!closed)
        Fail("Cannot write to", path, errno);
}

}  // namespace tellmark
