#pragma once
// The answer as the NQuire price checker takes it: ESC % (clear and home), then for every run of
// text ESC B n (its font, when it changes), ESC ' x y (the pen, x in 8 px steps and y in font
// heights, each sent as '0' + n) and the text, then ETX. The unit draws text only when the next
// ESC or ETX arrives, so the ETX is what shows the last line. No CR or LF is sent: in text the
// unit would take a CR as a line break.
#include <string>

#include "server/TerminalAnswer.h"

namespace tellmark {

class NQuireAnswer {
  public:
    static constexpr char kEsc = '\x1b';
    static constexpr char kEtx = '\x03';

    // The texts are converted to US-ASCII; control characters in them become "?", so that a text
    // never ends the answer or starts a command. The lines are laid out by NQuireLayout.
    static std::string Build(const AnswerLines& lines);
};

}  // namespace tellmark
