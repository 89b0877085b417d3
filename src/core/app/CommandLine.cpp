/*
 * Turns argv into a CommandLine in two steps: the flags are read first, then LocateProgramFiles
 * places the settings file and the data and log folders for the role that --headless chose. A file
 * named with --settings replaces only the placed settings file. The executable's path is read from
 * /proc/self/exe or argv[0], or is passed in by the caller. CommandLineUsage and FilesInUse build
 * their help text from the same placement functions, so the paths they print are the ones the
 * program uses.
 */
#include "app/CommandLine.h"

#include <string_view>
#include <system_error>

namespace tellmark {

namespace {

namespace fs = std::filesystem;

// The running executable: /proc/self/exe where the system offers it, else argv[0].
fs::path ExecutablePath(const char* argv0) {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // An empty link target counts as a failed read, and a null or empty argv[0] falls back to the
    // bare name "tellmark".
    if (ec || exe.empty())
        exe = (argv0 && *argv0) ? fs::path(argv0) : fs::path("tellmark");
    // When making the path absolute fails, the path is returned as read, possibly relative, and
    // unlike AbsolutePath it is never normalized.
    fs::path absolute = fs::absolute(exe, ec);
    return ec ? exe : absolute;
}

fs::path AbsolutePath(const fs::path& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    // The path is resolved against the current folder at parse time, and lexically_normal folds
    // the dots, so ./conf/../t.INI becomes <cwd>/t.INI.
    return ec ? path : absolute.lexically_normal();
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
    return ParseCommandLine(argc, argv, ExecutablePath(argc > 0 ? argv[0] : nullptr));
}

CommandLine ParseCommandLine(int argc, const char* const* argv, const fs::path& executable) {
    CommandLine cmd;
    fs::path settings;
    // The loop stops at the first error, so later arguments are not read: "--bogus --help" sets
    // error and leaves help false.
    for (int i = 1; i < argc && cmd.error.empty(); ++i) {
        const std::string_view arg = argv[i] ? argv[i] : "";
        if (arg == "--headless") {
            cmd.headless = true;
        } else if (arg == "--help" || arg == "-h") {
            cmd.help = true;
        } else if (arg == "--version") {
            cmd.version = true;
        } else if (arg == "--settings") {
            // Only a missing, null or empty next argument is refused. Any other value is taken as
            // the file, so "--settings --headless" names a file called --headless.
            if (i + 1 >= argc || argv[i + 1] == nullptr || *argv[i + 1] == '\0') {
                cmd.error = "option --settings needs a file name";
            } else {
                settings = argv[++i];
            }
        } else if (arg.starts_with("--settings=")) {
            std::string_view value = arg.substr(std::string_view("--settings=").size());
            if (value.empty()) {
                cmd.error = "option --settings needs a file name";
            } else {
                settings = fs::path(std::string(value));
            }
        } else if (arg.starts_with("-")) {
            cmd.error = "unknown option " + std::string(arg);
        } else {
            // No positional argument is accepted.
            cmd.error = "unexpected argument " + std::string(arg);
        }
    }
    // Placement runs even when error is set, so every path field is filled either way.
    cmd.executable = executable;
    const ProgramLocations at =
        LocateProgramFiles(executable, cmd.headless ? ProgramRole::Service : ProgramRole::Desktop);
    cmd.rule = at.rule;
    cmd.settingsNamed = !settings.empty();
    cmd.settingsPath = cmd.settingsNamed ? AbsolutePath(settings) : at.settingsFile;
    // With --settings /srv/x/t.INI, exeFolder is /srv/x, wherever the executable lies.
    cmd.exeFolder = cmd.settingsPath.parent_path();
    // Beside the executable, data and logs follow the settings file's folder; an installed program
    // keeps the folders of its role.
    if (at.rule == LocationRule::BesideExecutable) {
        cmd.dataFolder = cmd.exeFolder;
        cmd.logFolder = cmd.exeFolder;
    } else {
        cmd.dataFolder = at.dataFolder;
        cmd.logFolder = at.logFolder;
    }
    return cmd;
}

std::string CommandLineUsage() {
    const ProgramLocations service = ServiceLocations();
    // The service paths come from ServiceLocations, but the desktop paths are written out as fixed
    // text and are not computed here.
    return "Usage: tellmark [--headless] [--settings FILE]\n"
           "       tellmark --help | --version\n"
           "\n"
           "Tellmark answers the price checks of the store's barcode units.\n"
           "\n"
           "  --headless       serve without a window: the server starts at once, every scan-log\n"
           "                   line goes to standard output, messages to standard error; stop it\n"
           "                   with Ctrl+C or SIGTERM; SIGHUP reloads the settings\n"
           "  --settings FILE  the settings file (also --settings=FILE); see Files below\n"
           "  -h, --help       print this help and exit\n"
           "  --version        print the version and exit\n"
           "\n"
           "Files: run from its own folder, Tellmark keeps its settings file beside the\n"
           "executable, named like it with the extension .INI, and its data and logs in the\n"
           "same folder. Installed, the service (--headless) uses " +
           service.settingsFile.string() + ",\n" + service.dataFolder.string() + " and " +
           service.logFolder.string() +
           "; the desktop program uses\n"
           "$XDG_CONFIG_HOME/tellmark/tellmark.INI, $XDG_DATA_HOME/tellmark and\n"
           "$XDG_STATE_HOME/tellmark (by default in ~/.config, ~/.local/share and "
           "~/.local/state).\n";
}

std::string FilesInUse(const CommandLine& cmd) {
    std::string text = "Files in use (" + DescribeLocationRule(cmd.rule) + "):\n";
    text += "  settings file  " + cmd.settingsPath.string() +
            (cmd.settingsNamed ? " (--settings)\n" : "\n");
    text += "  data folder    " + cmd.dataFolder.string() + "\n";
    text += "  log folder     " + cmd.logFolder.string() + "\n";
    // The other role's file is added only for an installed program without --settings; in the
    // other two cases both roles read the same settings file.
    if (cmd.rule != LocationRule::BesideExecutable && !cmd.settingsNamed) {
        // An installed program's two roles read different files: name the other one too.
        const bool service = cmd.rule == LocationRule::InstalledService;
        const ProgramLocations other = LocateProgramFiles(
            cmd.executable, service ? ProgramRole::Desktop : ProgramRole::Service);
        text += service ? "Without --headless" : "With --headless";
        text += " the settings file is " + other.settingsFile.string() + ".\n";
    }
    return text;
}

}  // namespace tellmark
