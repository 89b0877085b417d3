/*
 * Runs the checks that must pass before the server starts and turns a failed start into one
 * operator message. FirstFailingStartCheck tests the settings in a fixed order and returns only
 * the first failing message. StartWithChecks then checks the units' terminals and leaves an
 * already active server as it is. Otherwise it parses the port and starts the server; a bad port
 * text or a failed listen becomes "Error opening server." with the port and a reason below it.
 */
#include "app/StartChecks.h"

#include <filesystem>
#include <string_view>

#include "server/TellmarkServer.h"
#include "server/TerminalProfile.h"

namespace tellmark {

std::optional<std::string> FirstFailingStartCheck(const HeldSettings& s) {
    // The items table is required only with the ticket option. An empty data path fails without
    // touching the file system. The error_code overload keeps is_regular_file from throwing, so a
    // path that cannot be examined also counts as missing.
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
    // The polling path matters only when that price option is on.
    if (s.UseKestrelPrice && s.PollingPath.empty()) {
        return std::string(
            "Missing Kestrel Polling path!!\n\r\n\rYou must enter the Kestrel Polling path in "
            "\n\rPreferences before activating the server.");
    }
    // An empty port fails here, so PortTextProblem later never sees empty text from this path.
    if (s.ServerPort.empty()) {
        return std::string(
            "Missing Server Port\n\r\n\rYou must enter the Server Port in\n\rProperties before "
            "activating the server.");
    }
    return std::nullopt;
}

namespace {

// Why a port text that ParsePort refused is no port.
std::string PortTextProblem(const std::string& text) {
    // A leading sign is stripped so that signed digits still count as a number. For example "-5"
    // and "70000" give "Out of range", while "40a0" gives "Not a number".
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    const bool number = !digits.empty() && digits.find_first_not_of("0123456789") == digits.npos;
    return number ? "Out of range (0 to 65535)" : "Not a number";
}

// The system's reason why the server could not listen, with what it means for a low port.
std::string ListenProblem(const ServerStartError& e, std::uint16_t port) {
    std::string reason = e.what();
    // The hint is added only when permission is denied on a port below 1024. For example, a denied
    // port 80 gets the administrator-rights note, but a denied port 4000 does not.
    if (e.code() == std::errc::permission_denied && port < 1024)
        reason += " (ports below 1024 need administrator rights)";
    return reason;
}

// "Error opening server." with the port and the reason below it.
std::string ErrorOpeningServer(const std::string& port, const std::string& reason) {
    // Port "4000" with reason "Address already in use" gives "Error opening server.\n\r\n\rPort
    // 4000: Address already in use."
    return std::string(kErrorOpeningServer) + "\n\r\n\rPort " + port + ": " + reason + ".";
}

}  // namespace

StartOutcome StartWithChecks(TellmarkServer& server, const HeldSettings& settings,
                             const std::vector<tTellmarkUnit>& units) {
    // The settings checks come before the terminal check, so only the first problem found is
    // reported.
    if (auto message = FirstFailingStartCheck(settings))
        return {false, *message};
    if (auto message = UnknownTerminalMessage(units))
        return {false, *message};
    // An active server counts as started without parsing the port, so it keeps running on the port
    // it already has.
    if (server.Active())
        return {true, {}};
    // Messages quote the port as typed in the settings, not the parsed number.
    auto port = ParsePort(settings.ServerPort);
    if (!port)
        return {false,
                ErrorOpeningServer(settings.ServerPort, PortTextProblem(settings.ServerPort))};
    try {
        server.Start(*port);
    } catch (const ServerStartError& e) {
        return {false, ErrorOpeningServer(settings.ServerPort, ListenProblem(e, *port))};
    } catch (const std::exception& e) {
        return {false, ErrorOpeningServer(settings.ServerPort, e.what())};
    }
    return {true, {}};
}

}  // namespace tellmark
