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

    bool operator==(const tTellmarkUnit&) const = default;
};

}  // namespace tellmark
