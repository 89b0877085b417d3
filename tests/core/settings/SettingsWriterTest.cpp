/*
 * Tests SettingsWriter, which collects preference values and unit sections and writes them to the
 * settings file on Commit. It also tests reading preference values back and handing them over into
 * the held settings. On a new file the written lines end in CRLF, while sections the writer does
 * not own stay byte for byte. A Commit onto a file that exists but cannot be read throws
 * UnreadableSettingsError and leaves the file as it was. Further tests cover ParseWholeNumber and
 * a full SettingsStore::Reload.
 */
#include "settings/SettingsWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/IniFile.h"
#include "settings/HeldSettings.h"
#include "settings/PreferenceValues.h"
#include "settings/SettingsFileStatus.h"
#include "settings/SettingsPrinters.h"
#include "settings/SettingsStore.h"
#include "settings/UnitList.h"
#include "testkit/FileWriteCounter.h"
#include "testkit/TempDir.h"

namespace tellmark {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Gives every unit field a non-default value. CorvaneLocation gets a value too, so the tests can
// show it written empty for a unit that is not Corvane.
tTellmarkUnit PollingUnit(const std::string& address) {
    tTellmarkUnit u;
    u.IpAddress = address;
    u.UnitLocation = "Aisle 3";
    u.StoreName = "Main Street";
    u.CorvaneLocation = "stale";
    u.MachineID = "REG1";
    u.PluTblName = "12.tEcrPrgCasio8500Plu";
    u.ScanTblName = "13.tEcrPrgCasio8500ScanPlu140";
    u.MFG = 4;
    u.Model = 1;
    u.RomVersion = 3;
    u.IsKestrel = true;
    return u;
}

// Members are built in declaration order, each from the one above it: the folder, the file path in
// it, the INI file at that path, then the writer over that INI file. Reordering them would build a
// member from one not yet built.
class SettingsWriterTest : public ::testing::Test {
  protected:
    // Reads the whole file as it sits on disk, so expectations can check exact bytes and line
    // ends.
    std::string Bytes() const { return ReadFileBytes(file_); }

