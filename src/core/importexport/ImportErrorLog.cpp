/*
 * Appends the lines an import could not store to a log file. The file is opened on the first
 * Append and kept open until destruction. Each line is stamped with the locale's time and encoded
 * into the log's charset.
 */
#include "importexport/ImportErrorLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tellmark {

std::filesystem::path ErrorLogPath(const std::filesystem::path& settingsFile) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(settingsFile, ec);
    // If the path cannot be made absolute, its parent is taken as given.
    if (ec)
        absolute = settingsFile;
    return absolute.parent_path() / kErrorLogName;
}

std::string LogTime(std::time_t time) {
    std::tm tm{};
    localtime_r(&time, &tm);
    char buffer[128];
    // strftime returns 0 when the text does not fit, which gives an empty stamp.
    const std::size_t n = std::strftime(buffer, sizeof buffer, "%x %X", &tm);
    return std::string(buffer, n);
}

ImportErrorLog::ImportErrorLog(std::filesystem::path path, std::string charset)
    : path_(std::move(path)), encoder_(std::move(charset)) {}

ImportErrorLog::~ImportErrorLog() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool ImportErrorLog::Append(std::string_view line) {
    if (fd_ < 0) {
        fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        // fd_ stays negative, so the next Append tries to open the file again.
        if (fd_ < 0)
            return false;
    }
    buffer_ = LogTime(std::time(nullptr));
    buffer_ += ": ";
    encoder_.Encode(line, buffer_);
    buffer_ += "\r\n";
    const char* p = buffer_.data();
    std::size_t left = buffer_.size();
    // This loop covers partial writes, and a write interrupted by a signal is retried. A write of
    // 0 bytes counts as a failure, so the loop cannot spin.
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace tellmark
