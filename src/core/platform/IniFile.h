#pragma once
// Private-profile (INI) settings file access.
//
// Every call goes to the file: nothing is cached between calls. Sections and keys are matched
// without regard to letter case. Writing an existing key replaces its value in place, a new key
// goes to the end of its section, and a new section to the end of the file; lines that a write
// does not touch stay byte for byte. A write replaces the file through a temporary file in the same
// folder, so a failed or interrupted write never leaves a half-written file. The first write
// creates the file.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tellmark {

// A write that the file system refused; what() is "Unable to write to <path>".
class IniWriteError : public std::runtime_error {
public:
    explicit IniWriteError(const std::filesystem::path& path);
};

class IniFile {
public:
    explicit IniFile(std::filesystem::path path);

    const std::filesystem::path& Path() const { return path_; }

    // The value after "=", blanks trimmed, one pair of enclosing double or single quotes removed.
    // A missing file, section or key gives def.
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view def) const;
    // Decimal with optional sign, or hexadecimal after "0x"/"0X"; anything else gives def.
    int ReadInteger(std::string_view section, std::string_view key, int def) const;
    // Read as an integer; any value other than 0 is true; missing or malformed gives def.
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;
    // Section names in file order.
    std::vector<std::string> ReadSections() const;

    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int value);
    void WriteBool(std::string_view section, std::string_view key, bool value);
    // Removes the section's header and all its keys; a missing section is no error.
    void EraseSection(std::string_view section);

private:
    std::filesystem::path path_;
};

}  // namespace tellmark
