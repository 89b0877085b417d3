#pragma once
// Text for files that other programs of the store read as 8-bit text: the locale's character set
// (nl_langinfo(CODESET) of the current LC_CTYPE) stands for the system's code page.
#include <string>
#include <string_view>

namespace tellmark {

// The name of the locale's character set, e.g. "UTF-8", "ISO-8859-1" or "ANSI_X3.4-1968".
std::string LocaleCharsetName();

// Converts UTF-8 text to the locale's character set. A character that the set cannot hold, and a
// byte that is not valid UTF-8, become "?". Text already in UTF-8 locales is returned as it is
// apart from invalid bytes.
std::string ToLocaleCharset(std::string_view utf8);
// The same for a named character set (as iconv names it).
std::string ToCharset(std::string_view utf8, const std::string& charset);

}  // namespace tellmark
