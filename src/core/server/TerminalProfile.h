#pragma once
// How a unit frames its requests and which answers it understands, from the unit's settings:
// `Terminal` (absent or "Standard": the standard protocol; "NQuire": the NQuire price checker) and
// `CodeId` (whether an NQuire unit sends a code-id before each code; on by default).
#include <optional>
#include <string>
#include <vector>

#include "settings/tTellmarkUnit.h"

namespace tellmark {

enum class TerminalKind { Standard, NQuire };

struct TerminalProfile {
    TerminalKind kind = TerminalKind::Standard;
    bool codeId = true;  // NQuire only

    bool operator==(const TerminalProfile&) const = default;

    // The unit's profile; nothing when its `Terminal` names no known terminal. Names compare
    // without regard to case.
    static std::optional<TerminalProfile> Of(const tTellmarkUnit& unit);
    // The names that `Terminal` takes, as the settings file spells them.
    static const std::vector<std::string>& Names();
};

// The start check of the units' terminals: the message naming the first unit whose `Terminal` is
// unknown, or nothing.
std::optional<std::string> UnknownTerminalMessage(const std::vector<tTellmarkUnit>& units);

}  // namespace tellmark
