#include "engine/SqlScanner.h"

#include <array>
#include <charconv>
#include <optional>
#include <unordered_map>

#include "platform/AsciiCase.h"

namespace tellmark {

namespace {

enum class Kind { Word, Name, String, Number, Punct };

struct Token {
    Kind kind;
    std::string text;  // a Name without its quotes; a Word as written
    std::size_t end;
};

bool WordStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}
bool WordChar(unsigned char c) {
    return WordStart(c) || (c >= '0' && c <= '9') || c == '$';
}

std::vector<Token> Tokens(std::string_view s) {
    std::vector<Token> out;
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
            ++i;
        } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            while (i < n && s[i] != '\n')
                ++i;
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            const auto close = s.find("*/", i + 2);
            i = close == std::string_view::npos ? n : close + 2;
        } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
            const char closer = c == '[' ? ']' : static_cast<char>(c);
            std::string text;
            std::size_t j = i + 1;
            while (j < n) {
                if (s[j] == closer) {
                    if (closer != ']' && j + 1 < n && s[j + 1] == closer) {
                        text += closer;
                        j += 2;
                        continue;
                    }
                    break;
                }
                text += s[j++];
            }
            i = j < n ? j + 1 : n;
            out.push_back({c == '\'' ? Kind::String : Kind::Name, std::move(text), i});
        } else if (WordStart(c)) {
            std::size_t j = i;
            while (j < n && WordChar(static_cast<unsigned char>(s[j])))
                ++j;
            out.push_back({Kind::Word, std::string(s.substr(i, j - i)), j});
            i = j;
        } else if ((c >= '0' && c <= '9') ||
                   (c == '.' && i + 1 < n && s[i + 1] >= '0' && s[i + 1] <= '9')) {
            std::size_t j = i;
            while (j < n && (WordChar(static_cast<unsigned char>(s[j])) || s[j] == '.'))
                ++j;
            out.push_back({Kind::Number, std::string(s.substr(i, j - i)), j});
            i = j;
        } else {
            out.push_back({Kind::Punct, std::string(1, static_cast<char>(c)), i + 1});
            ++i;
        }
    }
    return out;
}

bool Is(const Token& t, std::string_view word) {
    if (t.kind != Kind::Word || t.text.size() != word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        char c = t.text[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != word[i])
            return false;
    }
    return true;
}

bool IsAnyOf(const Token& t, std::initializer_list<std::string_view> words) {
    for (auto w : words)
        if (Is(t, w))
            return true;
    return false;
}

// Words that cannot be a table name where one is expected.
bool Reserved(const Token& t) {
    return IsAnyOf(t, {"SELECT", "VALUES", "WITH", "OR", "ONLY"});
}

}  // namespace

