/*
 * Moves the preference values between the settings file, the held settings and the dialog's rules.
 * ReadPreferenceValues reads the file with the dialog's defaults and radio-button logic.
 * PreferenceValuesOf builds the same values from held settings. HandOver copies them back,
 * carrying some fields only while their source is selected. ModeOf folds the four source flags
 * into one mode, and ParseWholeNumber checks numbers typed into the dialog.
 */
#include "settings/PreferenceValues.h"

#include <charconv>
#include <cstdint>

#include "platform/IniSnapshot.h"
#include "settings/HeldSettings.h"

namespace tellmark {

namespace {

// One radio button of the source group taking the value read for it: checking it unchecks the
// others; a false value unchecks only this one.
void SetSource(PreferenceValues& v, bool PreferenceValues::*button, bool checked) {
    // Example: Corvane=1 then Kestrel=1 clears Corvane and leaves only Kestrel; a following
    // Ticket=0 clears just Ticket, so polling stays selected.
    if (checked) {
        v.UseCorvanePrice = v.UseKestrelPrice = v.UseTicketOption = v.UseRanGenOption = false;
    }
    v.*button = checked;
}

}  // namespace

SourceMode ModeOf(const PreferenceValues& values) {
    // Corvane is tested first, so it wins when several flags are set; the item table, the random
    // prize and no flag at all all give Items.
    if (values.UseCorvanePrice)
        return SourceMode::Corvane;
    if (values.UseKestrelPrice)
        return SourceMode::Polling;
    return SourceMode::Items;
}

PreferenceValues ReadPreferenceValues(const IniSnapshot& ini,
                                      const std::filesystem::path& exeFolder) {
    PreferenceValues v;
    v.PollingPath = ini.ReadString("KestrelPolling", "Path", "");
    v.PluTable = ini.ReadString("KestrelPolling", "PluTable", "");
    v.ScanTable = ini.ReadString("KestrelPolling", "ScanTable", "N/A");
    v.ServerPort = ini.ReadString("Server", "Port", "");
    // All four start cleared; with no source keys in the file, the default true of UseKestrelPrice
    // still selects polling.
    v.UseCorvanePrice = v.UseKestrelPrice = v.UseTicketOption = v.UseRanGenOption = false;
    SetSource(v, &PreferenceValues::UseCorvanePrice,
              ini.ReadBool("Server", "UseCorvanePrice", false));
    SetSource(v, &PreferenceValues::UseKestrelPrice,
              ini.ReadBool("Server", "UseKestrelPrice", true));
    SetSource(v, &PreferenceValues::UseTicketOption,
              ini.ReadBool("Server", "UseTicketOption", false));
    v.AutoStartServer = ini.ReadBool("Server", "AutoStartServer", false);
    v.RanGen = ini.ReadBool("Server", "RanGen", false);
    // Without Server/RanGen the random-prize flag stays false and the range stays 0..0, whatever
    // the file holds for them.
    if (v.RanGen) {
        SetSource(v, &PreferenceValues::UseRanGenOption,
                  ini.ReadBool("Server", "UseRanGenOption", false));
        v.RanGenStart = ini.ReadInteger("Server", "RanGenStart", 0);
        v.RanGenEnd = ini.ReadInteger("Server", "RanGenEnd", 0);
    }
    v.FontName = ini.ReadString("Server", "FontName", "Courier New");
    v.FontSize = ini.ReadInteger("Server", "FontSize", 10);
    v.CorvanePath = ini.ReadString("Corvane", "CorvanePath", "");
    v.TicketDataPath = ini.ReadString("TicketOptions", "DataPath", exeFolder.string());
    // Any nonzero value becomes 1; for example, 5 reads as price.
    v.DisplayInfo = ini.ReadInteger("TicketOptions", "DisplayInfo", 0) == 0 ? 0 : 1;
    v.TicketCaption = ini.ReadString("TicketOptions", "TicketDisplayName", "Tickets");
    v.RemoveZeros = ini.ReadBool("TicketOptions", "RemoveZeros", false);
    if (!v.PollingPath.empty())
        v.KestrelDataPath = ReadKestrelDataPath(v.PollingPath);
    return v;
}

PreferenceValues PreferenceValuesOf(const HeldSettings& held) {
    PreferenceValues v;
    v.PollingPath = held.PollingPath;
    v.PluTable = held.PluTable;
    v.ScanTable = held.ScanTable;
    v.KestrelDataPath = held.KestrelDataPath;
    v.ServerPort = held.ServerPort;
    v.UseCorvanePrice = held.UseCorvanePrice;
    v.UseKestrelPrice = held.UseKestrelPrice;
    v.UseTicketOption = held.UseTicketOption;
    v.UseRanGenOption = held.UseRanGenOption;
    // RanGen is set so that a random-prize flag taken from held settings is kept as it is, not
    // gated as ReadPreferenceValues gates it.
    v.RanGen = true;
    v.RanGenStart = held.RanGenStart;
    v.RanGenEnd = held.RanGenEnd;
    v.AutoStartServer = held.AutoStartServer;
    v.FontName = held.FontName;
    v.FontSize = held.FontSize;
    v.CorvanePath = held.CorvanePath;
    v.TicketDataPath = held.TicketDataPath;
    v.DisplayInfo = held.DisplayInfoType;
    v.TicketCaption = held.TicketCaption;
    v.RemoveZeros = held.RemoveZeros;
    return v;
}

void HandOver(HeldSettings& held, const PreferenceValues& v) {
    held.RemoveZeros = v.RemoveZeros;
    held.UseRanGenOption = v.UseRanGenOption;
    // Example: with the random prize not selected, a range of 5..9 is held as 0..0.
    held.RanGenStart = v.UseRanGenOption ? v.RanGenStart : 0;
    held.RanGenEnd = v.UseRanGenOption ? v.RanGenEnd : 0;
    held.FontSize = v.FontSize;
    held.FontName = v.FontName;
    held.PollingPath = v.PollingPath;
    held.UseKestrelPrice = v.UseKestrelPrice;
    held.UseCorvanePrice = v.UseCorvanePrice;
    held.UseTicketOption = v.UseTicketOption;
    held.ScanTable = v.ScanTable;
    held.ServerPort = v.ServerPort;
    // While the item table is not selected, the held caption and display type keep their earlier
    // values.
    if (v.UseTicketOption) {
        held.TicketCaption = v.TicketCaption;
        held.DisplayInfoType = v.DisplayInfo;
    }
    // What the look-ups read besides: without these a new folder or source would serve nothing
    // until the program started again.
    held.CorvanePath = v.CorvanePath;
    held.KestrelDataPath = v.KestrelDataPath;
    // The data path likewise stays as held unless the item table or the random prize uses it.
    if (v.UseTicketOption || v.UseRanGenOption)
        held.TicketDataPath = v.TicketDataPath;
}

std::optional<int> ParseWholeNumber(const std::string& text) {
    // Only spaces and tabs are trimmed; an empty or all-blank string gives 0, like an empty box.
    std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return 0;
    std::size_t last = text.find_last_not_of(" \t");
    const char* begin = text.data() + first;
    const char* end = text.data() + last + 1;
    bool negative = false;
    // The sign is taken by hand because from_chars rejects a plus; the digit check after it
    // refuses "--5" and "+ 5".
    if (*begin == '+' || *begin == '-') {
        negative = *begin == '-';
        ++begin;
    }
    if (begin == end || *begin < '0' || *begin > '9')
        return std::nullopt;
    // Parsed into 64 bits, so 2147483648 is read and then refused by the range check, while
    // -2147483648 parses as its magnitude and fits once negated.
    std::int64_t value = 0;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    if (negative)
        value = -value;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

}  // namespace tellmark
