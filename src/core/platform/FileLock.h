#pragma once
// An exclusive lock that every process taking it on the same lock file shares: flock(2) on that
// file, held while the object lives. The kernel lets go of it when its holder ends in any way
// (kill -9 included), so a lock file left behind holds nothing; the file stays in its folder
// (removing it would let one process lock the removed file and another a new one).
#include <chrono>
#include <filesystem>

namespace tellmark {

class FileLock {
  public:
    enum class State {
        Held,
        // Another holder kept it for the whole wait.
        Busy,
        // No lock to be had: the lock file can neither be made nor opened (a read-only folder),
        // or its file system does not lock (some network shares).
        Unavailable,
    };

    // Takes the lock on lockFile, made when it is missing, waiting up to `wait` for another
    // holder to let go. A lock file that this process may only read is locked all the same.
    FileLock(const std::filesystem::path& lockFile, std::chrono::milliseconds wait);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    State state() const { return state_; }

  private:
    int fd_ = -1;
    State state_ = State::Unavailable;
};

}  // namespace tellmark
