#include "app/StartChecks.h"

#include <filesystem>

#include "server/TellmarkServer.h"
#include "server/TerminalProfile.h"

namespace tellmark {

std::optional<std::string> FirstFailingStartCheck(const HeldSettings& s) {
    if (s.UseTicketOption) {
        std::error_code ec;
        if (s.TicketDataPath.empty() ||
            !std::filesystem::is_regular_file(
                std::filesystem::path(s.TicketDataPath) / "TMItems.dat", ec)) {
            return std::string(
                "Items table does not exist.\n\r\n\rYou must go to Tools|Preferences|Price/Ticket "
                "Option\n\rand set up your items table.");
        }
    }
    if (s.UseKestrelPrice && s.PollingPath.empty()) {
        return std::string(
            "Missing Kestrel Polling path!!\n\r\n\rYou must enter the Kestrel Polling path in "
            "\n\rPreferences before activating the server.");
    }
    if (s.ServerPort.empty()) {
        return std::string(
            "Missing Server Port\n\r\n\rYou must enter the Server Port in\n\rProperties before "
            "activating the server.");
    }
    return std::nullopt;
}

StartOutcome StartWithChecks(TellmarkServer& server, const HeldSettings& settings,
                             const std::vector<tTellmarkUnit>& units) {
    if (auto message = FirstFailingStartCheck(settings))
        return {false, *message};
    if (auto message = UnknownTerminalMessage(units))
        return {false, *message};
    if (server.Active())
        return {true, {}};
    auto port = ParsePort(settings.ServerPort);
    if (!port)
        return {false, kErrorOpeningServer};
    try {
        server.Start(*port);
    } catch (const std::exception&) {
        return {false, kErrorOpeningServer};
    }
    return {true, {}};
}

}  // namespace tellmark
