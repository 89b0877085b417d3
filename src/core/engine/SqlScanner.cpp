/*
 * Splits an SQL text into tokens and walks them once to collect the table names after FROM, JOIN,
 * INTO and UPDATE and in comma-separated FROM lists. It tracks parenthesis depth so that a FROM
 * list ends at its own closing parenthesis or clause keyword. It also clears a plain flag on any
 * join, grouping, set operation or aggregate call. A second pass removes names that a WITH clause
 * defines. The flag, the SELECT count and the FROM count then decide singleTableSelect.
 */
#include "engine/SqlScanner.h"

#include "platform/AsciiCase.h"

namespace tellmark {

namespace {

enum class Kind { Word, Name, String, Number, Parameter, Punct };

struct Token {
    Kind kind;
    std::string text;  // a Name without its quotes; a Word as written
    // Offset just past the token's last character in the scanned text; for a quoted token it is
    // past the closing quote.
    std::size_t end;
};

// Bytes of 0x80 and above count as letters, so UTF-8 names tokenize as one word.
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
            // Stops at the line break without consuming it; the next turn skips it as whitespace.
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
                    // A doubled quote stands for one quote inside the token ('it''s' gives it's);
                    // a bracketed name has no such escape and ends at the first ']'.
                    if (closer != ']' && j + 1 < n && s[j + 1] == closer) {
                        text += closer;
                        j += 2;
                        continue;
                    }
                    break;
                }
                text += s[j++];
            }
            // An unterminated quote runs to the end of the text.
            i = j < n ? j + 1 : n;
            out.push_back({c == '\'' ? Kind::String : Kind::Name, std::move(text), i});
        } else if ((c == ':' || c == '@' || c == '$') && i + 1 < n &&
                   WordStart(static_cast<unsigned char>(s[i + 1]))) {
            // A named parameter: its name is no keyword or table.
            std::size_t j = i + 1;
            while (j < n && WordChar(static_cast<unsigned char>(s[j])))
                ++j;
            out.push_back({Kind::Parameter, std::string(s.substr(i, j - i)), j});
            i = j;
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

// Matches Word tokens only, so a quoted or bracketed name never counts as a keyword; word must be
// given in upper case, since only the token is folded.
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
    // take returns without a table at these, so "FROM (SELECT ...)" or "INSERT INTO t SELECT"
    // yield no false table.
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
    // Only a statement whose first token is SELECT can be plain; a leading WITH makes it not plain
    // from the start.
    bool plain = !tokens.empty() && Is(tokens[0], "SELECT");
    int selects = 0;

    // Takes the table name at position i (skipping "OR <conflict>" after UPDATE and a schema
    // prefix); returns the position after it.
    auto take = [&](std::size_t i) -> std::size_t {
        // Skips each "OR <word>" pair, as in "UPDATE OR REPLACE t".
        while (i + 1 < tokens.size() && Is(tokens[i], "OR"))
            i += 2;
        if (i >= tokens.size())
            return i;
        const Token* t = &tokens[i];
        if ((t->kind != Kind::Word && t->kind != Kind::Name) ||
            (t->kind == Kind::Word && Reserved(*t)))
            return i;
        // For "main.t" the name after the dot is kept, giving t.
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
        // When no name is taken this returns i unchanged, so the caller's i = take(i + 1) - 1 plus
        // the loop's increment resumes at that token and a '(' there is still counted.
        return i + 1;
    };

    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (t.kind == Kind::Punct) {
            if (t.text == "(") {
                ++depth;
            } else if (t.text == ")") {
                --depth;
                // Leaving the parentheses that held the FROM list ends that list.
                if (fromDepth > depth)
                    fromDepth = -1;
            } else if (t.text == "," && fromDepth == depth) {
                commaInFrom = true;
                // Each comma at the FROM list's own depth adds the next name, as in "FROM a, b".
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
        // Aggregate names count only as calls, so a column named count stays plain.
        if (i + 1 < tokens.size() && tokens[i + 1].kind == Kind::Punct &&
            tokens[i + 1].text == "(" &&
            IsAnyOf(t, {"COUNT", "SUM", "AVG", "MIN", "MAX", "TOTAL", "GROUP_CONCAT"}))
            plain = false;
        // A clause keyword at the list's depth ends the FROM list; one inside a subquery's
        // parentheses does not.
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
        // Finds "name AS (" or "name (cols) AS (" and drops that name, e.g. WITH t AS (SELECT ...)
        // SELECT * FROM t leaves no table t; the column list is skipped to its first ')'.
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
    // Example: "SELECT a FROM [t] WHERE b = :b" gives tables {t}, one SELECT and one FROM, so true
    // with selectEnd 6; "SELECT * FROM a, b" is false because of the comma.
    scan.singleTableSelect =
        plain && selects == 1 && fromLists == 1 && !commaInFrom && scan.tables.size() == 1;
    if (scan.singleTableSelect)
        scan.selectEnd = tokens[0].end;
    return scan;
}

std::string SqlScanner::Join(const std::vector<std::string>& lines) {
    // Lengths plus one per line covers the line breaks added between lines, so the text is
    // allocated once.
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

}  // namespace tellmark
