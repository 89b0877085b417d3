// Unit registration: the address's normal form, the list's order, the dialog's checks, the keys
// written per price source, duplicates, and the failures with their messages.
#include "units/UnitRegistration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/IniFile.h"
#include "settings/UnitList.h"
#include "testkit/PollingDatabaseBuilder.h"
#include "testkit/TempDir.h"
#include "units/ConnectionList.h"
#include "units/FindKestrelPolling.h"
#include "units/FormatIPAddress.h"

namespace tellmark {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Blanks and leading zeros are removed from each group. The result is nullopt unless there are
// exactly four decimal groups, each 0..255. A fifth group, a trailing dot, an empty group, a group
// over 255, a four-digit group or a letter all fail.
TEST(FormatIPAddress, NormalFormOrNothing) {
    const struct {
        const char* text;
        std::optional<std::string> normal;
    } cases[] = {
        {"192.168.001.010", "192.168.1.10"},
        {"010.000.000.007", "10.0.0.7"},
        {"10.0.0.7", "10.0.0.7"},
        {"255.255.255.255", "255.255.255.255"},
        {" 10. 0 .0  .7  ", "10.0.0.7"},  // the blanks of a masked box
        {"256.0.0.1", std::nullopt},      // could never connect
        {"10.0.0.999", std::nullopt},
        {"10.0.0", std::nullopt},
        {"10.0.0.7.", std::nullopt},
        {"10.0.0.7.1", std::nullopt},
        {"10..0.7", std::nullopt},
        {"1000.0.0.1", std::nullopt},
        {"10.0.0.x", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatIPAddress(c.text), c.normal);
    }
}

// The unit dialog's four boxes, the terminal left standard.
UnitForm F(std::string location, std::string address, std::string connectTo, std::string store) {
    UnitForm form;
    form.UnitLocation = std::move(location);
    form.IPAddress = std::move(address);
    form.ConnectTo = std::move(connectTo);
    form.StoreName = std::move(store);
    return form;
}

// Sets only the terminal and leaves the other boxes as given.
UnitForm Terminal(UnitForm form, std::string terminal) {
    form.Terminal = std::move(terminal);
    return form;
}

// Clears CodeId as well, which is why that case's section ends in Terminal=NQuire and CodeId=0.
UnitForm NQuire(UnitForm form) {
    form.CodeId = false;
    return Terminal(std::move(form), "NQuire");
}

// A unit with only its address and location set, enough for the list's ordering and
// de-duplication.
tTellmarkUnit UnitAt(const std::string& address, const std::string& location = "") {
    tTellmarkUnit u;
    u.IpAddress = address;
    u.UnitLocation = location;
    return u;
}

// The addresses in the list's own order, so tests can compare the order directly.
std::vector<std::string> Addresses(const ConnectionList& list) {
    std::vector<std::string> out;
    for (const tTellmarkUnit& u : list.Units())
        out.push_back(u.IpAddress);
    return out;
}

TEST(ConnectionList, SortedWithoutCaseEachAddressOnce) {
    ConnectionList list({UnitAt("10.0.0.9", "first"), UnitAt("10.0.0.10"),
                         UnitAt("10.0.0.9", "second"), UnitAt("a.example"), UnitAt("A.EXAMPLE")});
    EXPECT_EQ(Addresses(list), (std::vector<std::string>{"10.0.0.10", "10.0.0.9", "a.example"}));
    EXPECT_EQ(list[1].UnitLocation, "first");
    EXPECT_FALSE(list.Add(UnitAt("10.0.0.10")));
    EXPECT_EQ(list.IndexOf("A.Example"), 2u);
    list.Remove(0);
    EXPECT_EQ(list.IndexOf("10.0.0.10"), std::nullopt);
}

// Only the first failing check is reported. For Corvane that is the store name, then ConnectTo,
// then the unit location. Polling asks for no store name, and an empty machine id passes here; it
// fails later, at registration.
TEST(CheckUnitForm, ChecksInOrder) {
    const struct {
        const char* name;
        SourceMode mode;
        UnitForm form;
        std::optional<UnitField> field;
        const char* message;
    } cases[] = {
        {"Corvane: location name first", SourceMode::Corvane, F("", "", "", ""),
         UnitField::StoreName, UnitMessages::kMissingCorvaneStoreName},
        {"Corvane: then the code", SourceMode::Corvane, F("", "", "", "Shop"), UnitField::ConnectTo,
         UnitMessages::kMissingCorvaneLocation},
        {"Corvane: then the unit location", SourceMode::Corvane, F("", "", "C1", "Shop"),
         UnitField::UnitLocation, UnitMessages::kMissingUnitLocation},
        {"polling: no store name asked", SourceMode::Polling, F("Aisle", "", "", ""),
         UnitField::IPAddress, UnitMessages::kMissingIPAddress},
        {"an empty machine id passes", SourceMode::Polling, F("Aisle", "10.0.0.7", "", ""),
         std::nullopt, ""},
        {"a group above 255", SourceMode::Items, F("Aisle", "10.0.0.256", "", ""),
         UnitField::IPAddress, UnitMessages::kInvalidIPAddress},
        {"an address cut short", SourceMode::Items, F("Aisle", "10.0", "", ""),
         UnitField::IPAddress, UnitMessages::kInvalidIPAddress},
        {"a terminal Tellmark does not know", SourceMode::Items,
         Terminal(F("Aisle", "10.0.0.1", "", ""), "Zebra"), UnitField::Terminal,
         "Unknown terminal \"Zebra\".\r\n\r\nThe terminal must be Standard or NQuire."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto problem = CheckUnitForm(c.mode, c.form);
        ASSERT_EQ(problem.has_value(), c.field.has_value());
        if (problem) {
            EXPECT_EQ(problem->field, *c.field);
            EXPECT_EQ(problem->message, c.message);
        }
    }
}

// A polling database of the sample registers, and a settings file beside it.
class RegistrationTest : public ::testing::Test {
  protected:
    // Adds three registers for the failure paths. NOSTORE's store has no Store row, NOPROGRAM has
    // no program row, and CASIO9 has a PLU program but no scan program.
    void SetUp() override {
        sample_ = BuildSamplePolling(dir_ / "polling");
        PollingDatabaseBuilder builder(sample_.dataPath);
        builder.AddMachine({"NOSTORE", 2, 0, 1, 99});  // its store is not in Store
        builder.AddProgram("NOSTORE", "PLU", "51");
        builder.AddMachine({"NOPROGRAM", 2, 0, 1, 1});  // no MachinePrgs row
        builder.AddMachine({"CASIO9", 4, 1, 3, 1});     // scan table, but no "Scan PLU" row
        builder.AddProgram("CASIO9", "PLU", "61");
    }

    // Uses the fixture's list and settings file. When replacing is set, it is the list index of
    // the unit being edited.
    RegistrationOutcome Register(const UnitForm& form, SourceMode source,
                                 std::optional<std::size_t> replacing = std::nullopt) {
        return RegisterUnit(list_, form, {source, sample_.dataPath}, settings_, replacing);
    }

    // The unit's section as the file holds it: its lines, without line ends.
    std::string Section(const std::string& address) {
        // Returns the section's lines joined by "|", so a whole section compares as one string, or
        // "<missing>" if the header is absent.
        const std::string bytes = ReadFileBytes(settings_);
        const std::string header = "[PEER " + address + "]\r\n";
        const std::size_t at = bytes.find(header);
        if (at == std::string::npos)
            return "<missing>";
        // A section ends at the first blank line. When none follows (npos), the section runs to
        // the end of the file.
        std::size_t end = bytes.find("\r\n\r\n", at);
        std::string section =
            bytes.substr(at + header.size(),
                         end == std::string::npos ? std::string::npos : end - at - header.size());
        // Drops the last line end so that no "|" trails the joined text.
        if (section.ends_with("\r\n"))
            section.resize(section.size() - 2);
        for (std::size_t p; (p = section.find("\r\n")) != std::string::npos;)
            section.replace(p, 2, "|");
        return section;
    }

    // dir_ is declared first because settings_ is built from it, and SetUp puts sample_ in it too.
    TempDir dir_;
    SamplePolling sample_;
    fs::path settings_ = dir_ / "Tellmark.INI";
    ConnectionList list_;
};

TEST_F(RegistrationTest, WrittenKeysPerSource) {
    const struct {
        const char* name;
        SourceMode source;
        UnitForm form;
        std::string section;
    } cases[] = {
        {"polling, both tables", SourceMode::Polling, F("Aisle 3", "010.000.000.001", "CASIO1", ""),
         "IPAddress=10.0.0.1|UnitLocation=Aisle 3|StoreName=Main Street|"
         "PluTblName=12.tEcrPrgCasio8500Plu|ScanTblName=13.tEcrPrgCasio8500ScanPlu140|MFG=4|"
         "Model=1|RomVersion=3|IsCorvane=0|CorvaneLocation=|MachineID=CASIO1|Terminal=Standard|"
         "CodeId=1"},
        {"polling, scan-code table only", SourceMode::Polling, F("Deli", "10.0.0.2", "CASIO2", ""),
         "IPAddress=10.0.0.2|UnitLocation=Deli|StoreName=Main Street|PluTblName=|"
         "ScanTblName=14.tEcrPrgCasio2200ScanPlu|MFG=4|Model=8|RomVersion=1|IsCorvane=0|"
         "CorvaneLocation=|MachineID=CASIO2|Terminal=Standard|CodeId=1"},
        {"polling, no scan-code table", SourceMode::Polling, F("Door", "10.0.0.3", "SHARP2", ""),
         "IPAddress=10.0.0.3|UnitLocation=Door|StoreName=Harbor Road|"
         "PluTblName=22.tEcrPrgSharp800Plu|ScanTblName=|MFG=2|Model=6|RomVersion=2|IsCorvane=0|"
         "CorvaneLocation=|MachineID=SHARP2|Terminal=Standard|CodeId=1"},
        {"polling, store not found", SourceMode::Polling, F("Back", "10.0.0.4", "NOSTORE", ""),
         "IPAddress=10.0.0.4|UnitLocation=Back|StoreName=|PluTblName=51.tEcrPrgSharp4100Plu|"
         "ScanTblName=|MFG=2|Model=0|RomVersion=1|IsCorvane=0|CorvaneLocation=|"
         "MachineID=NOSTORE|Terminal=Standard|CodeId=1"},
        {"polling, scan program missing", SourceMode::Polling, F("Side", "10.0.0.5", "CASIO9", ""),
         "IPAddress=10.0.0.5|UnitLocation=Side|StoreName=Main Street|"
         "PluTblName=61.tEcrPrgCasio8500Plu|ScanTblName=|MFG=4|Model=1|RomVersion=3|"
         "IsCorvane=0|CorvaneLocation=|MachineID=CASIO9|Terminal=Standard|CodeId=1"},
        {"Corvane", SourceMode::Corvane, F("Front", "10.0.0.6", "LOC7", "Uptown"),
         "IPAddress=10.0.0.6|UnitLocation=Front|StoreName=Uptown|PluTblName=|ScanTblName=|"
         "MFG=0|Model=0|RomVersion=0|IsCorvane=1|CorvaneLocation=LOC7|MachineID=|Terminal=Standard|"
         "CodeId=1"},
        {"item table or random prize, an NQuire without code-ids", SourceMode::Items,
         NQuire(F("Toys", "10.0.0.7", "ignored", "Mall")),
         "IPAddress=10.0.0.7|UnitLocation=Toys|StoreName=Mall|PluTblName=TMItems|ScanTblName=|"
         "MFG=0|Model=0|RomVersion=0|IsCorvane=0|CorvaneLocation=|MachineID=|Terminal=NQuire|"
         "CodeId=0"},
    };
    // All cases register into the same list and file, so all seven units build up there.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RegistrationOutcome outcome = Register(c.form, c.source);
        ASSERT_TRUE(outcome.ok) << outcome.message;
        // Every case's address normalises, so the optional holds a value here.
        const std::string address = *FormatIPAddress(c.form.IPAddress);
        EXPECT_EQ(Section(address), c.section);
        ASSERT_TRUE(list_.IndexOf(address));
        // The unit the outcome reports is the one the list now holds.
        EXPECT_EQ(list_[*list_.IndexOf(address)], outcome.unit);
    }
    // Reading the file back finds all seven sections.
    EXPECT_EQ(LoadUnits(IniFile(settings_)).size(), 7u);
}

// Each failure leaves the list empty and the file byte for byte as written. An unknown, empty or
// programless machine gives kPluTableNotFound. A folder without a Machine table, or no folder at
// all, gives kErrorInSql, and an address over 255 gives kInvalidIPAddress.
TEST_F(RegistrationTest, FailuresRegisterNothing) {
    WriteFileBytes(settings_, "[Server]\r\nPort=1\r\n");
    const struct {
        const char* name;
        std::string dataPath;
        UnitForm form;
        std::string message;
    } cases[] = {
        {"unknown machine: no PLU table", sample_.dataPath, F("A", "10.0.0.1", "NOSUCH", ""),
         UnitMessages::kPluTableNotFound},
        {"empty machine id", sample_.dataPath, F("A", "10.0.0.1", "", ""),
         UnitMessages::kPluTableNotFound},
        {"register without its program", sample_.dataPath, F("A", "10.0.0.1", "NOPROGRAM", ""),
         UnitMessages::kPluTableNotFound},
        {"no Machine table", dir_.path().string(), F("A", "10.0.0.1", "CASIO1", ""),
         UnitMessages::kErrorInSql},
        {"no polling folder", "", F("A", "10.0.0.1", "CASIO1", ""), UnitMessages::kErrorInSql},
        {"an address that does not normalise", sample_.dataPath, F("A", "300.0.0.1", "CASIO1", ""),
         UnitMessages::kInvalidIPAddress},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RegistrationOutcome outcome =
            RegisterUnit(list_, c.form, {SourceMode::Polling, c.dataPath}, settings_);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_TRUE(list_.empty());
        EXPECT_EQ(ReadFileBytes(settings_), "[Server]\r\nPort=1\r\n");
    }
}

// An address already listed is refused before anything is written; an edit keeps its own address,
// and an edit that fails keeps the unit it was to replace.
TEST_F(RegistrationTest, DuplicatesAndEdits) {
    // Items mode needs no polling database, so these two register from the form alone.
    ASSERT_TRUE(Register(F("Aisle 1", "10.0.0.1", "", "Mall"), SourceMode::Items).ok);
    ASSERT_TRUE(Register(F("Aisle 2", "10.0.0.2", "", "Mall"), SourceMode::Items).ok);
    const std::string before = ReadFileBytes(settings_);

    const RegistrationOutcome again =
        Register(F("Other", "010.0.0.001", "", "Elsewhere"), SourceMode::Items);
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.message, UnitMessages::AlreadyRegistered("10.0.0.1"));
    EXPECT_EQ(ReadFileBytes(settings_), before);

