/*
 * Builds the bytes a unit receives for one request. Shape picks at most three display lines from
 * the look-up result and the held settings, checking UseRanGenOption, then UseTicketOption, then
 * the on-sale flag, else a plain price. Build writes a clear command, then each line as begin,
 * ASCII-converted pieces and end. The kind-taking Build gives NQuire units the NQuire rendering of
 * the same shape and every other kind the standard one.
 */
#include "server/TerminalAnswer.h"

#include "server/AsciiText.h"
#include "server/DisplayCommand.h"
#include "server/NQuireAnswer.h"

namespace tellmark {

AnswerLines TerminalAnswer::Shape(const LookupResult& r, const HeldSettings& s) {
    AnswerLines out;
    // Each call fills the next slot and bumps count; no branch adds more than three lines. The
    // pieces are views into r and s, so the result must not outlive them.
    auto add = [&out](int row, std::string_view a, std::string_view b = {},
                      std::string_view c = {}) {
        out.lines[out.count++] = AnswerLine{row, {a, b, c}};
    };
    if (!r.found) {
        add(0, "ITEM NOT FOUND");
        add(2, "Please contact a");
        add(3, "store associate");
    } else if (s.UseRanGenOption) {
        add(0, r.description);
        add(1, r.secondLine);
        add(3, "Your Prize: ", r.price);
    } else if (s.UseTicketOption) {
        add(0, r.description);
        // With a second line the ticket price drops to row 3; without one it sits on row 2.
        if (!r.secondLine.empty()) {
            add(1, r.secondLine);
            add(3, s.TicketCaption, " ", r.price);
        } else {
            add(2, s.TicketCaption, " ", r.price);
        }
    } else if (r.onSale) {
        add(0, r.description);
        add(2, "Regular Price ", r.price);
        add(4, "Sale Price ", r.salePrice);
    } else {
        add(0, r.description);
        add(2, "Price ", r.price);
    }
    return out;
}

std::string TerminalAnswer::Build(const LookupResult& r, const HeldSettings& s) {
    std::string out;
    out.reserve(128 + r.description.size() + r.secondLine.size() + s.TicketCaption.size());
    DisplayCommand::AppendClear(out);
    const AnswerLines shape = Shape(r, s);
    for (std::size_t i = 0; i < shape.count; ++i) {
        // The commands themselves are ASCII, so converting the texts alone gives what converting
        // the whole answer would.
        DisplayCommand::BeginLine(out, shape.lines[i].row);
        for (std::string_view piece : shape.lines[i].pieces)
            AsciiText::Append(out, piece);
        DisplayCommand::EndLine(out);
    }
    return out;
}

std::string TerminalAnswer::Build(const LookupResult& result, const HeldSettings& settings,
                                  TerminalKind kind) {
    if (kind == TerminalKind::NQuire)
        return NQuireAnswer::Build(Shape(result, settings));
    return Build(result, settings);
}

}  // namespace tellmark
