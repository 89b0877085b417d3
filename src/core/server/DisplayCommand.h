#pragma once
// The display commands of the terminal protocol: Clear (ESC % CR LF) and Line nn (ESC ' n n text
// CR LF). The text goes out as given; callers convert it to US-ASCII first.
#include <string>
#include <string_view>

namespace tellmark {

class DisplayCommand {
  public:
    static constexpr char kEsc = '\x1b';

    // ESC % CR LF
    static std::string Clear();
    // ESC ' then the line number as two digits (00..99), the text, CR LF. An empty text still
    // makes a command.
    static std::string Line(int line, std::string_view text);
};

}  // namespace tellmark
