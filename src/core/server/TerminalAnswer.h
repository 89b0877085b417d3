#pragma once
// The answer that a unit receives for one request: Clear, then the line commands of the shape
// that the settings and the look-up result choose, written as the unit's terminal takes them.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "server/PriceSource.h"
#include "server/TerminalProfile.h"
#include "settings/HeldSettings.h"

namespace tellmark {

// One line of an answer: its display line number and its text, in pieces shown one after the
// other (a caption and a value, say). The pieces point into the look-up result and the settings.
struct AnswerLine {
    int row = 0;
    std::array<std::string_view, 3> pieces;
};

struct AnswerLines {
    std::array<AnswerLine, 3> lines;
    std::size_t count = 0;
};

class TerminalAnswer {
  public:
    // The lines of the answer, in display order. The shape is chosen by UseRanGenOption, then
    // UseTicketOption, then the on-sale flag; the look-up's texts are taken unchanged.
    static AnswerLines Shape(const LookupResult& result, const HeldSettings& settings);
    // The standard terminal's answer: the texts go out unchanged except for the conversion to
    // US-ASCII.
    static std::string Build(const LookupResult& result, const HeldSettings& settings);
    // The answer for the terminal of that kind.
    static std::string Build(const LookupResult& result, const HeldSettings& settings,
                             TerminalKind kind);
};

}  // namespace tellmark
