/*
 * Turns settings-file text into the held settings. ReadHeldSettings maps each section and key onto
 * a field, using the same defaults as the struct. ReadKestrelDataPath follows PollingPath to a
 * second file for the polling data folder, and ParsePort checks the port text. Callers pair the
 * first two, since ReadHeldSettings leaves KestrelDataPath empty.
 */
#include "settings/HeldSettings.h"

#include <charconv>
#include <filesystem>

#include "platform/IniFile.h"
#include "platform/IniSnapshot.h"

namespace tellmark {

HeldSettings ReadHeldSettings(const IniSnapshot& ini) {
    HeldSettings s;
    // A missing key gives the same value as the field's initializer, so a missing file reads
    // exactly as a default-constructed HeldSettings.
    s.PollingPath = ini.ReadString("KestrelPolling", "Path", "");
    s.PluTable = ini.ReadString("KestrelPolling", "PluTable", "");
    s.ScanTable = ini.ReadString("KestrelPolling", "ScanTable", "");
    s.CorvanePath = ini.ReadString("Corvane", "CorvanePath", "");
    s.ServerPort = ini.ReadString("Server", "Port", "");
    s.UseKestrelPrice = ini.ReadBool("Server", "UseKestrelPrice", true);
    s.UseCorvanePrice = ini.ReadBool("Server", "UseCorvanePrice", false);
    s.UseTicketOption = ini.ReadBool("Server", "UseTicketOption", false);
    s.AutoStartServer = ini.ReadBool("Server", "AutoStartServer", false);
    s.UseRanGenOption = ini.ReadBool("Server", "UseRanGenOption", false);
    s.RemoveZeros = ini.ReadBool("TicketOptions", "RemoveZeros", false);
    s.FontName = ini.ReadString("Server", "FontName", "Courier New");
    s.FontSize = ini.ReadInteger("Server", "FontSize", 10);
    s.RanGenStart = ini.ReadInteger("Server", "RanGenStart", 0);
    s.RanGenEnd = ini.ReadInteger("Server", "RanGenEnd", 0);
    s.TicketCaption = ini.ReadString("TicketOptions", "TicketDisplayName", "Tickets");
    s.TicketDataPath = ini.ReadString("TicketOptions", "DataPath", "");
    s.DisplayInfoType = ini.ReadInteger("TicketOptions", "DisplayInfo", 0);
    return s;
}

std::string ReadKestrelDataPath(const std::string& pollingPath) {
    IniFile polling(std::filesystem::path(pollingPath) / "KestrelPolling.txt");
    return polling.ReadString("Polling", "DataPath", "");
}

std::optional<std::uint16_t> ParsePort(const std::string& text) {
    long value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // The plus is skipped by hand because from_chars accepts only a minus; "+" alone then leaves
    // an empty range, which the check below refuses.
    if (first != last && *first == '+')
        ++first;
    auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || ptr != last || first == last)
        return std::nullopt;
    // Worked: "+8080" gives 8080, "-1" and "70000" parse but fall outside the range, and "80x"
    // fails because ptr stops before last.
    if (value < 0 || value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

}  // namespace tellmark
