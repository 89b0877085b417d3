#include "settings/SettingsFileStatus.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>

namespace tellmark {

namespace {

std::string SystemReason(int error) {
    return std::generic_category().message(error);
}

// Bytes that no settings file written as text holds: NUL and the control characters other than
// the blanks and line ends (tab, LF, VT, FF, CR) and the end-of-file mark that old editors leave
// (Ctrl+Z).
bool IsBinaryByte(unsigned char c) {
    if (c >= 0x20)
        return false;
    return c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r' && c != 0x1A;
}

// Reads the open file through to its end; an empty reason when it is text.
std::string ReadAsText(int fd) {
    char buf[65536];
    bool first = true;
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return SystemReason(errno);
        }
        if (n == 0)
            return {};
        const std::string_view bytes(buf, static_cast<std::size_t>(n));
        if (first && (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")))
            return "Written in UTF-16, which Tellmark does not read; save it as plain text";
        first = false;
        for (char c : bytes) {
            if (IsBinaryByte(static_cast<unsigned char>(c)))
                return "Not a text file";
        }
    }
}

}  // namespace

SettingsFileStatus CheckSettingsFile(const std::filesystem::path& path) {
    SettingsFileStatus status;
    status.path = path;
    auto unreadable = [&status](std::string reason) {
        status.state = SettingsFileStatus::State::Unreadable;
        status.reason = std::move(reason);
        return status;
    };

    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        const int error = errno;
        // Nothing there at all is a fresh start; a link whose target is gone, or a folder on the
        // way that may not be searched, is a file that is there but cannot be reached.
        struct stat link {};
        if (error == ENOENT && ::lstat(path.c_str(), &link) != 0)
            return status;
        return unreadable(SystemReason(error));
    }
    if (S_ISDIR(st.st_mode))
        return unreadable(SystemReason(EISDIR));
    if (!S_ISREG(st.st_mode))
        return unreadable("Not a regular file");

    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return unreadable(SystemReason(errno));
    std::string reason = ReadAsText(fd);
    ::close(fd);
    if (!reason.empty())
        return unreadable(std::move(reason));
    status.state = SettingsFileStatus::State::Readable;
    return status;
}

std::string SettingsFileStatus::Message() const {
    return "Unable to read the settings file\n\r" + path.string() + "\n\r" + reason +
           ".\n\r\n\rTellmark neither uses nor changes this file. Correct it and start Tellmark "
           "again.";
}

}  // namespace tellmark
