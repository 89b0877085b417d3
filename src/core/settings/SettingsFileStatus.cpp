#include "settings/SettingsFileStatus.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tellmark {

SettingsFileStatus CheckSettingsFile(const std::filesystem::path& path) {
    SettingsFileStatus status;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return status;
        status.state = SettingsFileStatus::State::Unreadable;
        status.reason = std::strerror(errno);
        return status;
    }
    // A settings file is text: a NUL byte says it is something else.
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            status.state = SettingsFileStatus::State::Unreadable;
            status.reason = std::strerror(errno);
            break;
        }
        if (n == 0) {
            status.state = SettingsFileStatus::State::Readable;
            break;
        }
        if (std::memchr(buffer, '\0', static_cast<std::size_t>(n)) != nullptr) {
            status.state = SettingsFileStatus::State::Unreadable;
            status.reason = "not a text file";
            break;
        }
    }
    ::close(fd);
    return status;
}

UnreadableSettingsError::UnreadableSettingsError(const std::filesystem::path& path,
                                                 const SettingsFileStatus& status)
    : std::runtime_error("The settings file " + path.string() + " cannot be read (" +
                         status.reason +
                         ").\n\r\n\rNothing is written to it, so that the settings it holds are "
                         "not lost.") {}

}  // namespace tellmark
