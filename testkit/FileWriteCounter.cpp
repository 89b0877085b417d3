/*
 * Watches the file's folder rather than the file, so a rename that replaces the file is still
 * seen; Count drains the queued events and adds one for each whose name equals the file's name.
 */
#include "testkit/FileWriteCounter.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace tellmark::test {

FileWriteCounter::FileWriteCounter(const std::filesystem::path& file)
    : name_(file.filename().string()) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0)
        throw std::runtime_error("inotify_init1: " + std::string(std::strerror(errno)));
    std::filesystem::path folder = file.parent_path();
    // A bare file name has an empty parent path, so the current folder is watched instead.
    if (folder.empty())
        folder = ".";
    if (::inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
        ::close(fd_);
        throw std::runtime_error("inotify_add_watch: " + std::string(std::strerror(errno)));
    }
}

FileWriteCounter::~FileWriteCounter() {
    ::close(fd_);
}

int FileWriteCounter::Count() {
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        // With IN_NONBLOCK the read fails once the queue is empty, which ends the drain.
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 && name_ == event->name)
                ++count_;
            // Each record is the fixed header followed by len bytes of padded name, so this steps
            // to the next record.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return count_;
}

}  // namespace tellmark::test
