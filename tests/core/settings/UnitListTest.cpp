/*
 * Tests LoadUnits and UnitList: which sections of the settings file count as units, which address
 * each one gets, how its keys become record fields, and which entry Find returns when an address
 * appears twice. The address comes from the section name, not from the IPAddress key. Entries
 * keeps every unit section in file order, duplicates included, while Find returns the first match.
 */
#include "settings/UnitList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/IniFile.h"
#include "settings/SettingsPrinters.h"
#include "testkit/TempDir.h"

namespace tellmark {
namespace {

using test::TempDir;
using test::WriteFileBytes;

// Also checks, for each entry, that its key equals the unit's own IpAddress.
std::vector<std::string> Addresses(const UnitList& list) {
    std::vector<std::string> out;
    for (const auto& [key, unit] : list.Entries()) {
        EXPECT_EQ(key, unit->IpAddress);
        out.push_back(key);
    }
    return out;
}

// Writes the given text as the settings file in dir, then loads its units.
UnitList LoadFrom(const TempDir& dir, const std::string& file) {
    WriteFileBytes(dir / "Tellmark.INI", file);
    return LoadUnits(IniFile(dir / "Tellmark.INI"));
}

TEST(UnitList, UnitSectionsAndTheirAddresses) {
    const struct {
        const char* name;
        const char* file;
        std::vector<std::string> addresses;
    } cases[] = {
        {"file order", "[PEER 10.0.0.7]\n[PEER 10.0.0.12]\n", {"10.0.0.7", "10.0.0.12"}},
        {"other sections between",
         "[Server]\n[PEER 10.0.0.7]\n[ImportSetup]\n[PEER 10.0.0.9]\n",
         {"10.0.0.7", "10.0.0.9"}},
        {"PEER is matched with case", "[Peer Connections]\n[peer 10.0.0.7]\n[pEER 10.0.0.8]\n", {}},
        {"address from the sixth character", "[PEER10.0.0.7]\n", {"0.0.0.7"}},
        {"bare PEER", "[PEER]\n", {""}},
        {"blanks around the header name", "[  PEER 10.0.0.7  ]\n", {"10.0.0.7"}},
        {"no file", nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        UnitList list = c.file ? LoadFrom(dir, c.file) : LoadUnits(IniFile(dir / "Tellmark.INI"));
        EXPECT_EQ(Addresses(list), c.addresses);
    }
}

TEST(UnitList, RecordFields) {
    TempDir dir;
    // Model=0x10 reads as 16, RomVersion=-2 as -2 and IsCorvane=2 as true. The second unit's bad
    // or empty values fall back to a default record's values.
    UnitList list = LoadFrom(dir,
                             "[PEER 10.0.0.7]\r\nIPAddress=10.9.9.9\r\nUnitLocation=Aisle 3\r\n"
                             "PluTblName=12.tEcrPrgCasio8500Plu\r\nScanTblName=13.tScan\r\n"
                             "MFG=4\r\nModel=0x10\r\nRomVersion=-2\r\nIsCorvane=2\r\n"
                             "StoreName=Main St\r\nCorvaneLocation=L1\r\nMachineID=M7\r\n"
                             "[PEER 10.0.0.8]\r\nMFG=abc\r\nModel=\r\nIsCorvane=x\r\n");
    tTellmarkUnit full;
    full.IpAddress = "10.0.0.7";  // from the section name, not from the key
    full.UnitLocation = "Aisle 3";
    full.StoreName = "Main St";
    full.CorvaneLocation = "L1";
    full.MachineID = "M7";
    full.PluTblName = "12.tEcrPrgCasio8500Plu";
    full.ScanTblName = "13.tScan";
    full.MFG = 4;
    full.Model = 16;
    full.RomVersion = -2;
    full.IsCorvane = true;
    full.IsKestrel = false;
    tTellmarkUnit bare;
    bare.IpAddress = "10.0.0.8";
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(*list.Entries()[0].second, full);
    EXPECT_EQ(*list.Entries()[1].second, bare);
    // A default record holds -1 for MFG, Model and RomVersion, the values the second unit's bad
    // keys fell back to.
    EXPECT_EQ(bare.MFG, -1);
    EXPECT_EQ(bare.Model, -1);
    EXPECT_EQ(bare.RomVersion, -1);
}

TEST(UnitList, FirstOfTwoEntriesForOneAddressServes) {
    TempDir dir;
    UnitList list = LoadFrom(
        dir,
        "[PEER 10.0.0.7]\nStoreName=First\n[PEER 10.0.0.8]\n[PEER 10.0.0.7]\nStoreName=Second\n");
    EXPECT_EQ(Addresses(list), (std::vector<std::string>{"10.0.0.7", "10.0.0.8", "10.0.0.7"}));
    ASSERT_NE(list.Find("10.0.0.7"), nullptr);
    EXPECT_EQ(list.Find("10.0.0.7")->StoreName, "First");

    UnitList appended;
    tTellmarkUnit a;
    a.IpAddress = "fe80::a";
    a.StoreName = "A";
    tTellmarkUnit b = a;
    b.IpAddress = "FE80::A";
    b.StoreName = "B";
    appended.Append(a);
    appended.Append(b);
    // Find ignores case when comparing addresses, so Fe80::A finds the first appended entry, a,
    // with StoreName A.
    ASSERT_NE(appended.Find("Fe80::A"), nullptr);
    EXPECT_EQ(appended.Find("Fe80::A")->StoreName, "A");
    EXPECT_EQ(appended.Find("fe80::"), nullptr);  // the whole address is compared
    EXPECT_EQ(appended.Find("fe80::ab"), nullptr);
}

}  // namespace
}  // namespace tellmark
