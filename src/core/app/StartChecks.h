#pragma once
// The checks that run before the server starts, shared by the window and headless mode.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "settings/HeldSettings.h"
#include "settings/tTellmarkUnit.h"

namespace tellmark {

class TellmarkServer;

inline constexpr const char* kErrorOpeningServer = "Error opening server.";

// The message of the first failing check (items table, polling path, port), or nothing.
std::optional<std::string> FirstFailingStartCheck(const HeldSettings& settings);

struct StartOutcome {
    bool started = false;
    std::string message;  // the message to show when not started
};

// The whole start procedure: the checks in order, then the units' terminals (one that is not known
// stops the start), then the port and the server's start. A port that is no number from 0 to
// 65535, or that the server cannot listen on, gives "Error opening server." with the port and the
// reason below it: not a number, out of range, or the system's own ("Port 4000: Address already
// in use.").
StartOutcome StartWithChecks(TellmarkServer& server, const HeldSettings& settings,
                             const std::vector<tTellmarkUnit>& units);

}  // namespace tellmark
