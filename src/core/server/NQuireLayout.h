#pragma once
// Fits the lines of an answer to the NQuire display. Each line keeps the place that its line
// number gives it on the standard display (24 px rows: line 2 starts 48 px down), moved up by what
// a smaller font left free above it (the blank rows between two lines stay), and may use the room
// down to the next line's row (the last one down to the bottom edge). In that room it takes the
// first of these that fits: one line at 24 px, one line at 18 px, lines wrapped at blanks at 24 px,
// then at 18 px, then at 12 px. What does not fit even at 12 px is cut: the wrapped lines that
// find no room are left out. Text of each font starts on that font's grid (a multiple of its
// height), as the unit places it. Fonts are measured by NQuireFont.
#include <string>
#include <string_view>
#include <vector>

namespace tellmark {

class NQuireLayout {
  public:
    struct Line {
        int row = 0;       // the standard display's line number, 0 to 4
        std::string text;  // printable US-ASCII
    };
    struct Run {
        int height = 24;  // font height
        int top = 0;      // pixels from the top edge, a multiple of the height; left edge at 0
        std::string text;

        bool operator==(const Run&) const = default;
    };

    // The runs to draw, top to bottom. Lines with no text but blanks take no room.
    static std::vector<Run> Place(const std::vector<Line>& lines);
    // The text in lines of at most columns characters, broken at blanks where it can be (the
    // blanks at a break are dropped) and inside a word that is longer than a line.
    static std::vector<std::string> Wrap(std::string_view text, int columns);
};

}  // namespace tellmark
