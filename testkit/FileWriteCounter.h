#pragma once
// Counts how often a file is written: each time it is renamed into place or closed after being
// written in place, seen through inotify on its folder. For tests that a change reaches the file
// in one write.
#include <filesystem>
#include <string>

namespace tellmark::test {

class FileWriteCounter {
  public:
    explicit FileWriteCounter(const std::filesystem::path& file);
    ~FileWriteCounter();
    FileWriteCounter(const FileWriteCounter&) = delete;
    FileWriteCounter& operator=(const FileWriteCounter&) = delete;

    // The writes seen since the counter was made (events already queued are taken in first).
    int Count();

  private:
    int fd_ = -1;
    std::string name_;
    int count_ = 0;
};

}  // namespace tellmark::test
