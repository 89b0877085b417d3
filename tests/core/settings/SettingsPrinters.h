/*
 * Gives GoogleTest a readable form for three settings records, so a failed EXPECT_EQ shows every
 * field by name instead of raw bytes. GoogleTest finds each PrintTo by argument-dependent lookup,
 * because it sits in the records' namespace. Each one writes a single brace-enclosed line of
 * Name=value pairs, with strings in quotes and flags printed as the stream prints a bool.
 */
#pragma once
// Readable test failure output for the settings records.
#include <ostream>

#include "settings/HeldSettings.h"
#include "settings/PreferenceValues.h"
#include "settings/tTellmarkUnit.h"

namespace tellmark {

// FontName is cut to its first 40 characters, with "..." before the closing quote when it was
// longer. For example, a 50-character name shows 40 characters followed by ...", so one long name
// does not swamp the line.
inline void PrintTo(const HeldSettings& s, std::ostream* os) {
    *os << "{PollingPath=\"" << s.PollingPath << "\" PluTable=\"" << s.PluTable << "\" ScanTable=\""
        << s.ScanTable << "\" CorvanePath=\"" << s.CorvanePath << "\" ServerPort=\"" << s.ServerPort
        << "\" UseKestrelPrice=" << s.UseKestrelPrice << " UseCorvanePrice=" << s.UseCorvanePrice
        << " UseTicketOption=" << s.UseTicketOption << " AutoStartServer=" << s.AutoStartServer
        << " UseRanGenOption=" << s.UseRanGenOption << " RemoveZeros=" << s.RemoveZeros
        << " FontName=\"" << s.FontName.substr(0, 40) << (s.FontName.size() > 40 ? "...\"" : "\"")
        << " FontSize=" << s.FontSize << " RanGenStart=" << s.RanGenStart
        << " RanGenEnd=" << s.RanGenEnd << " TicketCaption=\"" << s.TicketCaption
        << "\" TicketDataPath=\"" << s.TicketDataPath << "\" DisplayInfoType=" << s.DisplayInfoType
        << " KestrelDataPath=\"" << s.KestrelDataPath << "\"}";
}

// Labels match the unit keys one for one; IsCorvane and IsKestrel print as 1 or 0.
inline void PrintTo(const tTellmarkUnit& u, std::ostream* os) {
    *os << "{IpAddress=\"" << u.IpAddress << "\" UnitLocation=\"" << u.UnitLocation
        << "\" StoreName=\"" << u.StoreName << "\" CorvaneLocation=\"" << u.CorvaneLocation
        << "\" MachineID=\"" << u.MachineID << "\" PluTblName=\"" << u.PluTblName
        << "\" ScanTblName=\"" << u.ScanTblName << "\" MFG=" << u.MFG << " Model=" << u.Model
        << " RomVersion=" << u.RomVersion << " IsCorvane=" << u.IsCorvane
        << " IsKestrel=" << u.IsKestrel << " Terminal=\"" << u.Terminal << "\" CodeId=" << u.CodeId
        << "}";
}

// Uses shorter labels than the keys, e.g. Corvane for UseCorvanePrice and Font for FontName
// followed by the size, and prints the random range as start..end, e.g. Range=5..50.
inline void PrintTo(const PreferenceValues& v, std::ostream* os) {
    *os << "{PollingPath=\"" << v.PollingPath << "\" PluTable=\"" << v.PluTable << "\" ScanTable=\""
        << v.ScanTable << "\" KestrelDataPath=\"" << v.KestrelDataPath << "\" ServerPort=\""
        << v.ServerPort << "\" Corvane=" << v.UseCorvanePrice << " Kestrel=" << v.UseKestrelPrice
        << " Ticket=" << v.UseTicketOption << " RanGenOption=" << v.UseRanGenOption
        << " RanGen=" << v.RanGen << " Range=" << v.RanGenStart << ".." << v.RanGenEnd
        << " AutoStart=" << v.AutoStartServer << " Font=\"" << v.FontName << "\" " << v.FontSize
        << " CorvanePath=\"" << v.CorvanePath << "\" TicketDataPath=\"" << v.TicketDataPath
        << "\" DisplayInfo=" << v.DisplayInfo << " TicketCaption=\"" << v.TicketCaption
        << "\" RemoveZeros=" << v.RemoveZeros << "}";
}

}  // namespace tellmark
