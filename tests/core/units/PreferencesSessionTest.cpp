// The preferences' work on the settings file: what opening them writes, what Close writes and
// hands over, and a file that cannot be read.
#include "units/PreferencesSession.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/IniFile.h"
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

class PreferencesSessionTest : public ::testing::Test {
  protected:
    TempDir dir_;
    fs::path file_ = dir_ / "Tellmark.INI";
    SettingsStore held_;
};

// Without Server/RanGen every opening switches the random prize off in the file at once, even
// when the preferences are then cancelled; with it, opening writes nothing.
TEST_F(PreferencesSessionTest, OpeningWritesTheRandomPrizeOff) {
    WriteFileBytes(file_, "[Server]\r\nUseRanGenOption=1\r\nRanGenStart=5\r\nRanGenEnd=9\r\n");
    PreferencesSession session(file_);
    EXPECT_TRUE(session.Open().empty());
    EXPECT_EQ(ReadFileBytes(file_),
              "[Server]\r\nUseRanGenOption=0\r\nRanGenStart=0\r\nRanGenEnd=0\r\n");
    EXPECT_FALSE(session.Values().UseRanGenOption);

    WriteFileBytes(file_, "[Server]\r\nRanGen=1\r\nUseRanGenOption=1\r\nRanGenEnd=9\r\n");
    test::FileWriteCounter writes(file_);
    PreferencesSession offered(file_);
    offered.Open();
    EXPECT_EQ(writes.Count(), 0);
    EXPECT_TRUE(offered.Values().UseRanGenOption);
    EXPECT_EQ(offered.Values().RanGenEnd, 9);
}

// The units as the preferences list them: by their IPAddress key, sorted, the first of two with
// one address; the machine id kept only while the polling source is selected.
TEST_F(PreferencesSessionTest, UnitsListedAndRewrittenAtClose) {
    WriteFileBytes(file_,
                   "[Server]\r\nRanGen=1\r\nUseKestrelPrice=0\r\nUseTicketOption=1\r\n"
                   "[PEER 10.0.0.9]\r\nIPAddress=10.0.0.9\r\nMachineID=R1\r\nStoreName=first\r\n"
                   "[Other]\r\nK=V\r\n"
                   "[PEER 10.0.0.10]\r\nIPAddress=10.0.0.10\r\nIsCorvane=1\r\n"
                   "CorvaneLocation=C1\r\n"
                   "[PEER x]\r\nIPAddress=10.0.0.9\r\nStoreName=second\r\n");
    PreferencesSession session(file_);
    session.Open();
    ConnectionList& units = session.Connections();
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].IpAddress, "10.0.0.10");
    EXPECT_EQ(units[0].CorvaneLocation, "C1");
    EXPECT_EQ(units[1].StoreName, "first");
    EXPECT_EQ(units[1].MachineID, "");  // not the polling source

    units.Remove(0);
    test::FileWriteCounter writes(file_);
    PreferenceValues values = session.Values();
    values.ServerPort = "9101";
    ASSERT_EQ(session.Close(values, held_), std::nullopt);
    EXPECT_EQ(writes.Count(), 1);
    const IniFile ini(file_);
    EXPECT_EQ(ini.ReadSections(),
              (std::vector<std::string>{"Server", "Other", "KestrelPolling", "TicketOptions",
                                        "Corvane", "PEER 10.0.0.9"}));
    EXPECT_EQ(ini.ReadString("PEER 10.0.0.9", "StoreName", ""), "first");
    EXPECT_EQ(ini.ReadString("Server", "UserTicketOpt", ""), "1");
    EXPECT_EQ(held_.Settings().ServerPort, "9101");
    EXPECT_TRUE(held_.Settings().UseTicketOption);
}

// Close hands over the polling database folder of the polling folder as it is at Close.
TEST_F(PreferencesSessionTest, CloseHandsOverTheDataFolderOfThePollingFolder) {
    const fs::path polling = dir_ / "kestrel";
    fs::create_directories(polling);
    WriteFileBytes(polling / "KestrelPolling.txt", "[Polling]\r\nDataPath=/srv/polling\r\n");
    PreferencesSession session(file_);
    session.Open();
    PreferenceValues values = session.Values();
    values.PollingPath = polling.string();
    ASSERT_EQ(session.Close(values, held_), std::nullopt);
    EXPECT_EQ(held_.Settings().PollingPath, polling.string());
    EXPECT_EQ(held_.Settings().KestrelDataPath, "/srv/polling");
}

// A file that is there but cannot be read: the preferences say so when they open, write nothing,
// and refuse Close, handing nothing over.
TEST_F(PreferencesSessionTest, UnreadableFileIsNeverWritten) {
    fs::create_directory(file_);
    PreferencesSession session(file_);
    const std::vector<std::string> messages = session.Open();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("\n\rIs a directory.\n\r"), std::string::npos);
    const auto version = held_.Version();
    EXPECT_NE(session.Close(session.Values(), held_), std::nullopt);
    EXPECT_EQ(held_.Version(), version);
    EXPECT_TRUE(fs::is_directory(file_));
    EXPECT_TRUE(fs::is_empty(file_));
}

TEST(CheckCloseTexts, RangeAndPortMustBeWholeNumbers) {
    const struct {
        CloseTexts texts;
        std::optional<CloseField> field;
    } cases[] = {
        {{"", "", ""}, std::nullopt},
        {{"9101", "1", "100"}, std::nullopt},
        {{"9101x", "1", "100"}, CloseField::Port},
        {{"70000", "1", "100"}, CloseField::Port},
        {{"-1", "1", "100"}, CloseField::Port},
        {{"9101", "1.5", "100"}, CloseField::RanGenStart},
        {{"9101", "1", "ten"}, CloseField::RanGenEnd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.texts.port + "|" + c.texts.ranGenStart + "|" + c.texts.ranGenEnd);
        const auto problem = CheckCloseTexts(c.texts);
        ASSERT_EQ(problem.has_value(), c.field.has_value());
        if (problem) {
            EXPECT_EQ(problem->field, *c.field);
        }
    }
}

// A file that names no items folder shows the program's data folder: an installed program's own,
// else the settings file's folder, which stands for the executable's.
TEST_F(PreferencesSessionTest, ItemsFolderDefaultsToTheProgramsDataFolder) {
    WriteFileBytes(file_, "[Server]\r\nRanGen=1\r\nUseTicketOption=1\r\n");
    PreferencesSession beside(file_);
    beside.Open();
    EXPECT_EQ(beside.Values().TicketDataPath, dir_.path().string());
    PreferencesSession installed(file_, "/home/clerk/.local/share/tellmark");
    installed.Open();
    EXPECT_EQ(installed.Values().TicketDataPath, "/home/clerk/.local/share/tellmark");

    WriteFileBytes(file_, "[Server]\r\nRanGen=1\r\n[TicketOptions]\r\nDataPath=/srv/items\r\n");
    PreferencesSession named(file_, "/home/clerk/.local/share/tellmark");
    named.Open();
    EXPECT_EQ(named.Values().TicketDataPath, "/srv/items");
}

}  // namespace
}  // namespace tellmark
