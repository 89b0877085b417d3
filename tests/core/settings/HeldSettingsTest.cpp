/*
 * Checks how ReadHeldSettings turns an IniFile into HeldSettings, and how ReadKestrelDataPath
 * reads the data path from a polling file in a directory. Most expectations start from
 * FirstStartSettings, and each case changes only the fields its file should affect. The whole
 * struct is then compared, so a key that lands in the wrong field fails too.
 */
#include "settings/HeldSettings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/IniFile.h"
#include "settings/SettingsPrinters.h"
#include "testkit/TempDir.h"

namespace tellmark {
namespace {

using test::TempDir;
using test::WriteFileBytes;

// What a first start without a settings file must see.
HeldSettings FirstStartSettings() {
    // Every field is set here by hand instead of taken from HeldSettings' own initializers, so the
    // tests compare against fixed values.
    HeldSettings s;
    s.PollingPath = s.PluTable = s.ScanTable = s.CorvanePath = s.ServerPort = "";
    s.UseKestrelPrice = true;
    s.UseCorvanePrice = s.UseTicketOption = s.AutoStartServer = s.UseRanGenOption = false;
    s.RemoveZeros = false;
    s.FontName = "Courier New";
    s.FontSize = 10;
    s.RanGenStart = s.RanGenEnd = 0;
    s.TicketCaption = "Tickets";
    s.TicketDataPath = "";
    s.DisplayInfoType = 0;
    s.KestrelDataPath = "";
    return s;
}

TEST(HeldSettings, NoFileGivesTheFirstStartValues) {
    TempDir dir;
    // A path with no file behind it must load without error and give exactly the first-start
    // values.
    EXPECT_EQ(ReadHeldSettings(IniFile(dir / "Tellmark.INI")), FirstStartSettings());
}

TEST(HeldSettings, EveryKeyReachesItsField) {
    TempDir dir;
    // Sections and keys are matched by name. ScanTable's "N/A" is kept as written. The [Polling]
    // DataPath in this file must not reach any field.
    WriteFileBytes(dir / "Tellmark.INI",
                   "[KestrelPolling]\r\nPath=/opt/kestrel\r\nPluTable=plu\r\nScanTable=N/A\r\n"
                   "[Corvane]\r\nCorvanePath=/opt/corvane\r\n"
                   "[Server]\r\nPort=4000\r\nUseKestrelPrice=0\r\nUseCorvanePrice=1\r\n"
                   "UseTicketOption=1\r\nAutoStartServer=1\r\nUseRanGenOption=1\r\n"
                   "FontName=Arial\r\nFontSize=14\r\nRanGenStart=5\r\nRanGenEnd=50\r\n"
                   "[TicketOptions]\r\nRemoveZeros=1\r\nTicketDisplayName=Points\r\n"
                   "DataPath=/srv/items\r\nDisplayInfo=1\r\n"
                   "[Polling]\r\nDataPath=/not/held/here\r\n");
    HeldSettings expected;
    expected.PollingPath = "/opt/kestrel";
    expected.PluTable = "plu";
    expected.ScanTable = "N/A";
    expected.CorvanePath = "/opt/corvane";
    expected.ServerPort = "4000";
    expected.UseKestrelPrice = false;
    expected.UseCorvanePrice = expected.UseTicketOption = expected.AutoStartServer = true;
    expected.UseRanGenOption = expected.RemoveZeros = true;
    expected.FontName = "Arial";
    expected.FontSize = 14;
    expected.RanGenStart = 5;
    expected.RanGenEnd = 50;
    expected.TicketCaption = "Points";
    expected.TicketDataPath = "/srv/items";
    expected.DisplayInfoType = 1;
    expected.KestrelDataPath = "";  // read by the start-up load, not here
    EXPECT_EQ(ReadHeldSettings(IniFile(dir / "Tellmark.INI")), expected);
}

// Each case writes its own file and applies its lambda to the first-start values to build the
// expectation.
TEST(HeldSettings, ValueForms) {
    const struct {
        const char* name;
        std::string file;
        std::function<void(HeldSettings&)> expect;  // applied to the first-start values
    } cases[] = {
        {"hexadecimal integer", "[Server]\nFontSize=0x0C\n",
         [](HeldSettings& s) { s.FontSize = 12; }},
        {"boolean other than 1", "[Server]\nAutoStartServer=2\n",
         [](HeldSettings& s) { s.AutoStartServer = true; }},
        {"malformed values keep their defaults",
         "[Server]\nFontSize=abc\nUseKestrelPrice=yes\nRanGenStart=\nRanGenEnd=1.5\n"
         "[TicketOptions]\nDisplayInfo=0x\n",
         [](HeldSettings&) {}},
        {"boolean false", "[Server]\nUseKestrelPrice=0\n",
         [](HeldSettings& s) { s.UseKestrelPrice = false; }},
        {"names without case, quotes and blanks", "[server]\n port = \"4000\" \n",
         [](HeldSettings& s) { s.ServerPort = "4000"; }},
        {"a present empty text is not the default", "[Server]\nFontName=\n",
         [](HeldSettings& s) { s.FontName = ""; }},
        {"port is kept as text", "[Server]\nPort=99999x\n",
         [](HeldSettings& s) { s.ServerPort = "99999x"; }},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One directory serves all cases, and each case overwrites the file before reading.
        WriteFileBytes(dir / "Tellmark.INI", c.file);
        HeldSettings expected = FirstStartSettings();
        c.expect(expected);
        EXPECT_EQ(ReadHeldSettings(IniFile(dir / "Tellmark.INI")), expected);
    }
}

// Garbage lines, very long lines, a section that stands twice and no line end at the end: the
// good values are read, the bad ones give their defaults.
TEST(HeldSettings, GarbageFileLoads) {
    // An unclosed "[Server" header does not open a section, so its Port=1111 is ignored and 4000
    // wins. FontSize=12abc is rejected and keeps 10. The values under the second "[SERVER]" header
    // (FontSize=20, RanGenStart=3) are not taken either. UseCorvanePrice=0x1 is hex for true. A
    // DisplayInfo of 5000 nines is too large and stays 0. A lone quote is kept as the text "'".
    // The last line is read even without a line end.
    std::string file;
    // The length given to std::string keeps the embedded NUL and drops only the array's
    // terminator.
    const char binary[] = "\x01\xff\xfe garbage \x7f\0 [ \n";
    file += std::string(binary, sizeof binary - 1);
    file += "=\n==\n[\n]\n[]]\n[Server\nPort=1111\n";
    file += std::string(200000, '#') + "\n";
    file += "[Server]\nPort = 4000\nFontSize=12abc\nUseCorvanePrice=0x1\n";
    file += "FontName=" + std::string(100000, 'F') + "\n";
    file += "[SERVER]\nFontSize=20\nRanGenStart=3\n";
    file += "[TicketOptions]\r\nDisplayInfo=" + std::string(5000, '9') + "\r\n";
    file += "TicketDisplayName='\r\nRemoveZeros=1";
    TempDir dir;
    WriteFileBytes(dir / "Tellmark.INI", file);

    HeldSettings expected = FirstStartSettings();
    expected.ServerPort = "4000";
    expected.UseCorvanePrice = true;
    expected.FontName = std::string(100000, 'F');
    expected.TicketCaption = "'";
    expected.RemoveZeros = true;
    EXPECT_EQ(ReadHeldSettings(IniFile(dir / "Tellmark.INI")), expected);
}

// The path comes from DataPath in the [Polling] section of KestrelPolling.txt in the given
// directory. Section and key names match without case, and surrounding blanks and quotes are
// stripped. A missing file, key or section gives "".
TEST(HeldSettings, KestrelDataPathFromThePollingFile) {
    const struct {
        const char* name;
        const char* pollingFile;  // nullptr: no file
        std::string expected;
    } cases[] = {
        {"key present", "[Polling]\r\nDataPath=/srv/kestrel/data\r\n", "/srv/kestrel/data"},
        {"names without case, quotes", "[polling]\ndatapath = '/srv/d' \n", "/srv/d"},
        {"no file", nullptr, ""},
        {"no key", "[Polling]\nOther=1\n", ""},
        {"key in another section", "[Server]\nDataPath=/x\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh directory, so the no-file case sees no file left by an earlier
        // case.
        TempDir dir;
        if (c.pollingFile)
            WriteFileBytes(dir / "KestrelPolling.txt", c.pollingFile);
        EXPECT_EQ(ReadKestrelDataPath(dir.path().string()), c.expected);
    }
}

}  // namespace
}  // namespace tellmark
