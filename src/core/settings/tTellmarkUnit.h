#pragma once
#include <cstdint>
#include <string>

namespace tellmark {

// One registered price-check unit, keyed by its IP address text.
struct tTellmarkUnit {
    std::string IpAddress;
    std::string UnitLocation;
    std::string StoreName;
    std::string CorvaneLocation;
    std::string MachineID;
    std::string PluTblName;
    std::string ScanTblName;
    std::int32_t MFG = -1;
    std::int32_t Model = -1;
    std::int32_t RomVersion = -1;
    bool IsCorvane = false;
    bool IsKestrel = false;  // never stored in the file
    // The kind of price-check terminal, as the file names it (empty: the standard protocol), and
    // whether it sends a code-id before each code (server/TerminalProfile).
    std::string Terminal;
    bool CodeId = true;

    bool operator==(const tTellmarkUnit&) const = default;
};

}  // namespace tellmark
