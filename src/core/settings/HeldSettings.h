#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/IniSnapshot.h"

namespace tellmark {

// The settings that the main window reads at start-up and that the server and the look-ups use
// instead of the file. Defaults are the values read from a missing file.
struct HeldSettings {
    std::string PollingPath;  // KestrelPolling/Path
    std::string PluTable;     // KestrelPolling/PluTable
    std::string ScanTable;    // KestrelPolling/ScanTable
    std::string CorvanePath;  // Corvane/CorvanePath
    std::string ServerPort;   // Server/Port
    bool UseKestrelPrice = true;
    bool UseCorvanePrice = false;
    bool UseTicketOption = false;
    bool AutoStartServer = false;
    bool UseRanGenOption = false;
    bool RemoveZeros = false;  // TicketOptions/RemoveZeros
    std::string FontName = "Courier New";
    int FontSize = 10;
    int RanGenStart = 0;
    int RanGenEnd = 0;
    std::string TicketCaption = "Tickets";  // TicketOptions/TicketDisplayName
    std::string TicketDataPath;             // TicketOptions/DataPath
    int DisplayInfoType = 0;                // TicketOptions/DisplayInfo
    std::string KestrelDataPath;            // Polling/DataPath of KestrelPolling.txt

    bool operator==(const HeldSettings&) const = default;
};

// Reads the held settings in their fixed order; KestrelDataPath is left empty (see
// ReadKestrelDataPath).
HeldSettings ReadHeldSettings(const IniSnapshot& ini);

// The polling database folder: key DataPath of section Polling in KestrelPolling.txt in the
// polling program's folder. Empty when the file or the key is missing.
std::string ReadKestrelDataPath(const std::string& pollingPath);

// The port text (Server/Port) as a port 0..65535: decimal digits, an optional plus sign; nothing
// for anything else.
std::optional<std::uint16_t> ParsePort(const std::string& text);

}  // namespace tellmark
