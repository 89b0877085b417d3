#pragma once
// What an NQuire price checker's display shows for the bytes it receives, for the terminal
// simulator and for tests that play such a unit. The display is 240 by 128 pixels. ESC % clears
// it and homes the pen; ESC ' x y puts the pen at x * 8 px and y * (font height) px, x and y sent
// as '0' + n; ESC B n selects the font (NQuireFont). Any other byte is text, kept until the next
// ESC or ETX draws it at the pen, which moves on by the characters' advance; a CR in the text
// starts a new line at x 0, one font height down. An LF draws nothing. Text that runs past the
// right or the bottom edge is cut there, and the simulator marks it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tellmark {

class NQuireDisplay {
  public:
    struct Run {
        int x = 0;
        int y = 0;
        int height = 24;
        std::string text;
        std::size_t shown = 0;    // the characters wholly left of the right edge
        bool pastBottom = false;  // the run's lower part, or all of it, is below the bottom edge
        bool overlaps = false;    // it is drawn over text drawn since the last clear
    };

    NQuireDisplay();

    // Applies the bytes; a command cut short waits for the rest.
    void Feed(std::string_view bytes);
    // Forgets everything: a unit just switched on.
    void Reset();

    // The text drawn since the last clear, in drawing order.
    const std::vector<Run>& Runs() const { return runs_; }
    // Text received that no ESC or ETX has drawn yet.
    const std::string& Undrawn() const { return text_; }
    // ETX bytes seen: the unit's count of complete answers.
    std::size_t Answers() const { return answers_; }
    // Commands the unit does not know, escaped.
    const std::vector<std::string>& Unknown() const { return unknown_; }

    // One line per run, such as `@0,48 24px "Price $4.99"`; a run cut at the right edge goes on
    // with ` past the right edge: "..."` (the characters cut), one cut at the bottom with
    // ` past the bottom edge`, one drawn over earlier text with ` over other text`. Bytes outside
    // printable US-ASCII are escaped as by EscapeBytes.
    std::vector<std::string> DisplayText() const;
    // Whether the pixel is lit.
    bool Lit(int x, int y) const;
    // The display as a binary PPM picture at its own size: dark text on a light screen, and a red
    // mark on the edge where text runs past it.
    std::string Ppm() const;

  private:
    enum class State { Text, Esc, PenX, PenY, Font };

    void Draw();
    void DrawRun(std::string_view text);
    void Clear();

    State state_ = State::Text;
    char penXCode_ = '0';
    int penX_ = 0;
    int penY_ = 0;
    int height_ = 24;
    std::string text_;
    std::vector<Run> runs_;
    std::vector<bool> lit_;  // row by row
    std::size_t answers_ = 0;
    std::vector<std::string> unknown_;
};

}  // namespace tellmark
