#pragma once
// The import's error log "ImportErrors.txt": one line for each line of a file that could not be
// stored, appended; nothing empties it. It lies beside the settings file, where an installed
// Tellmark may write (the folder of the program may not be writable).
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/LocaleCharset.h"

namespace tellmark {

inline constexpr const char* kErrorLogName = "ImportErrors.txt";

// ImportErrors.txt in the folder of the settings file.
std::filesystem::path ErrorLogPath(const std::filesystem::path& settingsFile);

// The time as the log writes it: the short date, a blank and the long time, as the locale
// (LC_TIME) formats them.
std::string LogTime(std::time_t time);

class ImportErrorLog {
  public:
    // charset: the code page the log is written in.
    ImportErrorLog(std::filesystem::path path, std::string charset);
    ~ImportErrorLog();
    ImportErrorLog(const ImportErrorLog&) = delete;
    ImportErrorLog& operator=(const ImportErrorLog&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // Appends the time, ": ", the failed line (UTF-8, written in the code page) and CR LF; the log
    // is created when it does not exist. False when it cannot be opened or written.
    bool Append(std::string_view line);

  private:
    std::filesystem::path path_;
    CharsetEncoder encoder_;
    int fd_ = -1;
    std::string buffer_;
};

}  // namespace tellmark