SqlScan SqlScanner::Scan(std::string_view sql) {
    const std::vector<Token> tokens = Tokens(sql);
    SqlScan scan;
    int depth = 0;
    int fromDepth = -1;  // depth of the FROM list being read, -1 outside one
    int fromLists = 0;
    bool commaInFrom = false;
    bool plain = !tokens.empty() && Is(tokens[0], "SELECT");
    int selects = 0;

    // Takes the table name at position i (skipping "OR <conflict>" after UPDATE and a schema
    // prefix); returns the position after it.
    auto take = [&](std::size_t i) -> std::size_t {
        while (i + 1 < tokens.size() && Is(tokens[i], "OR"))
            i += 2;
        if (i >= tokens.size())
            return i;
        const Token* t = &tokens[i];
        if ((t->kind != Kind::Word && t->kind != Kind::Name) ||
            (t->kind == Kind::Word && Reserved(*t)))
            return i;
        if (i + 2 < tokens.size() && tokens[i + 1].kind == Kind::Punct &&
            tokens[i + 1].text == "." &&
            (tokens[i + 2].kind == Kind::Word || tokens[i + 2].kind == Kind::Name)) {
            i += 2;
            t = &tokens[i];
        }
        bool known = false;
        for (const auto& name : scan.tables)
            known = known || EqualNoCase(name, t->text);
        if (!known)
            scan.tables.push_back(t->text);
        return i + 1;
    };

    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (t.kind == Kind::Punct) {
            if (t.text == "(") {
                ++depth;
            } else if (t.text == ")") {
                --depth;
                if (fromDepth > depth)
                    fromDepth = -1;
            } else if (t.text == "," && fromDepth == depth) {
                commaInFrom = true;
                i = take(i + 1) - 1;
            } else if (t.text == ";") {
                fromDepth = -1;
            }
            continue;
        }
        if (t.kind != Kind::Word)
            continue;
        if (Is(t, "SELECT"))
            ++selects;
        if (IsAnyOf(t, {"DISTINCT", "GROUP", "HAVING", "UNION", "EXCEPT", "INTERSECT", "JOIN",
                        "WINDOW", "OVER"}))
            plain = false;
        if (i + 1 < tokens.size() && tokens[i + 1].kind == Kind::Punct &&
            tokens[i + 1].text == "(" &&
            IsAnyOf(t, {"COUNT", "SUM", "AVG", "MIN", "MAX", "TOTAL", "GROUP_CONCAT"}))
            plain = false;
        if (IsAnyOf(t, {"WHERE", "GROUP", "ORDER", "HAVING", "LIMIT", "UNION", "EXCEPT",
                        "INTERSECT", "WINDOW", "ON", "USING"}) &&
            fromDepth == depth)
            fromDepth = -1;
        if (Is(t, "FROM")) {
            fromDepth = depth;
            ++fromLists;
            i = take(i + 1) - 1;
        } else if (IsAnyOf(t, {"JOIN", "INTO", "UPDATE"})) {
            i = take(i + 1) - 1;
        }
    }
    // Names that the statement defines itself (WITH name [(columns)] AS (...)) are no tables.
    for (std::size_t i = 0; i + 2 < tokens.size(); ++i) {
        if (tokens[i].kind != Kind::Word && tokens[i].kind != Kind::Name)
            continue;
        std::size_t j = i + 1;
        if (tokens[j].kind == Kind::Punct && tokens[j].text == "(") {
            while (j < tokens.size() && !(tokens[j].kind == Kind::Punct && tokens[j].text == ")"))
                ++j;
            ++j;
        }
        if (j + 1 < tokens.size() && Is(tokens[j], "AS") && tokens[j + 1].kind == Kind::Punct &&
            tokens[j + 1].text == "(") {
            std::erase_if(scan.tables, [&](const std::string& name) {
                return EqualNoCase(name, tokens[i].text);
            });
        }
    }
    scan.singleTableSelect =
        plain && selects == 1 && fromLists == 1 && !commaInFrom && scan.tables.size() == 1;
    if (scan.singleTableSelect)
        scan.selectEnd = tokens[0].end;
    return scan;
}

namespace {

// Character classes, looked up in one step: the pass below runs for every statement.
enum : unsigned char { kSpace = 1, kLetter = 2, kDigit = 4, kDollar = 8 };
constexpr std::array<unsigned char, 256> kClasses = [] {
    std::array<unsigned char, 256> t{};
    for (unsigned char c : {' ', '\t', '\r', '\n', '\f', '\v'})
        t[c] = kSpace;
    for (int c = 0; c < 256; ++c) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80)
            t[static_cast<std::size_t>(c)] = kLetter;
        else if (c >= '0' && c <= '9')
            t[static_cast<std::size_t>(c)] = kDigit;
    }
    t['$'] = kDollar;
    return t;
}();

bool IsSpace(char c) {
    return kClasses[static_cast<unsigned char>(c)] & kSpace;
}

bool IsDigit(char c) {
    return kClasses[static_cast<unsigned char>(c)] & kDigit;
}

bool IsWordStart(char c) {
    return kClasses[static_cast<unsigned char>(c)] & kLetter;
}

bool IsWordChar(char c) {
    return kClasses[static_cast<unsigned char>(c)] & (kLetter | kDigit | kDollar);
}

