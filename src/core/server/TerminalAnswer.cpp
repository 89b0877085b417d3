#include "server/TerminalAnswer.h"

#include "server/AsciiText.h"
#include "server/DisplayCommand.h"

namespace tellmark {

namespace {

// One display line: its command with the caption and the value after it, in US-ASCII. The
// commands themselves are ASCII, so converting the texts alone gives what converting the whole
// answer would.
void AddLine(std::string& out, int line, std::string_view caption, std::string_view value = {}) {
    DisplayCommand::BeginLine(out, line);
    AsciiText::Append(out, caption);
    AsciiText::Append(out, value);
    DisplayCommand::EndLine(out);
}

}  // namespace

std::string TerminalAnswer::Build(const LookupResult& r, const HeldSettings& s) {
    std::string out;
    out.reserve(128 + r.description.size() + r.secondLine.size() + s.TicketCaption.size());
    DisplayCommand::AppendClear(out);
    if (!r.found) {
        AddLine(out, 0, "ITEM NOT FOUND");
        AddLine(out, 2, "Please contact a");
        AddLine(out, 3, "store associate");
    } else if (s.UseRanGenOption) {
        AddLine(out, 0, r.description);
        AddLine(out, 1, r.secondLine);
        AddLine(out, 3, "Your Prize: ", r.price);
    } else if (s.UseTicketOption) {
        AddLine(out, 0, r.description);
        const std::string caption = s.TicketCaption + " ";
        if (!r.secondLine.empty()) {
            AddLine(out, 1, r.secondLine);
            AddLine(out, 3, caption, r.price);
        } else {
            AddLine(out, 2, caption, r.price);
        }
    } else if (r.onSale) {
        AddLine(out, 0, r.description);
        AddLine(out, 2, "Regular Price ", r.price);
        AddLine(out, 4, "Sale Price ", r.salePrice);
    } else {
        AddLine(out, 0, r.description);
        AddLine(out, 2, "Price ", r.price);
    }
    return out;
}

}  // namespace tellmark
