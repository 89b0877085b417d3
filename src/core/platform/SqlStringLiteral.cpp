#include "platform/SqlStringLiteral.h"

namespace tellmark {

namespace {

std::string Quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '\'';
    for (char c : text) {
        if (c == '\'')
            out += '\'';
        out += c;
    }
    out += '\'';
    return out;
}

}  // namespace

std::string SqlStringLiteral(std::string_view text) {
    if (text.find('\0') == std::string_view::npos)
        return Quoted(text);
    // SQLite ends a statement's text at a NUL byte, so a NUL cannot stand inside the quotes: each
    // run of NULs becomes char(0, ...) between the quoted pieces, and the whole is one text
    // expression in parentheses that still stands for exactly the text.
    std::string out = "(";
    std::size_t start = 0;
    for (;;) {
        const std::size_t nul = text.find('\0', start);
        out += Quoted(text.substr(start, nul == std::string_view::npos ? nul : nul - start));
        if (nul == std::string_view::npos)
            break;
        out += "||char(0";
        start = nul + 1;
        while (start < text.size() && text[start] == '\0') {
            out += ",0";
            ++start;
        }
        out += ")||";
    }
    out += ')';
    return out;
}

}  // namespace tellmark
