#include "server/TerminalAnswer.h"

#include "server/AsciiText.h"
#include "server/DisplayCommand.h"

namespace tellmark {

std::string TerminalAnswer::Build(const LookupResult& r, const HeldSettings& s) {
    std::string out = DisplayCommand::Clear();
    if (!r.found) {
        out += DisplayCommand::Line(0, "ITEM NOT FOUND");
        out += DisplayCommand::Line(2, "Please contact a");
        out += DisplayCommand::Line(3, "store associate");
    } else if (s.UseRanGenOption) {
        out += DisplayCommand::Line(0, r.description);
        out += DisplayCommand::Line(1, r.secondLine);
        out += DisplayCommand::Line(3, "Your Prize: " + r.price);
    } else if (s.UseTicketOption) {
        out += DisplayCommand::Line(0, r.description);
        if (!r.secondLine.empty()) {
            out += DisplayCommand::Line(1, r.secondLine);
            out += DisplayCommand::Line(3, s.TicketCaption + " " + r.price);
        } else {
            out += DisplayCommand::Line(2, s.TicketCaption + " " + r.price);
        }
    } else if (r.onSale) {
        out += DisplayCommand::Line(0, r.description);
        out += DisplayCommand::Line(2, "Regular Price " + r.price);
        out += DisplayCommand::Line(4, "Sale Price " + r.salePrice);
    } else {
        out += DisplayCommand::Line(0, r.description);
        out += DisplayCommand::Line(2, "Price " + r.price);
    }
    // The commands themselves are ASCII, so converting the whole answer converts only the texts.
    return AsciiText::FromUtf8(out);
}

}  // namespace tellmark
