#pragma once
// The lines and values of an INI file as IniFile's writers and IniSnapshot's readers both see
// them: what a line is (a section header, a key, or anything else), how a value reads, and the
// file's bytes as one read gives them.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tellmark::ini {

// A UTF-8 byte order mark: at the start of the file it belongs to no line's text.
inline constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Blanks trimmed around names and values. Line feeds never reach here: they end lines.
inline bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s);

enum class LineKind { kOther, kSection, kKey };

struct ParsedLine {
    LineKind kind = LineKind::kOther;
    std::string_view name;   // section name or key name, trimmed
    std::string_view value;  // key lines: the raw value, trimmed
};

// One line's text without its line end. Blank lines, comments (";" first) and lines that are
// neither a header nor hold "=" are kOther.
ParsedLine ParseLine(std::string_view text);

// Calls line(text, start, next) for every line of bytes[from, to): its text without the line
// feed, where it starts and where the next one starts; stops early when line returns false. A
// byte order mark at the start of bytes is no part of the first line's text.
template <typename Fn>
void ForEachLine(std::string_view bytes, std::size_t from, std::size_t to, Fn&& line) {
    std::size_t pos = from;
    while (pos < to) {
        const std::size_t lf = bytes.find('\n', pos);
        const std::size_t end = lf == std::string_view::npos || lf > to ? to : lf;
        const std::size_t next = end == to ? to : end + 1;
        std::string_view text = bytes.substr(pos, end - pos);
        if (pos == 0 && text.starts_with(kBom))
            text.remove_prefix(kBom.size());
        if (!line(text, pos, next))
            return;
        pos = next;
    }
}

// The lines of a section: from the line after its header up to the next header.
struct SectionLines {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// The lines of the first section of that name (matched without case), or none.
std::optional<SectionLines> FindSection(std::string_view bytes, std::string_view section);

// The raw value (trimmed) of the first line of the key (matched without case) among the lines.
std::optional<std::string_view> FindKey(std::string_view bytes, SectionLines lines,
                                        std::string_view key);

// The value as the readers see it: one pair of enclosing double or single quotes removed.
std::string_view Unquote(std::string_view v);

// Decimal with optional sign, or hexadecimal after "0x"/"0X", within int; anything else is none.
std::optional<int> ParseInteger(std::string_view s);

// A raw value read as text or as an integer; no value, or one that is no integer, gives def.
std::string TextValue(std::optional<std::string_view> raw, std::string_view def);
int IntegerValue(std::optional<std::string_view> raw, int def);

// The whole file, or nothing when it is missing or cannot be read. missing, when given, tells the
// two apart: true only when there is no such file.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path,
                                         bool* missing = nullptr);

}  // namespace tellmark::ini
