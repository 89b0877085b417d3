#pragma once
// The settings that the preferences edit, as the preferences read them when they open, write
// them when they close with Close, and hand them over to the held settings.
#include <filesystem>
#include <optional>
#include <string>

#include "platform/IniSnapshot.h"

namespace tellmark {

class IniBatch;
struct HeldSettings;

struct PreferenceValues {
    // Kestrel Polling page.
    std::string PollingPath;        // KestrelPolling/Path
    std::string PluTable;           // KestrelPolling/PluTable, written back as read
    std::string ScanTable = "N/A";  // KestrelPolling/ScanTable, written back as read
    std::string KestrelDataPath;    // DataPath of KestrelPolling.txt in PollingPath
    // Server page. The price source: at most one of the four is true.
    std::string ServerPort;  // Server/Port, as typed
    bool UseCorvanePrice = false;
    bool UseKestrelPrice = true;
    bool UseTicketOption = false;
    bool UseRanGenOption = false;
    bool RanGen = false;  // Server/RanGen: the random-prize option is offered
    int RanGenStart = 0;
    int RanGenEnd = 0;
    bool AutoStartServer = false;
    std::string FontName = "Courier New";
    int FontSize = 10;
    // Corvane page.
    std::string CorvanePath;  // Corvane/CorvanePath
    // Price/Ticket Option page.
    std::string TicketDataPath;             // TicketOptions/DataPath
    int DisplayInfo = 0;                    // TicketOptions/DisplayInfo: 0 ticket amount, 1 price
    std::string TicketCaption = "Tickets";  // TicketOptions/TicketDisplayName
    bool RemoveZeros = false;               // TicketOptions/RemoveZeros

    bool operator==(const PreferenceValues&) const = default;
};

// The price-source mode of the preferences (DBConnection): polling, Corvane, or the item table and
// the random prize alike.
enum class SourceMode { Polling = 0, Corvane = 1, Items = 2 };

SourceMode ModeOf(const PreferenceValues& values);

// Reads the values as the preferences do when they open. The four source keys are read as one
// group of radio buttons, in the order Corvane, polling, item table (and the random prize when
// Server/RanGen offers it): a true value selects its source, a false one deselects only its own,
// so of several true keys the last one read wins. DataPath defaults to exeFolder.
// KestrelDataPath is read from KestrelPolling.txt when PollingPath is not empty.
//
// Every value is read whatever source is selected, so that one chosen in the dialog shows what
// the file holds for it.
PreferenceValues ReadPreferenceValues(const IniSnapshot& ini,
                                      const std::filesystem::path& exeFolder);

// The held settings as the preferences would show them, every source flag as it is (headless
// mode's reload reads the file as the start-up does, and hands the values over as Close does).
PreferenceValues PreferenceValuesOf(const HeldSettings& held);

// The values put into the held settings when the preferences close with Close, or when headless
// mode reloads its settings. Every value that the server and the look-ups use goes over, so a
// change serves the next request without a restart; AutoStartServer and PluTable (read only at
// start-up, or never) and a new port (the server's next start) do not matter to a running server.
void HandOver(HeldSettings& held, const PreferenceValues& values);

// A whole number typed into a range or port box: optional sign and decimal digits, blanks around
// them ignored; an empty box gives 0. Nothing for anything else (or a number past int).
std::optional<int> ParseWholeNumber(const std::string& text);

}  // namespace tellmark
