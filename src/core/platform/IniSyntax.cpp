/*
 * Splits INI text into header, key and other lines, finds a section's byte range and a key's value
 * inside it, and reads raw values as text or integers. FindSection and FindKey both walk lines
 * through ForEachLine and ParseLine, so every lookup sees the same syntax. ReadFileBytes supplies
 * the bytes that they walk.
 */
#include "platform/IniSyntax.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>

#include "platform/AsciiCase.h"

namespace tellmark::ini {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

ParsedLine ParseLine(std::string_view text) {
    ParsedLine out;
    std::string_view s = Trim(text);
    // A comment needs ";" as its first non-blank character. A ";" after a value stays part of that
    // value.
    if (s.empty() || s.front() == ';')
        return out;  // blank or comment
    // A "[" line with no "]" falls through to the key test: "[a=b" becomes key "[a" with value
    // "b". Text after "]" is ignored.
    if (s.front() == '[') {
        std::size_t close = s.find(']');
        if (close != std::string_view::npos) {
            out.kind = LineKind::kSection;
            out.name = Trim(s.substr(1, close - 1));
            return out;
        }
    }
    // The first "=" splits the line, so "a=b=c" gives name "a" and value "b=c".
    std::size_t eq = s.find('=');
    if (eq == std::string_view::npos)
        return out;  // neither a key nor a header: kept, ignored
    out.kind = LineKind::kKey;
    out.name = Trim(s.substr(0, eq));
    out.value = Trim(s.substr(eq + 1));
    return out;
}

std::optional<SectionLines> FindSection(std::string_view bytes, std::string_view section) {
    std::optional<SectionLines> found;
    ForEachLine(bytes, 0, bytes.size(),
                [&](std::string_view text, std::size_t start, std::size_t next) {
                    const ParsedLine p = ParseLine(text);
                    if (p.kind != LineKind::kSection)
                        return true;
                    // The first header after the match closes the range and stops the walk. With
                    // no later header, end stays bytes.size().
                    if (found) {
                        found->end = start;  // the next header ends the first section
                        return false;
                    }
                    if (EqualNoCase(p.name, section))
                        found = SectionLines{next, bytes.size()};
                    return true;
                });
    return found;
}

std::optional<std::string_view> FindKey(std::string_view bytes, SectionLines lines,
                                        std::string_view key) {
    std::optional<std::string_view> value;
    ForEachLine(bytes, lines.begin, lines.end,
                [&](std::string_view text, std::size_t, std::size_t) {
                    const ParsedLine p = ParseLine(text);
                    if (p.kind == LineKind::kKey && EqualNoCase(p.name, key))
                        value = p.value;
                    // Returning false after the first match means a repeated key later in the
                    // section is never read.
                    return !value;
                });
    return value;
}

std::string_view Unquote(std::string_view v) {
    // Both ends must carry the same quote character. A lone quote (size 1) or mixed quotes like
    // "a' are returned unchanged.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        return v.substr(1, v.size() - 2);
    }
    return v;
}

std::optional<int> ParseInteger(std::string_view s) {
    // The hex form takes no sign, and values above INT_MAX are rejected: "0xFFFFFFFF" gives none.
    // "0x" alone fails on the decimal path instead.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        unsigned int u = 0;
        auto [p, ec] = std::from_chars(s.data() + 2, s.data() + s.size(), u, 16);
        if (ec != std::errc() || p != s.data() + s.size() || u > static_cast<unsigned>(INT_MAX)) {
            return std::nullopt;
        }
        return static_cast<int>(u);
    }
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // A digit must follow the one optional sign. Without this check, from_chars would accept the
    // second minus of "--5".
    if (s.empty() || s.front() < '0' || s.front() > '9')
        return std::nullopt;
    std::int64_t v = 0;
    // Parsing into 64 bits lets "-2147483648" read as 2147483648 and negate to INT_MIN. Anything
    // past int64 fails through ec.
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 10);
    if (ec != std::errc() || p != s.data() + s.size())
        return std::nullopt;
    if (negative)
        v = -v;
    if (v < INT_MIN || v > INT_MAX)
        return std::nullopt;
    return static_cast<int>(v);
}

std::string TextValue(std::optional<std::string_view> raw, std::string_view def) {
    return std::string(raw ? Unquote(*raw) : def);
}

int IntegerValue(std::optional<std::string_view> raw, int def) {
    if (!raw)
        return def;
    // Trimming after Unquote lets "' 42 '" read as 42, while TextValue keeps the blanks inside the
    // quotes.
    return ParseInteger(Trim(Unquote(*raw))).value_or(def);
}

std::optional<std::string> ReadFileBytes(const std::filesystem::path& path, bool* missing) {
    if (missing)
        *missing = false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // missing is true only for ENOENT. A permission error returns none with missing false.
        if (missing)
            *missing = errno == ENOENT;
        return std::nullopt;
    }
    std::string bytes;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            bytes.append(buf, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return bytes;
}

}  // namespace tellmark::ini
