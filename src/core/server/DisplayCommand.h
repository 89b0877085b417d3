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
    // The same commands added to out in place: Clear, and a Line as its start (ESC ' n n), the
    // text that the caller adds, and its end (CR LF).
    static void AppendClear(std::string& out);
    static void BeginLine(std::string& out, int line);
    static void EndLine(std::string& out);
};

}  // namespace tellmark