    // Edit onto the other unit's address: refused, both stay.
    EXPECT_FALSE(Register(F("Aisle 1", "10.0.0.2", "", "Mall"), SourceMode::Items, 0).ok);
    EXPECT_EQ(Addresses(list_), (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));

    // Edit that fails in the polling database: the old entry stays.
    EXPECT_FALSE(Register(F("Aisle 1", "10.0.0.1", "NOSUCH", ""), SourceMode::Polling, 0).ok);
    EXPECT_EQ(list_[0].UnitLocation, "Aisle 1");

    // Edit keeping its address, and edit to a new one.
    ASSERT_TRUE(Register(F("Aisle 1b", "10.0.0.1", "", "Mall"), SourceMode::Items, 0).ok);
    EXPECT_EQ(list_[0].UnitLocation, "Aisle 1b");
    ASSERT_TRUE(Register(F("Aisle 2", "10.0.0.20", "", "Mall"), SourceMode::Items, 1).ok);
    EXPECT_EQ(Addresses(list_), (std::vector<std::string>{"10.0.0.1", "10.0.0.20"}));
    // The old section stays in the file until the preferences' Close rewrites them all.
    EXPECT_EQ(IniFile(settings_).ReadSections(),
              (std::vector<std::string>{"PEER 10.0.0.1", "PEER 10.0.0.2", "PEER 10.0.0.20"}));
}

