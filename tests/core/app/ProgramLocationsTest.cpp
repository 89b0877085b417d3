/*
 * These tests check how LocateProgramFiles picks a location rule from where the executable sits
 * and which role it runs in, and where that rule puts the settings file, data folder and log
 * folder. Each test builds its fake installation inside a TempDir, and environment variables come
 * from a map through Lookup rather than from the process. ParseCommandLine is checked to carry the
 * same locations and a --settings override, and FilesInUse is checked to name them.
 * MakeUserFolders is checked to create the desktop folders, to create nothing beside the
 * executable, and to name a folder it cannot make.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/ProgramLocations.h"
#include "testkit/TempDir.h"

namespace fs = std::filesystem;
using namespace tellmark;

namespace {

using Environment = std::map<std::string, std::string>;

// The returned function captures env by reference, so it must not outlive the map; every use here
// calls it while the map is still in scope. A name missing from the map gives nullptr, as getenv
// does.
EnvironmentLookup Lookup(const Environment& env) {
    return [&env](const char* name) -> const char* {
        auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    };
}

// An installation below root: root/bin/tellmark with root/share/tellmark/ beside bin/.
fs::path Install(const fs::path& root) {
    fs::create_directories(root / "bin");
    fs::create_directories(root / "share" / "tellmark");
    // Only the two folders are created and the executable file itself is never written, so these
    // tests rely only on the folder layout.
    return root / "bin" / "tellmark";
}

}  // namespace

TEST(ProgramLocations, EachRuleAndRolePlacesTheFiles) {
    test::TempDir dir;
    const fs::path installed = Install(dir / "usr");
    // A bin/ folder without share/tellmark/ beside it is a portable copy, not an installation.
    fs::create_directories(dir / "opt" / "bin");
    const fs::path portable = dir / "opt" / "bin" / "tellmark";
    // None of these folders are created, so this path has no share/tellmark/ beside it; both roles
    // expect BesideExecutable here.
    const fs::path buildTree = dir / "build" / "src" / "app" / "tellmark";
    const Environment home = {{"HOME", "/home/clerk"}};
    const Environment xdg = {{"HOME", "/home/clerk"},
                             {"XDG_CONFIG_HOME", "/cfg"},
                             {"XDG_DATA_HOME", "/data"},
                             {"XDG_STATE_HOME", "/state"}};
    // The XDG rule ignores a relative or empty folder and takes the default instead.
    const Environment relative = {{"HOME", "/home/clerk"},
                                  {"XDG_CONFIG_HOME", "cfg"},
                                  {"XDG_DATA_HOME", ""},
                                  {"XDG_STATE_HOME", "./state"}};

    // env is a reference, so each case points at one of the three maps above, and those maps
    // outlive the loop.
    struct Case {
        const char* name;
        fs::path exe;
        ProgramRole role;
        const Environment& env;
        LocationRule rule;
        fs::path settings, data, logs;
    };
    const fs::path buildFolder = buildTree.parent_path();
    // Worked example: with only HOME=/home/clerk, the desktop rule gives
    // /home/clerk/.config/tellmark/tellmark.INI, /home/clerk/.local/share/tellmark and
    // /home/clerk/.local/state/tellmark. The relative case expects the same three paths, so "cfg",
    // "" and "./state" count as unset.
    const Case cases[] = {
        {"build tree, window", buildTree, ProgramRole::Desktop, xdg, LocationRule::BesideExecutable,
         buildFolder / "tellmark.INI", buildFolder, buildFolder},
        {"build tree, headless", buildTree, ProgramRole::Service, xdg,
         LocationRule::BesideExecutable, buildFolder / "tellmark.INI", buildFolder, buildFolder},
        {"portable copy in a bin folder", portable, ProgramRole::Desktop, home,
         LocationRule::BesideExecutable, portable.parent_path() / "tellmark.INI",
         portable.parent_path(), portable.parent_path()},
        {"installed service", installed, ProgramRole::Service, xdg, LocationRule::InstalledService,
         "/etc/tellmark/tellmark.INI", "/var/lib/tellmark", "/var/log/tellmark"},
        {"installed desktop, XDG set", installed, ProgramRole::Desktop, xdg,
         LocationRule::InstalledDesktop, "/cfg/tellmark/tellmark.INI", "/data/tellmark",
         "/state/tellmark"},
        {"installed desktop, XDG defaults", installed, ProgramRole::Desktop, home,
         LocationRule::InstalledDesktop, "/home/clerk/.config/tellmark/tellmark.INI",
         "/home/clerk/.local/share/tellmark", "/home/clerk/.local/state/tellmark"},
        {"installed desktop, XDG relative or empty", installed, ProgramRole::Desktop, relative,
         LocationRule::InstalledDesktop, "/home/clerk/.config/tellmark/tellmark.INI",
         "/home/clerk/.local/share/tellmark", "/home/clerk/.local/state/tellmark"},
    };
    for (const Case& c : cases) {
        // Labels any failing expectation with the case's name, because all seven cases share the
        // same four checks.
        SCOPED_TRACE(c.name);
        const ProgramLocations at = LocateProgramFiles(c.exe, c.role, Lookup(c.env));
        EXPECT_EQ(at.rule, c.rule);
        EXPECT_EQ(at.settingsFile, c.settings);
        EXPECT_EQ(at.dataFolder, c.data);
        EXPECT_EQ(at.logFolder, c.logs);
    }
}

// The settings file takes the executable's file name plus .INI, so tellmark-store2 becomes
// tellmark-store2.INI. The folder has no installation layout and no lookup is passed, so the file
// lands beside the executable.
TEST(ProgramLocations, SettingsFileIsNamedLikeTheExecutable) {
    test::TempDir dir;
    const fs::path exe = dir / "tellmark-store2";
    EXPECT_EQ(LocateProgramFiles(exe, ProgramRole::Desktop).settingsFile,
              dir / "tellmark-store2.INI");
}

TEST(ProgramLocations, CommandLineOfAnInstalledProgram) {
    test::TempDir dir;
    const fs::path exe = Install(dir / "usr");
    // The fake argv gets the program name prepended as argv[0], and exe is passed explicitly so
    // the rule follows the fake installation rather than the test binary.
    auto parse = [&](std::vector<const char*> args) {
        args.insert(args.begin(), "tellmark");
        return ParseCommandLine(static_cast<int>(args.size()), args.data(), exe);
    };

    const CommandLine service = parse({"--headless"});
    EXPECT_EQ(service.rule, LocationRule::InstalledService);
    EXPECT_EQ(service.settingsPath, "/etc/tellmark/tellmark.INI");
    EXPECT_EQ(service.dataFolder, "/var/lib/tellmark");
    // No --settings was given, so the path comes from the rule.
    EXPECT_FALSE(service.settingsNamed);
    // --help names both roles' settings files.
    const std::string help = FilesInUse(service);
    EXPECT_NE(help.find("installed service"), std::string::npos) << help;
    EXPECT_NE(help.find("/etc/tellmark/tellmark.INI"), std::string::npos) << help;
    EXPECT_NE(help.find("Without --headless the settings file is "), std::string::npos) << help;

    // A settings file named on the command line replaces only the settings file: the data and
    // logs stay in the service's folders, which it can write.
    const CommandLine named = parse({"--headless", "--settings", "/srv/store/tellmark.INI"});
    EXPECT_EQ(named.settingsPath, "/srv/store/tellmark.INI");
    // exeFolder follows the named settings file to /srv/store, while the data and log folders keep
    // the service rule's values.
    EXPECT_EQ(named.exeFolder, "/srv/store");
    EXPECT_EQ(named.dataFolder, "/var/lib/tellmark");
    EXPECT_EQ(named.logFolder, "/var/log/tellmark");
    EXPECT_NE(FilesInUse(named).find("/srv/store/tellmark.INI (--settings)"), std::string::npos);

    const CommandLine desktop = parse({});
    EXPECT_EQ(desktop.rule, LocationRule::InstalledDesktop);
    // No lookup is given here, so the path depends on the test process's own HOME and XDG
    // variables; only its last two parts are fixed.
    EXPECT_EQ(desktop.settingsPath.filename(), "tellmark.INI");
    EXPECT_EQ(desktop.settingsPath.parent_path().filename(), "tellmark");
}

TEST(ProgramLocations, TheDesktopProgramsFoldersAreMadeAtItsFirstStart) {
    test::TempDir dir;
    const Environment env = {{"HOME", (dir / "home").string()}};
    const ProgramLocations desktop =
        LocateProgramFiles(Install(dir / "usr"), ProgramRole::Desktop, Lookup(env));
    EXPECT_EQ(MakeUserFolders(desktop), "");
    for (const fs::path& folder :
         {desktop.settingsFile.parent_path(), desktop.dataFolder, desktop.logFolder})
        EXPECT_TRUE(fs::is_directory(folder)) << folder;
    EXPECT_EQ(MakeUserFolders(desktop), "");  // there already

    // Beside the executable nothing is made.
    const ProgramLocations beside =
        LocateProgramFiles(dir / "portable" / "tellmark", ProgramRole::Desktop, Lookup(env));
    EXPECT_EQ(MakeUserFolders(beside), "");
    // Not even the executable's own folder is created for a portable copy.
    EXPECT_FALSE(fs::exists(dir / "portable"));

    // A folder that cannot be made is named in the message.
    fs::create_directories(dir / "ro");
    test::WriteFileBytes(dir / "ro" / "file", "");
    // XDG_CONFIG_HOME points at a regular file, so the folder file/tellmark cannot be created
    // beneath it, and the message must name that exact path.
    const Environment blocked = {{"HOME", "/"},
                                 {"XDG_CONFIG_HOME", (dir / "ro" / "file").string()}};
    const std::string error = MakeUserFolders(
        LocateProgramFiles(Install(dir / "usr"), ProgramRole::Desktop, Lookup(blocked)));
    EXPECT_NE(error.find((dir / "ro" / "file" / "tellmark").string()), std::string::npos) << error;
}
