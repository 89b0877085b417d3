/*
 * Tests SettingsStore, which holds the settings and the unit list read from the settings file and
 * replaces them later. LoadAtStartup reads both and reports whether the selected polling source
 * lacks its data path. ReloadUnits swaps only the units, and Update edits the held settings
 * through a callback. Settings, Units, FindUnit and IsRegistered return the current state. One
 * test calls them from worker threads while the main thread keeps reloading and updating.
 */
#include "settings/SettingsStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/IniFile.h"
#include "settings/SettingsPrinters.h"
#include "testkit/TempDir.h"

namespace tellmark {
namespace {

using test::TempDir;
using test::WriteFileBytes;

// Lists the unit addresses in the order Units gives them, so tests can compare that against the
// file's section order.
std::vector<std::string> Addresses(const SettingsStore& store) {
    std::vector<std::string> out;
    for (const tTellmarkUnit& unit : store.Units())
        out.push_back(unit.IpAddress);
    return out;
}

TEST(SettingsStore, FirstStartWithoutFile) {
    TempDir dir;
    SettingsStore store;
    SettingsStore::StartupLoad load = store.LoadAtStartup(IniFile(dir / "Tellmark.INI"));
    EXPECT_FALSE(load.kestrelDataPathMissing);  // no polling path, so nothing was looked for
    // Without a file, every held setting keeps its default value.
    EXPECT_EQ(store.Settings(), HeldSettings{});
    EXPECT_TRUE(store.Units().empty());
}

TEST(SettingsStore, KestrelDataPathAtStartup) {
    const struct {
        const char* name;
        const char* useKestrel;   // nullptr: key absent (true)
        bool pollingPath;         // PollingPath names the folder
        const char* pollingFile;  // nullptr: no KestrelPolling.txt
        std::string expected;
        // Expected to be true only when polling is selected, the polling path is set and the
        // polling file gives no non-empty DataPath.
        bool missing;
    } cases[] = {
        {"read", nullptr, true, "[Polling]\nDataPath=/srv/data\n", "/srv/data", false},
        {"no file", "1", true, nullptr, "", true},
        {"no key", "1", true, "[Polling]\n", "", true},
        {"empty key", "1", true, "[Polling]\nDataPath=\n", "", true},
        {"polling source not selected", "0", true, "[Polling]\nDataPath=/srv/data\n", "", false},
        {"no polling path", "1", false, "[Polling]\nDataPath=/srv/data\n", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string settings = "[Server]\n";
        if (c.useKestrel)
            settings += std::string("UseKestrelPrice=") + c.useKestrel + "\n";
        if (c.pollingPath)
            settings += "[KestrelPolling]\nPath=" + dir.path().string() + "\n";
        WriteFileBytes(dir / "Tellmark.INI", settings);
        if (c.pollingFile)
            WriteFileBytes(dir / "KestrelPolling.txt", c.pollingFile);
        SettingsStore store;
        EXPECT_EQ(store.LoadAtStartup(IniFile(dir / "Tellmark.INI")).kestrelDataPathMissing,
                  c.missing);
        EXPECT_EQ(store.Settings().KestrelDataPath, c.expected);
    }
}

TEST(SettingsStore, ReloadGivesExactlyTheUnitsOfTheFile) {
    TempDir dir;
    const auto path = dir / "Tellmark.INI";
    WriteFileBytes(path,
                   "[Server]\nPort=4000\n[PEER 10.0.0.1]\nStoreName=S1\n[PEER 10.0.0.2]\n"
                   "[PEER 10.0.0.3]\n");
    SettingsStore store;
    store.LoadAtStartup(IniFile(path));
    EXPECT_EQ(Addresses(store), (std::vector<std::string>{"10.0.0.1", "10.0.0.2", "10.0.0.3"}));
    // This hand-over happens before the reload, and the reload must leave it in place.
    store.Update([](HeldSettings& s) { s.FontSize = 18; });

    // What the preferences leave behind: other sections first, the unit sections rewritten.
    WriteFileBytes(path,
                   "[Server]\nPort=5000\nFontSize=9\n[ImportSetup]\nDelimiter=,\n"
                   "[PEER 10.0.0.2]\n[PEER 10.0.0.4]\nStoreName=S4\n[PEER 10.0.0.5]\n"
                   "[PEER 10.0.0.1]\nStoreName=S1b\n");
    store.ReloadUnits(IniFile(path));
    EXPECT_EQ(Addresses(store),
              (std::vector<std::string>{"10.0.0.2", "10.0.0.4", "10.0.0.5", "10.0.0.1"}));
    EXPECT_FALSE(store.IsRegistered("10.0.0.3"));
    EXPECT_FALSE(store.FindUnit("10.0.0.3").has_value());
    ASSERT_TRUE(store.FindUnit("10.0.0.1").has_value());
    EXPECT_EQ(store.FindUnit("10.0.0.1")->StoreName, "S1b");
    // The held settings are not reread: they keep the start-up values and the hand-over.
    EXPECT_EQ(store.Settings().ServerPort, "4000");
    EXPECT_EQ(store.Settings().FontSize, 18);
}

// Workers read the units and the settings while the user-interface thread reloads and hands
// over; every copy a worker takes is one whole version.
TEST(SettingsStore, WorkersSeeWholeVersions) {
    TempDir dir;
    const auto fileA = dir / "a.INI";
    const auto fileB = dir / "b.INI";
    // In file A both units pair StoreName A with MFG 1, and file B holds one unit with B and 2. A
    // copy mixing two versions would break that pairing, and a whole list always holds 2 or 1
    // units.
    WriteFileBytes(fileA,
                   "[PEER 10.0.0.1]\nStoreName=A\nMFG=1\n[PEER 10.0.0.2]\nStoreName=A\nMFG=1\n");
    WriteFileBytes(fileB, "[PEER 10.0.0.2]\nStoreName=B\nMFG=2\n");
    SettingsStore store;
    store.LoadAtStartup(IniFile(fileA));
    // Starts the settings with an even FontSize paired with the name Even, a pairing that every
    // later Update keeps.
    store.Update([](HeldSettings& s) {
        s.FontSize = 0;
        s.FontName = "Even";
    });

    std::atomic<bool> done{false};
    std::atomic<int> mixed{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w) {
        workers.emplace_back([&] {
            while (!done) {
                if (auto unit = store.FindUnit("10.0.0.2")) {
                    // Counts a unit whose StoreName and MFG came from different files.
                    if ((unit->StoreName == "A") != (unit->MFG == 1))
                        ++mixed;
                }
                HeldSettings s = store.Settings();
                if ((s.FontName == "Even") != (s.FontSize % 2 == 0))
                    ++mixed;
                std::size_t n = store.Units().size();
                if (n != 1 && n != 2)
                    ++mixed;
                (void)store.IsRegistered("10.0.0.1");
            }
        });
    }
    for (int i = 0; i < 200; ++i) {
        // Even i loads file B and odd i loads file A, so the list alternates between one and two
        // units. The Update keeps FontSize parity and FontName in step, e.g. i = 3 gives 3 and
        // Odd.
        store.ReloadUnits(IniFile(i % 2 ? fileA : fileB));
        store.Update([i](HeldSettings& s) {
            s.FontSize = i;
            s.FontName = i % 2 ? "Odd" : "Even";
        });
    }
    // Workers stop at their next loop check. Joining them before reading mixed ensures every count
    // is in.
    done = true;
    for (std::thread& t : workers)
        t.join();
    EXPECT_EQ(mixed, 0);
}

}  // namespace
}  // namespace tellmark