TEST_F(RegistrationTest, MachineListAndUnwritableFile) {
    // ListPollingMachines takes the polling folder, not its data path. A folder that does not
    // exist throws.
    const std::vector<std::string> ids = ListPollingMachines(sample_.pollingPath.string());
    EXPECT_EQ(ids.front(), "CASIO1");
    EXPECT_EQ(ids.size(), 10u);
    EXPECT_THROW(ListPollingMachines((dir_ / "nowhere").string()), std::exception);

    WriteFileBytes(settings_, "[Server]\r\nPort=1\r\n");
    // Makes the settings file read-only. Registration then fails, with a message naming the file,
    // and adds nothing to the list.
    fs::permissions(settings_, fs::perms::owner_read);
    const RegistrationOutcome outcome =
        Register(F("Aisle 1", "10.0.0.1", "", "Mall"), SourceMode::Items);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.message, "Unable to write to " + settings_.string());
    EXPECT_TRUE(list_.empty());
}

// Returns the Kestrel folder of the first root, in the order given, that holds the program. The
// file name matches without case, so "KESTRELPOLLING.EXE" under second wins over third. A Kestrel
// folder without the program does not count, so first alone gives nullopt.
TEST(FindKestrelPolling, FirstRootThatHoldsTheProgram) {
    TempDir dir;
    const fs::path first = dir / "first";
    const fs::path second = dir / "second";
    const fs::path third = dir / "third";
    fs::create_directories(first / "Larkfield Systems" / "Kestrel");  // folder, no program
    fs::create_directories(second / "Larkfield Systems" / "Kestrel");
    WriteFileBytes(second / "Larkfield Systems" / "Kestrel" / "KESTRELPOLLING.EXE", "MZ");
    fs::create_directories(third / "Larkfield Systems" / "Kestrel");
    WriteFileBytes(third / "Larkfield Systems" / "Kestrel" / "KestrelPolling.exe", "MZ");
    EXPECT_EQ(FindKestrelPolling({first, second, third}), second / "Larkfield Systems" / "Kestrel");
    EXPECT_EQ(FindKestrelPolling({first}), std::nullopt);

    ::setenv("WINEPREFIX", (dir / "prefix").c_str(), 1);
    // With WINEPREFIX set, its drive_c is the first root searched, and /mnt/c is the last.
    EXPECT_EQ(KestrelSearchRoots().front(), dir / "prefix" / "drive_c");
    EXPECT_EQ(KestrelSearchRoots().back(), fs::path("/mnt/c"));
    ::unsetenv("WINEPREFIX");
}

}  // namespace
}  // namespace tellmark
