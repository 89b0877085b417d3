#include "platform/IniFile.h"

// Placeholder: reads give the defaults; writes are refused. Replaced by the real module.

namespace tellmark {

IniWriteError::IniWriteError(const std::filesystem::path& path)
    : std::runtime_error("Unable to write to " + path.string()) {}

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)) {}

std::string IniFile::ReadString(std::string_view, std::string_view, std::string_view def) const {
    return std::string(def);
}
int IniFile::ReadInteger(std::string_view, std::string_view, int def) const { return def; }
bool IniFile::ReadBool(std::string_view, std::string_view, bool def) const { return def; }
std::vector<std::string> IniFile::ReadSections() const { return {}; }
void IniFile::WriteString(std::string_view, std::string_view, std::string_view) {
    throw IniWriteError(path_);
}
void IniFile::WriteInteger(std::string_view, std::string_view, int) { throw IniWriteError(path_); }
void IniFile::WriteBool(std::string_view, std::string_view, bool) { throw IniWriteError(path_); }
void IniFile::EraseSection(std::string_view) { throw IniWriteError(path_); }

}  // namespace tellmark
