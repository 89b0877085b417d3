#pragma once
// Where the program keeps its files: the settings file, the default data folder (the items and
// prize tables) and the folder of its logs (the import error log).
//
// A program run from its own folder (the build tree, a portable copy) keeps them beside the
// executable: the settings file is named like the executable with the extension ".INI", the data
// and the logs lie in the same folder. An installed program cannot write the system folder it
// lies in, so it keeps them where a Linux program does:
//
//   the service (--headless)   /etc/tellmark/tellmark.INI, /var/lib/tellmark, /var/log/tellmark
//   the desktop program        $XDG_CONFIG_HOME/tellmark/tellmark.INI, $XDG_DATA_HOME/tellmark,
//                              $XDG_STATE_HOME/tellmark (by default ~/.config, ~/.local/share
//                              and ~/.local/state)
//
// An executable counts as installed when it lies in a folder named bin/ with share/tellmark/ beside
// that folder, as `cmake --install` and the package lay it out, wherever the installation is.
#include <filesystem>
#include <functional>
#include <string>

namespace tellmark {

// Which of the two installed programs asks: the service or the desktop program.
enum class ProgramRole { Desktop, Service };

enum class LocationRule { BesideExecutable, InstalledService, InstalledDesktop };

struct ProgramLocations {
    LocationRule rule = LocationRule::BesideExecutable;
    std::filesystem::path settingsFile;
    std::filesystem::path dataFolder;
    std::filesystem::path logFolder;
};

// An environment variable's value, or null when it is not set.
using EnvironmentLookup = std::function<const char*(const char* name)>;

// The process's own environment (std::getenv), with the user database for a missing HOME.
const char* ProcessEnvironment(const char* name);

// The executable lies in the bin/ folder of an installation (share/tellmark/ beside bin/).
bool IsInstalledExecutable(const std::filesystem::path& executable);

// The files of the program whose executable is executable (an absolute path), asked for role.
ProgramLocations LocateProgramFiles(const std::filesystem::path& executable, ProgramRole role,
                                    const EnvironmentLookup& environment = ProcessEnvironment);

// The installed service's files (fixed by the build, named alike in the systemd unit).
ProgramLocations ServiceLocations();

// How the rule placed the files, for the help text and the about box: "beside the executable",
// "installed service" or "installed desktop program".
std::string DescribeLocationRule(LocationRule rule);

// Makes the desktop program's folders when they are missing, so that the first write of the
// settings, a table or a log finds its folder. Does nothing for the other rules, whose folders
// are there already (the executable's) or made by the package. Returns the error of the first
// folder that could not be made, or an empty text.
std::string MakeUserFolders(const ProgramLocations& locations);

}  // namespace tellmark