// The value that a number literal stands for, when a bound parameter can carry it exactly: an
// integer of up to 18 digits, or a whole number of up to 15 digits written with a zero fraction.
std::optional<FieldValue> NumberParameter(std::string_view t) {
    std::size_t digits = 0;
    while (digits < t.size() && IsDigit(t[digits]))
        ++digits;
    if (digits == 0)
        return std::nullopt;
    std::int64_t whole = 0;
    if (digits == t.size()) {
        if (digits > 18)
            return std::nullopt;
        std::from_chars(t.data(), t.data() + digits, whole);
        return FieldValue(whole);
    }
    if (t[digits] != '.' || digits > 15)
        return std::nullopt;
    for (std::size_t i = digits + 1; i < t.size(); ++i)
        if (t[i] != '0')
            return std::nullopt;
    std::from_chars(t.data(), t.data() + digits, whole);
    return FieldValue(static_cast<double>(whole));
}

bool StartsWithSelect(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && IsSpace(s[i]))
        ++i;
    std::size_t j = i;
    while (j < s.size() && IsWordChar(s[j]))
        ++j;
    return EqualNoCase(s.substr(i, j - i), "SELECT");
}

// The WHERE part starts at WHERE and ends at any of these.
bool EndsWhere(std::string_view word) {
    switch (word.size()) {
        case 5:
            return EqualNoCase(word, "GROUP") || EqualNoCase(word, "ORDER") ||
                   EqualNoCase(word, "LIMIT") || EqualNoCase(word, "UNION");
        case 6:
            return EqualNoCase(word, "HAVING") || EqualNoCase(word, "WINDOW") ||
                   EqualNoCase(word, "EXCEPT");
        case 9:
            return EqualNoCase(word, "INTERSECT");
        default:
            return false;
    }
}

}  // namespace

namespace {

// Where the pass over a SELECT text stands between two tokens.
struct ShapeState {
    int depth = 0;
    bool inWhere = false;
    bool afterComparison = false;
};

enum class PieceEnd {
    Complete,    // the piece ended between tokens
    Stopped,     // at a ";": the rest of the text runs as it is
    Unchanged,   // the text has parameters of its own: it must stay as it is
    OpenString,  // the piece ended inside a string literal
    OpenOther,   // the piece ended inside a quoted name or a comment
};

// Adds the shape of s, a piece of a SELECT text that starts between tokens, to out, and the
// constants it takes out to parameters (see SqlShape). On Unchanged, out and parameters hold
// part of the piece only.
PieceEnd ShapePiece(std::string_view s, ShapeState& st, std::string& out,
                    std::vector<FieldValue>& parameters) {
    const std::size_t n = s.size();
    std::size_t copied = 0;  // s up to here is in out
    const auto replace = [&](std::size_t from, std::size_t to, FieldValue value) {
        out.append(s.substr(copied, from - copied));
        out += '?';
        copied = to;
        parameters.push_back(std::move(value));
    };
    PieceEnd end = PieceEnd::Complete;
    std::size_t i = 0;
    while (i < n) {
        const char c = s[i];
        if (IsSpace(c)) {
            ++i;
            continue;
        }
        if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            while (i < n && s[i] != '\n')
                ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            const auto close = s.find("*/", i + 2);
            if (close == std::string_view::npos)
                end = PieceEnd::OpenOther;
            i = close == std::string_view::npos ? n : close + 2;
            continue;
        }
        bool comparison = false;
        if (c == '\'') {
            std::string text;
            std::size_t j = i + 1;
            bool closed = false;
            while (j < n) {
                const std::size_t quote = s.find('\'', j);
                if (quote == std::string_view::npos)
                    break;
                text.append(s.substr(j, quote - j));
                if (quote + 1 < n && s[quote + 1] == '\'') {
                    text += '\'';
                    j = quote + 2;
                    continue;
                }
                closed = true;
                j = quote + 1;
                break;
            }
            if (!closed)
                return PieceEnd::OpenString;
            if (st.inWhere && st.afterComparison)
                replace(i, j, FieldValue(std::move(text)));
            i = j;
        } else if (c == '"' || c == '`' || c == '[') {
            const char closer = c == '[' ? ']' : c;
            std::size_t j = s.find(closer, i + 1);
            while (j != std::string_view::npos && closer != ']' && j + 1 < n && s[j + 1] == closer)
                j = s.find(closer, j + 2);
            if (j == std::string_view::npos)
                end = PieceEnd::OpenOther;
            i = j == std::string_view::npos ? n : j + 1;
        } else if (IsWordStart(c)) {
            std::size_t j = i;
            while (j < n && IsWordChar(s[j]))
                ++j;
            if (st.depth == 0) {
                const std::string_view word = s.substr(i, j - i);
                if (EqualNoCase(word, "WHERE"))
                    st.inWhere = true;
                else if (EndsWhere(word))
                    st.inWhere = false;
            }
            i = j;
        } else if (IsDigit(c) || (c == '.' && i + 1 < n && IsDigit(s[i + 1]))) {
            std::size_t j = i;
            while (j < n && (IsWordChar(s[j]) || s[j] == '.'))
                ++j;
            if (st.inWhere && st.afterComparison) {
                if (auto value = NumberParameter(s.substr(i, j - i)))
                    replace(i, j, std::move(*value));
            }
            i = j;
        } else if (c == '?' || c == ':' || c == '@' || c == '$' || c == '#') {
            return PieceEnd::Unchanged;
        } else if (c == ';') {
            end = PieceEnd::Stopped;  // only the first statement runs
            break;
        } else {
            std::size_t length = 1;
            const char next = i + 1 < n ? s[i + 1] : '\0';
            if (c == '(') {
                ++st.depth;
            } else if (c == ')') {
                --st.depth;
            } else if (c == '=') {
                comparison = true;
                length = next == '=' ? 2 : 1;
            } else if (c == '!' && next == '=') {
                comparison = true;
                length = 2;
            } else if (c == '<' || c == '>') {
                // "<<" and ">>" are shifts, not comparisons.
                if (next == c) {
                    length = 2;
                } else {
                    comparison = true;
                    length = (next == '=' || (c == '<' && next == '>')) ? 2 : 1;
                }
            }
            i += length;
        }
        st.afterComparison = comparison;
    }
    out.append(s.substr(copied));
    return end;
}

}  // namespace

