/*
 * Checks ParseCommandLine against a table of argument lists, each giving the expected headless,
 * help and version flags, settings path and whether an error results. Parse puts a program name
 * first and builds a const char* array that points into the strings of args, which live until the
 * call returns. DefaultSettings works out the expected default path from the test's own
 * executable, found through /proc/self/exe, so these tests rely on Linux.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace fs = std::filesystem;
using tellmark::CommandLine;
using tellmark::ParseCommandLine;

namespace {

CommandLine Parse(std::vector<std::string> args) {
    // argv[0] is the program name and is not read as an option, so every case's arguments start at
    // argv[1].
    args.insert(args.begin(), "tellmark");
    std::vector<const char*> argv;
    for (const auto& a : args)
        argv.push_back(a.c_str());
    return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

fs::path DefaultSettings() {
    fs::path exe = fs::read_symlink("/proc/self/exe");
    // For an executable /build/tests/test_core_app this gives /build/tests/test_core_app.INI: the
    // stem drops any extension, and the suffix is upper-case.
    return exe.parent_path() / (exe.stem().string() + ".INI");
}

}  // namespace

TEST(CommandLine, Cases) {
    struct Case {
        std::vector<std::string> args;
        bool headless, help, version;
        fs::path settings;  // empty: the default beside the executable
        bool error;
    };
    // A relative --settings path is expected to come back resolved against this folder, as the
    // case "conf/t.INI" shows.
    const fs::path cwd = fs::current_path();
    const Case cases[] = {
        {{}, false, false, false, {}, false},
        {{"--headless"}, true, false, false, {}, false},
        {{"--help"}, false, true, false, {}, false},
        {{"-h"}, false, true, false, {}, false},
        {{"--version"}, false, false, true, {}, false},
        {{"--settings", "/srv/tm/Store.INI", "--headless"},
         true,
         false,
         false,
         "/srv/tm/Store.INI",
         false},
        {{"--headless", "--settings=/srv/tm/Other.ini"},
         true,
         false,
         false,
         "/srv/tm/Other.ini",
         false},
        {{"--settings", "conf/t.INI"}, false, false, false, cwd / "conf/t.INI", false},
        {{"--settings", "/a/first.INI", "--settings=/b/last.INI"},
         false,
         false,
         false,
         "/b/last.INI",
         false},
        {{"--settings"}, false, false, false, {}, true},
        {{"--settings="}, false, false, false, {}, true},
        {{"--settings", ""}, false, false, false, {}, true},
        {{"--bogus"}, false, false, false, {}, true},
        {{"-x"}, false, false, false, {}, true},
        {{"stray"}, false, false, false, {}, true},
        {{"--headless", "--platform"}, true, false, false, {}, true},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const auto& a : c.args)
            label += "[" + a + "]";
        SCOPED_TRACE(label);
        CommandLine cmd = Parse(c.args);
        // Error cases only check that an error text is set; their flags and paths are not
        // compared.
        EXPECT_EQ(cmd.error.empty(), !c.error) << cmd.error;
        if (c.error)
            continue;
        EXPECT_EQ(cmd.headless, c.headless);
        EXPECT_EQ(cmd.help, c.help);
        EXPECT_EQ(cmd.version, c.version);
        fs::path expected = c.settings.empty() ? DefaultSettings() : c.settings;
        EXPECT_EQ(cmd.settingsPath, expected);
        // exeFolder is expected to be the settings file's folder, even when --settings names a
        // file somewhere else.
        EXPECT_EQ(cmd.exeFolder, expected.parent_path());
    }
}

TEST(CommandLine, DefaultSettingsFileIsBesideTheExecutableWithUpperCaseIni) {
    CommandLine cmd = Parse({});
    fs::path exe = fs::read_symlink("/proc/self/exe");
    // The name of the test executable itself, with the upper-case .INI suffix.
    EXPECT_EQ(cmd.settingsPath.filename(), "test_core_app.INI");
    EXPECT_EQ(cmd.exeFolder, exe.parent_path());
}

TEST(CommandLine, ErrorNamesTheOption) {
    EXPECT_NE(Parse({"--bogus"}).error.find("--bogus"), std::string::npos);
    EXPECT_NE(Parse({"--settings"}).error.find("--settings"), std::string::npos);
    EXPECT_NE(tellmark::CommandLineUsage().find("--settings FILE"), std::string::npos);
}
