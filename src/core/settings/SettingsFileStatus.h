#pragma once
// Whether the settings file can be read, checked before it is read at start-up and before anything
// is written to it. A missing file is a fresh start: every key takes its default and the first
// write creates the file. A file that is there but cannot be opened, or does not hold text, is
// something else: read as empty it would put defaults in place of the store's settings, and a
// writer would then replace the store's settings with them. Such a file is reported with the
// system's reason and left as it is.
#include <filesystem>
#include <string>

namespace tellmark {

struct SettingsFileStatus {
    enum class State { Missing, Readable, Unreadable };

    State state = State::Missing;
    std::filesystem::path path;
    // Unreadable: why, in the system's words where the system gave one ("Permission denied",
    // "Is a directory"), otherwise what is wrong with the bytes ("Not a text file").
    std::string reason;

    bool Missing() const { return state == State::Missing; }
    bool Readable() const { return state == State::Readable; }
    bool Unreadable() const { return state == State::Unreadable; }

    // For an unreadable file, the message for the operator (LF CR line breaks): what cannot be
    // read, where, why, that it is neither used nor changed, and what to do.
    std::string Message() const;
};

// Looks at the file: there or not, a regular file, readable, text. Never writes.
SettingsFileStatus CheckSettingsFile(const std::filesystem::path& path);

}  // namespace tellmark