std::string SqlScanner::Join(const std::vector<std::string>& lines) {
    std::size_t size = lines.size();
    for (const auto& line : lines)
        size += line.size();
    std::string text;
    text.reserve(size);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i)
            text += '\n';
        text += lines[i];
    }
    return text;
}

SqlShape SqlScanner::Parameterize(std::string_view s) {
    SqlShape shape;
    if (StartsWithSelect(s)) {
        shape.text.reserve(s.size());
        ShapeState state;
        const PieceEnd end = ShapePiece(s, state, shape.text, shape.parameters);
        // A string left open at the end is an error that SQLite reports.
        if (end != PieceEnd::Unchanged && end != PieceEnd::OpenString)
            return shape;
    }
    shape.text.assign(s);
    shape.parameters.clear();
    return shape;
}

SqlShape SqlScanner::Parameterize(const std::vector<std::string>& lines) {
    if (lines.size() < 2)
        return Parameterize(Join(lines));
    // The lines before the last, with their line breaks, as the thread last found them: where
    // the pass stands after them and their shape. Only lines that take no constant out (the
    // same for every value looked up) are kept.
    struct Prefix {
        ShapeState state;
        std::string shape;
    };
    constexpr std::size_t kPrefixLimit = 256;
    thread_local std::unordered_map<std::string, Prefix> prefixes;
    thread_local std::string key;
    key.clear();
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        key += lines[i];
        key += '\n';
    }
    SqlShape shape;
    ShapeState state;
    if (auto it = prefixes.find(key); it != prefixes.end()) {
        shape.text.reserve(it->second.shape.size() + lines.back().size());
        shape.text = it->second.shape;
        state = it->second.state;
    } else {
        if (!StartsWithSelect(key) ||
            ShapePiece(key, state, shape.text, shape.parameters) != PieceEnd::Complete ||
            !shape.parameters.empty()) {
            return Parameterize(Join(lines));
        }
        if (prefixes.size() >= kPrefixLimit)
            prefixes.clear();
        prefixes.emplace(key, Prefix{state, shape.text});
    }
    const PieceEnd end = ShapePiece(lines.back(), state, shape.text, shape.parameters);
    if (end == PieceEnd::Unchanged || end == PieceEnd::OpenString) {
        shape.text = Join(lines);
        shape.parameters.clear();
    }
    return shape;
}

}  // namespace tellmark
