/*
 * Turns answer lines into the NQuire byte stream. The pieces of each line are joined as US-ASCII
 * with control bytes replaced, and NQuireLayout places the lines as runs. Each run is then sent as
 * an optional font change, the pen position and its text, and the stream ends with ETX.
 */
#include "server/NQuireAnswer.h"

#include "server/AsciiText.h"
#include "server/NQuireFont.h"
#include "server/NQuireLayout.h"

namespace tellmark {

std::string NQuireAnswer::Build(const AnswerLines& answer) {
    std::vector<NQuireLayout::Line> lines;
    lines.reserve(answer.count);
    for (std::size_t i = 0; i < answer.count; ++i) {
        NQuireLayout::Line line{answer.lines[i].row, {}};
        for (std::string_view piece : answer.lines[i].pieces)
            AsciiText::Append(line.text, piece);
        for (char& c : line.text)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                c = '?';
        lines.push_back(std::move(line));
    }

    std::string out;
    out += kEsc;
    out += '%';
    // Starts at 0, which no run's height equals, so the first run always sends its font.
    int height = 0;
    for (const NQuireLayout::Run& run : NQuireLayout::Place(lines)) {
        if (run.height != height) {
            height = run.height;
            out += kEsc;
            out += 'B';
            out += NQuireFont::CodeOf(height);
        }
        out += kEsc;
        out += '\'';
        out += '0';
        // This is the row in units of the run's own height, and Place keeps every top on its
        // font's grid: a top of 48 at 24 px sends '2', and 36 at 18 px sends '2' too.
        out += static_cast<char>('0' + run.top / height);
        out += run.text;
    }
    out += kEtx;
    return out;
}

}  // namespace tellmark
