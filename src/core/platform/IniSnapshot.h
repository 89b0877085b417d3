#pragma once
// One reading of an INI file for a reader of many keys: the file is read once when the snapshot is
// made, and every read of the snapshot is served from that reading, with exactly the meaning of
// IniFile's reads. A snapshot serves one load (the units of the settings file, the values that the
// preferences show) and is then dropped, so that the next load reads the file again: it sees
// nothing written after it was made.
//
// Its sections are indexed by name, so that a load of hundreds of unit sections reads each key in
// the lines of its own section instead of searching the whole file again.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/IniSyntax.h"

namespace tellmark {

class IniFile;

class IniSnapshot {
  public:
    // A missing or unreadable file reads as an empty one: every read gives its default.
    explicit IniSnapshot(const std::filesystem::path& path);
    // An IniFile gives its reading where a snapshot is asked for: a reader of many keys takes
    // const IniSnapshot&, and a caller passes the file as it is or a snapshot that it shares
    // between several such readers.
    IniSnapshot(const IniFile& file);  // NOLINT(google-explicit-constructor)

    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view def) const;
    int ReadInteger(std::string_view section, std::string_view key, int def) const;
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;
    std::vector<std::string> ReadSections() const;

  private:
    struct Section {
        std::string name;
        ini::SectionLines lines;
    };

    // The trimmed raw value of the key in the first section of that name.
    std::optional<std::string_view> Find(std::string_view section, std::string_view key) const;

    std::string bytes_;
    std::vector<Section> sections_;                       // every header, in file order
    std::unordered_map<std::string, std::size_t> first_;  // upper-cased name: first of that name
};

}  // namespace tellmark
