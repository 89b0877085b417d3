/*
 * Checks names and records writes and section erases in call order, for IniFile::Apply to run
 * later. Integer and bool writes are stored as text writes.
 */
#include "platform/IniBatch.h"

#include <stdexcept>

namespace tellmark {

namespace {

// Every blank except '\n'; line breaks are checked on their own in CheckName.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Both kinds of name must be non-empty, have no blank at either end and hold no line break. A
// section may not hold "]", and a key may not hold "=" or start with "[" or ";".
void CheckName(std::string_view name, bool isKey) {
    bool bad = name.empty() || IsBlank(name.front()) || IsBlank(name.back()) ||
               name.find_first_of("\r\n") != std::string_view::npos;
    if (isKey) {
        bad = bad || name.front() == '[' || name.front() == ';' ||
              name.find('=') != std::string_view::npos;
    } else {
        bad = bad || name.find(']') != std::string_view::npos;
    }
    if (bad) {
        throw std::invalid_argument("IniFile: unusable " + std::string(isKey ? "key" : "section") +
                                    " name \"" + std::string(name) + "\"");
    }
}

}  // namespace

IniBatch& IniBatch::WriteString(std::string_view section, std::string_view key,
                                std::string_view value) {
    // The checks run before the push, so a rejected name leaves the batch unchanged.
    CheckName(section, false);
    CheckName(key, true);
    changes_.push_back(
        {Change::Kind::Write, std::string(section), std::string(key), std::string(value)});
    return *this;
}

// Stored as decimal text, so -5 becomes "-5".
IniBatch& IniBatch::WriteInteger(std::string_view section, std::string_view key, int value) {
    return WriteString(section, key, std::to_string(value));
}

IniBatch& IniBatch::WriteBool(std::string_view section, std::string_view key, bool value) {
    // Stored as "1" or "0", which ReadBool reads back as true or false.
    return WriteString(section, key, value ? "1" : "0");
}

IniBatch& IniBatch::EraseSection(std::string_view section) {
    changes_.push_back({Change::Kind::EraseSection, std::string(section), {}, {}});
    return *this;
}

}  // namespace tellmark
