/*
 * Simulates the NQuire display. Feed runs a byte-at-a-time state machine over the ESC commands and
 * buffers text until an ESC or ETX makes Draw render it. Draw splits that buffer at CRs and hands
 * each piece to DrawRun, which records a Run with its cut and overlap flags and paints glyph cells
 * into lit_. DisplayText and Ppm read runs_ and lit_ back. Because state_ persists between calls,
 * a command split across Feed calls completes on the next one.
 */
#include "server/NQuireDisplay.h"

#include <algorithm>

#include "server/DisplayDecoder.h"
#include "server/NQuireFont.h"

namespace tellmark {

namespace {

constexpr char kEsc = '\x1b';
constexpr char kEtx = '\x03';
constexpr int kWidth = NQuireFont::kDisplayWidth;
constexpr int kHeight = NQuireFont::kDisplayHeight;
constexpr int kPenStep = 8;  // ESC ' x: pixels per step of x

struct Box {
    int left, top, right, bottom;  // right and bottom exclusive, inside the display
    // Half-open intervals: boxes that only touch, such as a right of 120 against a left of 120, do
    // not meet.
    bool Meets(const Box& o) const {
        return std::max(left, o.left) < std::min(right, o.right) &&
               std::max(top, o.top) < std::min(bottom, o.bottom);
    }
};

Box BoxOf(const NQuireDisplay::Run& run) {
    // Counts every character, cut or not, then clips to the display: 20 characters at 24 px are
    // 300 px, kept as 240.
    const int width = static_cast<int>(run.text.size()) * NQuireFont::Advance(run.height);
    return {run.x, run.y, std::min(kWidth, run.x + width), std::min(kHeight, run.y + run.height)};
}

}  // namespace

NQuireDisplay::NQuireDisplay() : lit_(kWidth * kHeight, false) {}

void NQuireDisplay::Reset() {
    *this = NQuireDisplay();
}

void NQuireDisplay::Feed(std::string_view bytes) {
    for (const char c : bytes) {
        switch (state_) {
            case State::Text:
                if (c == kEsc) {
                    // Draws before the command takes effect, so buffered text uses the pen and
                    // font in force until now.
                    Draw();
                    state_ = State::Esc;
                } else if (c == kEtx) {
                    Draw();
                    ++answers_;
                } else {
                    text_ += c;
                }
                break;
            case State::Esc:
                // Back to Text first, so an unrecognised command byte is recorded and never drawn
                // as text.
                state_ = State::Text;
                if (c == '%') {
                    Clear();
                } else if (c == '\'') {
                    state_ = State::PenX;
                } else if (c == 'B') {
                    state_ = State::Font;
                } else {
                    unknown_.push_back(EscapeBytes(std::string{kEsc, c}));
                }
                break;
            case State::PenX:
                penXCode_ = c;
                state_ = State::PenY;
                break;
            case State::PenY:
                state_ = State::Text;
                // Only bytes below '0' are rejected, and then the pen stays where it was; ':' is
                // accepted and gives x 80.
                if (penXCode_ < '0' || c < '0') {
                    unknown_.push_back(EscapeBytes(std::string{kEsc, '\'', penXCode_, c}));
                } else {
                    penX_ = (penXCode_ - '0') * kPenStep;
                    // Uses the font current when this command arrives, so an earlier ESC B moves
                    // it: '2' at 18 px gives y 36.
                    penY_ = (c - '0') * height_;
                }
                break;
            case State::Font:
                state_ = State::Text;
                // HeightOf returns 0 for an unknown code, and the current font stays.
                if (const int height = NQuireFont::HeightOf(c)) {
                    height_ = height;
                } else {
                    unknown_.push_back(EscapeBytes(std::string{kEsc, 'B', c}));
                }
                break;
        }
    }
}

void NQuireDisplay::Clear() {
    std::fill(lit_.begin(), lit_.end(), false);
    runs_.clear();
    penX_ = 0;
    penY_ = 0;
}

void NQuireDisplay::Draw() {
    std::size_t start = 0;
    for (;;) {
        const std::size_t cr = text_.find('\r', start);
        std::string part = text_.substr(start, cr == std::string::npos ? cr : cr - start);
        std::erase(part, '\n');
        if (!part.empty())
            DrawRun(part);
        if (cr == std::string::npos)
            break;
        // The pen moves even when the part was empty, so two CRs in a row leave a blank line.
        penX_ = 0;
        penY_ += height_;
        start = cr + 1;
    }
    text_.clear();
}

void NQuireDisplay::DrawRun(std::string_view text) {
    const int advance = NQuireFont::Advance(height_);
    Run run;
    run.x = penX_;
    run.y = penY_;
    run.height = height_;
    run.text = std::string(text);
    run.pastBottom = penY_ + height_ > kHeight;
    const Box box = BoxOf(run);
    // Only runs already recorded are checked, so a run never counts as over itself.
    for (const Run& earlier : runs_)
        run.overlaps = run.overlaps || box.Meets(BoxOf(earlier));

    for (const char ch : text) {
        // Counts characters whose whole cell fits: at 24 px, with an advance of 15, the 16th
        // starts at 225 and fits, while the 17th starts at 240 and does not.
        if (penX_ + advance <= kWidth)
            ++run.shown;
        // Each character's cell is drawn whole: its unlit pixels hide what was there.
        for (int y = 0; y < height_ && penY_ + y < kHeight; ++y) {
            const std::uint32_t bits =
                NQuireFont::GlyphRow(height_, static_cast<unsigned char>(ch), y);
            for (int x = 0; x < advance && penX_ + x < kWidth; ++x)
                lit_[(penY_ + y) * kWidth + penX_ + x] = (bits >> (advance - 1 - x)) & 1;
        }
        // The pen moves on past the edge as well, so later text in the same answer stays off
        // screen.
        penX_ += advance;
    }
    runs_.push_back(std::move(run));
}

std::vector<std::string> NQuireDisplay::DisplayText() const {
    std::vector<std::string> out;
    for (const Run& run : runs_) {
        std::string line = "@" + std::to_string(run.x) + "," + std::to_string(run.y) + " " +
                           std::to_string(run.height) + "px \"" +
                           EscapeBytes(std::string_view(run.text).substr(0, run.shown)) + "\"";
        if (run.shown < run.text.size())
            line += " past the right edge: \"" +
                    EscapeBytes(std::string_view(run.text).substr(run.shown)) + "\"";
        if (run.pastBottom)
            line += " past the bottom edge";
        if (run.overlaps)
            line += " over other text";
        out.push_back(std::move(line));
    }
    return out;
}

bool NQuireDisplay::Lit(int x, int y) const {
    // Coordinates outside the display read as unlit instead of indexing lit_.
    return x >= 0 && x < kWidth && y >= 0 && y < kHeight && lit_[y * kWidth + x];
}

std::string NQuireDisplay::Ppm() const {
    std::vector<bool> mark(lit_.size(), false);
    for (const Run& run : runs_) {
        const Box box = BoxOf(run);
        if (run.shown < run.text.size())
            for (int y = box.top; y < box.bottom; ++y)
                mark[y * kWidth + kWidth - 1] = mark[y * kWidth + kWidth - 2] = true;
        if (run.pastBottom)
            for (int x = box.left; x < box.right; ++x)
                mark[(kHeight - 1) * kWidth + x] = mark[(kHeight - 2) * kWidth + x] = true;
    }
    std::string out = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
    for (std::size_t i = 0; i < lit_.size(); ++i) {
        // A red mark overrides the pixel's lit state.
        if (mark[i]) {
            out += {'\xdc', '\x00', '\x00'};
        } else if (lit_[i]) {
            out += {'\x20', '\x28', '\x20'};
        } else {
            out += {'\xc4', '\xd4', '\xbc'};
        }
    }
    return out;
}

}  // namespace tellmark