    TempDir dir_;
    fs::path file_ = dir_ / "Tellmark.INI";
    IniFile ini_{file_};
    SettingsWriter writer_{ini_};
};

// The Close of the preferences on a new file: every key in its order and form.
TEST_F(SettingsWriterTest, PreferencesAndUnitsInTheirOrderAndForms) {
    PreferenceValues v;
    v.PollingPath = "/opt/kestrel";
    v.ServerPort = "9101";
    v.UseKestrelPrice = false;
    v.UseTicketOption = true;
    v.AutoStartServer = true;
    v.RanGenStart = -2;
    v.FontName = " Courier New ";
    v.FontSize = 12;
    v.TicketDataPath = "/srv/items";
    v.DisplayInfo = 1;
    v.TicketCaption = "Points";
    v.RemoveZeros = true;
    writer_.Preferences(v);
    writer_.ReplaceUnits({PollingUnit("10.0.0.7")});
    // Commit writes the queued preferences and unit together. On a new file every line ends in
    // CRLF and a blank line separates the sections.
    writer_.Commit();
    // Both UserTicketOpt and UseTicketOption carry the item-table flag. The unset PluTable is
    // written empty and ScanTable as N/A. RanGenStart is written as -2 even though the random
    // prize is off, FontName is quoted so its blanks survive, and the unit's CorvaneLocation is
    // written empty.
    EXPECT_EQ(Bytes(),
              "[KestrelPolling]\r\nPath=/opt/kestrel\r\nPluTable=\r\nScanTable=N/A\r\n\r\n"
              "[Server]\r\nPort=9101\r\nUseCorvanePrice=0\r\nUseKestrelPrice=0\r\n"
              "UserTicketOpt=1\r\nUseTicketOption=1\r\nUseRanGenOption=0\r\nAutoStartServer=1\r\n"
              "RanGenStart=-2\r\nRanGenEnd=0\r\nFontName=\" Courier New \"\r\nFontSize=12\r\n\r\n"
              "[TicketOptions]\r\nRemoveZeros=1\r\nDataPath=/srv/items\r\nDisplayInfo=1\r\n"
              "TicketDisplayName=Points\r\n\r\n"
              "[Corvane]\r\nCorvanePath=\r\n\r\n"
              "[PEER 10.0.0.7]\r\nIPAddress=10.0.0.7\r\nUnitLocation=Aisle 3\r\n"
              "PluTblName=12.tEcrPrgCasio8500Plu\r\nScanTblName=13.tEcrPrgCasio8500ScanPlu140\r\n"
              "MFG=4\r\nModel=1\r\nRomVersion=3\r\nIsCorvane=0\r\nStoreName=Main Street\r\n"
              "CorvaneLocation=\r\nMachineID=REG1\r\nTerminal=Standard\r\nCodeId=1\r\n");
    // What was written reads back as it was given; the range only where the random prize is
    // offered.
    PreferenceValues back = v;
    // -2 was written, but with UseRanGenOption off the range is not read, so it comes back as the
    // default 0.
    back.RanGenStart = 0;
    // The folder argument does not show in the result, because the DataPath written to the file is
    // read back instead.
    EXPECT_EQ(ReadPreferenceValues(ini_, "/unused"), back);
}

// The data folder is written only while the item table or the random prize is selected, the
// display keys only while the item table is; otherwise the file keeps what it holds.
TEST_F(SettingsWriterTest, TicketKeysOnlyForTheirSources) {
    // Each case selects one source through a pointer to its bool member, so one loop covers all
    // four sources.
    const struct {
        const char* name;
        bool PreferenceValues::*source;
        bool dataPath;
        bool display;
    } cases[] = {
        {"item table", &PreferenceValues::UseTicketOption, true, true},
        {"random prize", &PreferenceValues::UseRanGenOption, true, false},
        {"polling", &PreferenceValues::UseKestrelPrice, false, false},
        {"Corvane", &PreferenceValues::UseCorvanePrice, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is rewritten before each case, so every case starts from the old values.
        WriteFileBytes(file_,
                       "[TicketOptions]\nDataPath=old\nDisplayInfo=0\nTicketDisplayName=old\n");
        PreferenceValues v;
        // Polling is cleared first, so the case's flag is the only source set, except in the
        // polling case.
        v.UseKestrelPrice = false;
        v.*c.source = true;
        v.TicketDataPath = "new";
        v.DisplayInfo = 1;
        v.TicketCaption = "new";
        writer_.Preferences(v);
        writer_.Commit();
        EXPECT_EQ(ini_.ReadString("TicketOptions", "DataPath", ""), c.dataPath ? "new" : "old");
        // The old file holds DisplayInfo=0, so reading 0 means the key was kept, and -1 would mean
        // it vanished.
        EXPECT_EQ(ini_.ReadInteger("TicketOptions", "DisplayInfo", -1), c.display ? 1 : 0);
        EXPECT_EQ(ini_.ReadString("TicketOptions", "TicketDisplayName", ""),
                  c.display ? "new" : "old");
    }
}

// Registration writes StoreName third; a Corvane unit keeps its Corvane location and a polling
// unit its machine id, every other unit writes both empty; the terminal comes last.
TEST_F(SettingsWriterTest, UnitSectionForms) {
    tTellmarkUnit corvane = PollingUnit("10.0.0.8");
    corvane.IsCorvane = true;
    tTellmarkUnit items = PollingUnit("10.0.0.9");
    items.IsKestrel = false;
    // This unit is neither polling nor Corvane, has its own terminal name, and has CodeId off,
    // which is written as CodeId=0.
    items.Terminal = "NQuire";
    items.CodeId = false;
    // In Registration order StoreName comes third, right after UnitLocation. Compared with the
    // Close form in the first test, StoreName is the only key that moves.
    writer_.Unit(PollingUnit("10.0.0.7"), SettingsWriter::UnitKeyOrder::Registration);
    writer_.Unit(corvane, SettingsWriter::UnitKeyOrder::Registration);
    writer_.Unit(items, SettingsWriter::UnitKeyOrder::Registration);
    writer_.Commit();
    EXPECT_EQ(Bytes(),
              "[PEER 10.0.0.7]\r\nIPAddress=10.0.0.7\r\nUnitLocation=Aisle 3\r\n"
              "StoreName=Main Street\r\nPluTblName=12.tEcrPrgCasio8500Plu\r\n"
              "ScanTblName=13.tEcrPrgCasio8500ScanPlu140\r\nMFG=4\r\nModel=1\r\nRomVersion=3\r\n"
              "IsCorvane=0\r\nCorvaneLocation=\r\nMachineID=REG1\r\nTerminal=Standard\r\n"
              "CodeId=1\r\n\r\n"
              "[PEER 10.0.0.8]\r\nIPAddress=10.0.0.8\r\nUnitLocation=Aisle 3\r\n"
              "StoreName=Main Street\r\nPluTblName=12.tEcrPrgCasio8500Plu\r\n"
              "ScanTblName=13.tEcrPrgCasio8500ScanPlu140\r\nMFG=4\r\nModel=1\r\nRomVersion=3\r\n"
              "IsCorvane=1\r\nCorvaneLocation=stale\r\nMachineID=\r\nTerminal=Standard\r\n"
              "CodeId=1\r\n\r\n"
              "[PEER 10.0.0.9]\r\nIPAddress=10.0.0.9\r\nUnitLocation=Aisle 3\r\n"
              "StoreName=Main Street\r\nPluTblName=12.tEcrPrgCasio8500Plu\r\n"
              "ScanTblName=13.tEcrPrgCasio8500ScanPlu140\r\nMFG=4\r\nModel=1\r\nRomVersion=3\r\n"
              "IsCorvane=0\r\nCorvaneLocation=\r\nMachineID=\r\nTerminal=NQuire\r\n"
              "CodeId=0\r\n");
}

// Close erases every section whose name holds "PEER" (with case), wherever it stands, and writes
// the list at the end of the file in its order; other sections stay byte for byte.
TEST_F(SettingsWriterTest, ReplaceUnitsRewritesEveryUnitSection) {
    // Three section names hold "PEER" in capitals and go, [xPEERy] among them. [Peer Connections]
    // stays because the match is case-sensitive.
    WriteFileBytes(file_,
                   "[PEER 10.0.0.1]\nIPAddress=10.0.0.1\n[Server]\nPort=1\n"
                   "[Peer Connections]\nA=1\n[xPEERy]\nB=2\n[PEER 10.0.0.2]\nC=3\n");
    writer_.ReplaceUnits({PollingUnit("10.0.0.20"), PollingUnit("10.0.0.3")});
    writer_.Commit();
    EXPECT_EQ(ini_.ReadSections(), (std::vector<std::string>{"Server", "Peer Connections",
                                                             "PEER 10.0.0.20", "PEER 10.0.0.3"}));
    // The kept sections keep their LF line ends, and a blank line is put before the first new unit
    // section.
    EXPECT_TRUE(
        Bytes().starts_with("[Server]\nPort=1\n[Peer Connections]\nA=1\n\n[PEER 10.0.0.20]\n"));
    // Reading the written unit back shows which fields the file does not carry as given.
    const UnitList units = LoadUnits(ini_);
    ASSERT_EQ(units.size(), 2u);
    tTellmarkUnit expected = PollingUnit("10.0.0.20");
    expected.CorvaneLocation = "";   // not a Corvane unit: written empty
    expected.IsKestrel = false;      // never stored
    expected.Terminal = "Standard";  // always named
    EXPECT_EQ(*units.Entries()[0].second, expected);
}

// One Close of a store with hundreds of units reaches the file in one write.
TEST_F(SettingsWriterTest, CloseOfHundredsOfUnitsIsOneWrite) {
    WriteFileBytes(file_, "[Server]\r\nPort=9101\r\n");
    std::vector<tTellmarkUnit> units;
    for (int i = 0; i < 300; ++i)
        units.push_back(
            PollingUnit("10.0." + std::to_string(i / 200) + "." + std::to_string(i % 200)));
    // This first Commit puts the 300 units in place before counting starts, so only the second
    // Close is counted.
    writer_.ReplaceUnits(units);
    writer_.Commit();
    // Counts the writes to the file from here on.
    test::FileWriteCounter writes(file_);
    writer_.Preferences(PreferenceValues{});
    writer_.ReplaceUnits(units);
    writer_.Commit();
    EXPECT_EQ(writes.Count(), 1);
    EXPECT_EQ(LoadUnits(ini_).size(), 300u);
}

// A settings file that is there but cannot be read is never written over from defaults.
TEST_F(SettingsWriterTest, UnreadableFileIsNeverWritten) {
    // The explicit length 24 keeps the NUL and the bytes after it: 10 for "[Server]\r\n" and 11
    // for "Port=9101\r\n", then three control bytes.
    const std::string binary("[Server]\r\nPort=9101\r\n\0\x01\x02", 24);
    WriteFileBytes(file_, binary);
    writer_.Unit(PollingUnit("10.0.0.7"), SettingsWriter::UnitKeyOrder::Registration);
    try {
        writer_.Commit();
        FAIL() << "a file that is not text was written";
    } catch (const UnreadableSettingsError& e) {
        // This text ends differently from SettingsFileStatus::Message: it says that nothing is
        // written.
        EXPECT_EQ(std::string(e.what()),
                  "Unable to read the settings file\n\r" + file_.string() +
                      "\n\rNot a text file.\n\r\n\rNothing is written to it, so that the settings "
                      "it holds are not lost.");
    }
    // The file still holds exactly its 24 bytes.
    EXPECT_EQ(Bytes(), binary);

    fs::remove(file_);
    fs::create_directory(file_);
    // Even a lone RandomPrizeOff, with no unit queued, is refused when a folder stands where the
    // file should be.
    writer_.RandomPrizeOff();
    EXPECT_THROW(writer_.Commit(), UnreadableSettingsError);
    EXPECT_TRUE(fs::is_directory(file_));
}

// The preferences read the four source keys as one group of radio buttons.
TEST(PreferenceValues, ReadAsThePreferencesOpen) {
    const struct {
        const char* name;
        std::string file;
        std::function<void(PreferenceValues&)> expect;  // applied to the values of no file
    } cases[] = {
        {"no file", "", [](PreferenceValues&) {}},
        {"Corvane without a polling key: the later default wins", "[Server]\nUseCorvanePrice=1\n",
         [](PreferenceValues&) {}},
        {"Corvane alone", "[Server]\nUseCorvanePrice=1\nUseKestrelPrice=0\n",
         [](PreferenceValues& v) {
             // Corvane stays the chosen source only with UseKestrelPrice=0 in the file. Without
             // it, the polling default wins, as the case before shows.
             v.UseCorvanePrice = true;
             v.UseKestrelPrice = false;
         }},
        {"all four off", "[Server]\nUseKestrelPrice=0\nRanGen=1\n",
         [](PreferenceValues& v) {
             v.UseKestrelPrice = false;
             v.RanGen = true;
         }},
        {"random prize not offered",
         "[Server]\nUseKestrelPrice=0\nUseRanGenOption=1\nRanGenEnd=9\n",
         [](PreferenceValues& v) { v.UseKestrelPrice = false; }},
        {"random prize offered wins over the item table",
         "[Server]\nUseKestrelPrice=0\nUseTicketOption=1\nRanGen=1\nUseRanGenOption=1\n"
         "RanGenStart=3\nRanGenEnd=9\n",
         [](PreferenceValues& v) {
             // UseTicketOption=1 in the file does not survive. Once RanGen=1 and UseRanGenOption=1
             // offer the random prize, the item-table flag stays false and the range 3..9 is read.
             v.UseKestrelPrice = false;
             v.RanGen = v.UseRanGenOption = true;
             v.RanGenStart = 3;
             v.RanGenEnd = 9;
         }},
        {"display info other than 0 shows the price", "[TicketOptions]\nDisplayInfo=7\n",
         [](PreferenceValues& v) { v.DisplayInfo = 1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (!c.file.empty())
            WriteFileBytes(dir / "Tellmark.INI", c.file);
        PreferenceValues expected;
        // With no DataPath in the file, the data path is the folder passed to
        // ReadPreferenceValues.
        expected.TicketDataPath = "/opt/tellmark";  // the executable's folder
        c.expect(expected);
        EXPECT_EQ(ReadPreferenceValues(IniFile(dir / "Tellmark.INI"), "/opt/tellmark"), expected);
        // ModeOf ranks Corvane above polling and polling above the item table; e.g. the
        // Corvane-alone case gives Corvane.
        EXPECT_EQ(ModeOf(expected), expected.UseCorvanePrice   ? SourceMode::Corvane
                                    : expected.UseKestrelPrice ? SourceMode::Polling
                                                               : SourceMode::Items);
    }
}

TEST(PreferenceValues, HandOverReachesWhatTheServerUses) {
    HeldSettings held;
    held.TicketDataPath = "/old/items";
    held.TicketCaption = "Tickets";
    held.DisplayInfoType = 0;
    held.PluTable = "kept";
    held.AutoStartServer = true;
    PreferenceValues v;
    v.UseKestrelPrice = false;
    v.UseRanGenOption = true;
    v.RanGenStart = 5;
    v.RanGenEnd = 50;
    v.TicketDataPath = "/new/items";
    v.TicketCaption = "Points";
    v.DisplayInfo = 1;
    v.CorvanePath = "/opt/corvane";
    v.PollingPath = "/opt/kestrel";
    v.KestrelDataPath = "/srv/polling";
    v.ServerPort = "9102";
    // PluTable and AutoStartServer differ from the held values to show that neither is handed
    // over.
    v.PluTable = "not handed over";
    v.AutoStartServer = false;

    // Starts from the held values, so every field not set below must stay as it was. For example,
    // TicketCaption stays Tickets because the item table is not selected.
    HeldSettings expected = held;
    expected.UseKestrelPrice = false;
    expected.UseRanGenOption = true;
    expected.RanGenStart = 5;
    expected.RanGenEnd = 50;
    expected.TicketDataPath = "/new/items";  // the random prize reads the folder too
    expected.CorvanePath = "/opt/corvane";
    expected.PollingPath = "/opt/kestrel";
    expected.KestrelDataPath = "/srv/polling";
    expected.ServerPort = "9102";
    // ScanTable becomes N/A on hand-over, even though these values leave it unset.
    expected.ScanTable = "N/A";
    HandOver(held, v);
    EXPECT_EQ(held, expected);

    // The range goes over only with the random prize selected; the ticket display only with the
    // item table.
    v.UseRanGenOption = false;
    v.UseTicketOption = true;
    HandOver(held, v);
    // With the random prize now off, the range is zeroed rather than kept at 5..50.
    EXPECT_EQ(held.RanGenStart, 0);
    EXPECT_EQ(held.RanGenEnd, 0);
    EXPECT_EQ(held.TicketCaption, "Points");
    EXPECT_EQ(held.DisplayInfoType, 1);
}

// Blanks around the number are ignored, and an empty or blank text reads as 0. One leading sign is
// allowed, and any other character fails, hex and decimals included. 2147483647 is the largest
// int, so one more overflows and fails.
TEST(PreferenceValues, WholeNumbers) {
    const struct {
        const char* text;
        std::optional<int> expected;
    } cases[] = {
        {"", 0},
        {"  ", 0},
        {"42", 42},
        {" -7 ", -7},
        {"+3", 3},
        {"1x", std::nullopt},
        {"+-3", std::nullopt},
        {"1.5", std::nullopt},
        {"0x10", std::nullopt},
        {"2147483647", 2147483647},
        {"2147483648", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseWholeNumber(c.text), c.expected);
    }
}

// Headless mode's reload: the settings and the units change together, as one change.
TEST(SettingsStore, ReloadHandsOverSettingsAndUnitsAsOneChange) {
    TempDir dir;
    const fs::path file = dir / "Tellmark.INI";
    WriteFileBytes(file, "[Server]\nPort=9101\n[PEER 10.0.0.1]\nIPAddress=10.0.0.1\n");
    SettingsStore store;
    store.LoadAtStartup(IniFile(file));
    // Taken before the reload; being exactly one higher afterwards shows that the settings and the
    // units changed as one.
    const auto version = store.Version();
    // A random prize that the preferences would not offer (no RanGen) is served as the start-up
    // reads it.
    WriteFileBytes(file,
                   "[Server]\nPort=9101\nUseKestrelPrice=0\nUseRanGenOption=1\nRanGenStart=1\n"
                   "RanGenEnd=100\n[TicketOptions]\nDataPath=/srv/prizes\n[Corvane]\n"
                   "CorvanePath=/opt/corvane\n[PEER 10.0.0.2]\nIPAddress=10.0.0.2\n");
    // Unlike ReloadUnits, Reload also rereads the held settings.
    store.Reload(IniFile(file));
    EXPECT_EQ(store.Version(), version + 1);
    const HeldSettings held = store.Settings();
    EXPECT_TRUE(held.UseRanGenOption && !held.UseKestrelPrice);
    EXPECT_EQ(held.RanGenEnd, 100);
    EXPECT_EQ(held.TicketDataPath, "/srv/prizes");
    EXPECT_EQ(held.CorvanePath, "/opt/corvane");
    EXPECT_FALSE(store.IsRegistered("10.0.0.1"));
    EXPECT_TRUE(store.IsRegistered("10.0.0.2"));
}

}  // namespace
}  // namespace tellmark
