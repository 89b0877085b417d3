#pragma once
// Texts are UTF-8 inside the program; a unit's display takes US-ASCII only.
#include <string>
#include <string_view>

namespace tellmark {

class AsciiText {
  public:
    // ASCII stays as it is. A Latin letter with a diacritic (Latin-1 Supplement and Latin
    // Extended-A) becomes its base letter (é -> e, Ä -> A, Ł -> L); the ligatures and the letters
    // without a base letter are spelt out (Æ -> AE, ß -> ss, Þ -> TH). Any other character becomes
    // "?", and so does every byte that is not part of a well-formed UTF-8 sequence.
    static std::string FromUtf8(std::string_view text);
    // The same, added to out.
    static void Append(std::string& out, std::string_view text);
};

}  // namespace tellmark
