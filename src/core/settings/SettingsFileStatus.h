#pragma once
// Whether the settings file can be read: a file that is there but cannot be read (no permission, a
// folder, not text) reads as defaults, and must never be written over from those defaults.
#include <filesystem>
#include <stdexcept>
#include <string>

namespace tellmark {

struct SettingsFileStatus {
    enum class State { Missing, Readable, Unreadable };
    State state = State::Missing;
    // Why an unreadable file cannot be read, in the system's words ("Permission denied").
    std::string reason;

    bool Unreadable() const { return state == State::Unreadable; }
};

SettingsFileStatus CheckSettingsFile(const std::filesystem::path& path);

// A write refused because the settings file cannot be read; what() tells the operator which file,
// why, and that nothing was written.
class UnreadableSettingsError : public std::runtime_error {
  public:
    UnreadableSettingsError(const std::filesystem::path& path, const SettingsFileStatus& status);
};

}  // namespace tellmark
