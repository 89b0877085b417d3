#include "engine/SqlStringLiteral.h"

namespace tellmark {

std::string SqlStringLiteral(std::string_view text) {
    std::string out;
    if (text.find('\0') != std::string_view::npos) {
        // SQLite ends a statement's text at a NUL byte, so a NUL cannot stand inside quotes: the
        // text's bytes are written as a blob literal and read back as a text. One expression of
        // fixed depth, however many NULs the text holds.
        static constexpr char kHex[] = "0123456789ABCDEF";
        out.reserve(2 * text.size() + 16);
        out += "CAST(X'";
        for (char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
        out += "' AS TEXT)";
        return out;
    }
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

}  // namespace tellmark
