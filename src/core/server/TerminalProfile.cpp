/*
 * Maps a unit's Terminal setting to a profile, and checks a unit list for unknown terminals before
 * the server starts.
 */
#include "server/TerminalProfile.h"

#include "platform/AsciiCase.h"

namespace tellmark {

std::optional<TerminalProfile> TerminalProfile::Of(const tTellmarkUnit& unit) {
    const std::string& name = unit.Terminal;
    // An empty Terminal counts as Standard; "standard" or "STANDARD" match too.
    if (name.empty() || EqualNoCase(name, "Standard"))
        return TerminalProfile{TerminalKind::Standard, unit.CodeId};
    if (EqualNoCase(name, "NQuire"))
        return TerminalProfile{TerminalKind::NQuire, unit.CodeId};
    return std::nullopt;
}

const std::vector<std::string>& TerminalProfile::Names() {
    static const std::vector<std::string> names = {"Standard", "NQuire"};
    return names;
}

std::optional<std::string> UnknownTerminalMessage(const std::vector<tTellmarkUnit>& units) {
    // Stops at the first unknown unit, so later unknown ones go unreported.
    for (const tTellmarkUnit& unit : units) {
        if (TerminalProfile::Of(unit))
            continue;
        std::string name = unit.IpAddress;
        if (!unit.UnitLocation.empty())
            name += " (" + unit.UnitLocation + ")";
        return "Unknown terminal \"" + unit.Terminal + "\" for the unit " + name +
               ".\n\r\n\rThe unit's Terminal setting must be Standard or NQuire\n\rbefore "
               "activating the server.";
    }
    return std::nullopt;
}

}  // namespace tellmark
