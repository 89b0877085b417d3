#pragma once
// Private-profile (INI) settings file access.
//
// Every call goes to the file: nothing is cached between calls. Sections and keys are matched
// without regard to letter case (ASCII letters); where a section or a key stands twice, the first
// one serves reads and writes. Lines whose first non-blank character is ";" are comments.
// Writing an existing key replaces its value in place, a new key goes after the last non-blank
// line of its section, and a new section to the end of the file (after a blank line); lines that
// a write does not touch stay byte for byte, and new lines take the file's own line end (CR LF in
// a new file). A write replaces the file through a temporary file in the same folder, flushed to
// disk before it is renamed over the old one and given the old one's permission bits, so a failed
// or interrupted write never leaves a half-written file. The first write creates the file; a
// missing or unreadable file reads as defaults. Many changes at once go through Apply: one read,
// one replacement of the file.
//
// A write (a batch) reads, changes and replaces the file as one step across threads and processes:
// it holds a lock on a lock file beside the file, the file's name with ".lock" added (made by the
// first write and left in place; the lock ends with its holder, however that ends). Each read here
// reads the file; a reader of many keys reads them from one IniSnapshot.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tellmark {

class IniBatch;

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

    // Writes value so that ReadString gives it back: line breaks in it become blanks, and a value
    // with blanks at either end or enclosed in quotes is written inside double quotes.
    // Throws IniWriteError when the file system refuses the write, when the file exists and
    // its owner has no write permission (refused even for the superuser), or when it exists but
    // cannot be read; the file is then left as it was. Throws std::invalid_argument for a name that
    // the format cannot hold (empty, blanks at either end, a line break; "]" in a section; "=" in a
    // key or "[" or ";" first).
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int value);
    void WriteBool(std::string_view section, std::string_view key, bool value);
    // Removes the section's header and all its lines, in every section of that name; a missing
    // section (or file) is no error and writes nothing. Fails as WriteString does.
    void EraseSection(std::string_view section);
    // Applies the batch's writes and erases in order, as the calls above would, then replaces the
    // file once; nothing when no change touched it (only erases of missing sections). Fails as
    // WriteString does, and then leaves the file as it was: a batch is applied whole or not at
    // all. Another process's write that holds the lock for 10 seconds fails it as well.
    void Apply(const IniBatch& batch);

  private:
    std::filesystem::path path_;
};

}  // namespace tellmark
