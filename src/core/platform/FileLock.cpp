/*
 * Takes an exclusive flock on a lock file, polling until a deadline. The descriptor is kept open
 * only while the lock is held, and the destructor closes it.
 */
#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace tellmark {

FileLock::FileLock(const std::filesystem::path& lockFile, std::chrono::milliseconds wait) {
    fd_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // A file that cannot be made or written is opened read-only instead, since flock needs no
    // write access.
    if (fd_ < 0 && (errno == EACCES || errno == EROFS))
        fd_ = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
        return;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            state_ = State::Held;
            return;
        }
        if (errno == EINTR)
            continue;
        // Any other failure leaves state_ as Unavailable.
        if (errno != EWOULDBLOCK)
            break;  // the file system does not lock
        if (std::chrono::steady_clock::now() >= deadline) {
            state_ = State::Busy;
            break;
        }
        // Polls every 2 ms until the wait runs out; a zero wait tries once.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::close(fd_);
    // Cleared so that the destructor does not close the descriptor again.
    fd_ = -1;
}

FileLock::~FileLock() {
    if (fd_ >= 0)
        ::close(fd_);  // lets go of the lock
}

}  // namespace tellmark
