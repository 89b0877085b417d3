#pragma once
// Many writes and section erases of one INI file, gathered first and applied together by
// IniFile::Apply: one read of the file, the changes in the order they were made, one replacement
// of the file. Each change means exactly what the IniFile call of the same name means.
#include <string>
#include <string_view>
#include <vector>

namespace tellmark {

class IniBatch {
  public:
    struct Change {
        enum class Kind { Write, EraseSection };
        Kind kind;
        std::string section;
        std::string key;    // Write only
        std::string value;  // Write only: the text as given, before the file's quoting
    };

    // Throw std::invalid_argument at once for a name that the format cannot hold (empty, blanks at
    // either end, a line break; "]" in a section; "=" in a key or "[" or ";" first), as IniFile's
    // writers do, so that a batch never fails halfway for that reason.
    IniBatch& WriteString(std::string_view section, std::string_view key, std::string_view value);
    IniBatch& WriteInteger(std::string_view section, std::string_view key, int value);
    IniBatch& WriteBool(std::string_view section, std::string_view key, bool value);
    IniBatch& EraseSection(std::string_view section);

    const std::vector<Change>& Changes() const { return changes_; }
    bool empty() const { return changes_.empty(); }

  private:
    std::vector<Change> changes_;
};

}  // namespace tellmark
