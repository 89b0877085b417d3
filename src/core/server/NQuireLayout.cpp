#include "server/NQuireLayout.h"

#include <algorithm>

#include "server/NQuireFont.h"

namespace tellmark {

namespace {

constexpr int kRowHeight = 24;  // the standard display's line pitch

std::string_view TrimRight(std::string_view text) {
    const auto last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

struct Choice {
    int height;
    bool wrap;
};

// In order of preference: big text first, and one line before a wrapped one.
constexpr Choice kChoices[] = {{24, false}, {18, false}, {24, true}, {18, true}, {12, true}};

}  // namespace

std::vector<std::string> NQuireLayout::Wrap(std::string_view text, int columns) {
    std::vector<std::string> lines;
    const auto width = static_cast<std::size_t>(columns);
    std::string_view rest = TrimRight(text);
    while (rest.size() > width) {
        // A blank right after the last column still lets the columns before it fit.
        std::size_t cut = rest.rfind(' ', width);
        std::string_view line =
            cut == std::string_view::npos ? std::string_view() : TrimRight(rest.substr(0, cut));
        if (line.empty()) {
            const std::size_t first = rest.find_first_not_of(' ');
            if (first > 0) {
                rest.remove_prefix(first);  // blanks before the first word at a break go too
                continue;
            }
            cut = width;  // no blank to break at: break inside the word
            line = rest.substr(0, cut);
        }
        lines.emplace_back(line);
        rest = rest.substr(cut);
        rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
    }
    if (!rest.empty())
        lines.emplace_back(rest);
    return lines;
}

std::vector<NQuireLayout::Run> NQuireLayout::Place(const std::vector<Line>& lines) {
    std::vector<const Line*> shown;
    for (const Line& line : lines)
        if (!TrimRight(line.text).empty())
            shown.push_back(&line);

    std::vector<Run> runs;
    int previousRow = -1;
    int previousBottom = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const std::string_view text = TrimRight(shown[i]->text);
        // The line's own row, or closer to the line above when that one took less than its row:
        // the blank rows between them stay, the room a smaller font left does not.
        const int top = std::min(shown[i]->row * kRowHeight,
                                 previousBottom + (shown[i]->row - previousRow - 1) * kRowHeight);
        const int bottom =
            i + 1 < shown.size() ? shown[i + 1]->row * kRowHeight : NQuireFont::kDisplayHeight;
        // A font's text starts on its own grid: the first multiple of its height at or below top.
        auto firstTop = [top](int height) { return (top + height - 1) / height * height; };
        auto room = [&](int height) { return (bottom - firstTop(height)) / height; };

        std::vector<std::string> placed;
        int height = 12;  // the last choice's, for what fits nowhere
        for (const Choice& choice : kChoices) {
            const int columns = NQuireFont::Columns(choice.height);
            if (room(choice.height) < 1)
                continue;
            if (!choice.wrap) {
                if (text.size() <= static_cast<std::size_t>(columns)) {
                    placed = {std::string(text)};
                    height = choice.height;
                    break;
                }
                continue;
            }
            std::vector<std::string> wrapped = Wrap(text, columns);
            if (wrapped.size() <= static_cast<std::size_t>(room(choice.height))) {
                placed = std::move(wrapped);
                height = choice.height;
                break;
            }
        }
        if (placed.empty()) {
            // Not even 12 px holds it all: as many of its lines as there is room for.
            placed = Wrap(text, NQuireFont::Columns(height));
            placed.resize(static_cast<std::size_t>(std::max(0, room(height))));
        }
        int y = firstTop(height);
        for (std::string& part : placed) {
            runs.push_back(Run{height, y, std::move(part)});
            y += height;
        }
        previousRow = shown[i]->row;
        previousBottom = y;
    }
    return runs;
}

}  // namespace tellmark
