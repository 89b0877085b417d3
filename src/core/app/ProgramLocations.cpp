/*
 * Decides where the program's files lie. LocateProgramFiles first asks IsInstalledExecutable, then
 * picks one of three sets: paths beside the executable, the service's fixed paths, or XDG base
 * folders for the desktop role. Environment reads go through an EnvironmentLookup, so a caller can
 * supply its own. ProcessEnvironment fills in a missing HOME from the user database.
 * DescribeLocationRule names a rule for text, and MakeUserFolders creates folders for the desktop
 * rule alone.
 */
#include "app/ProgramLocations.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <system_error>

// The service's files (TELLMARK_SERVICE_SETTINGS, _DATA and _LOGS) come from the build, which
// names the same ones in the systemd unit it installs.

namespace tellmark {

namespace {

namespace fs = std::filesystem;

// An XDG base folder: the variable when it holds an absolute path (the XDG rule ignores a
// relative one), else the default below the home folder.
fs::path BaseFolder(const EnvironmentLookup& environment, const char* variable,
                    const char* homeDefault) {
    const char* value = environment(variable);
    // An empty value counts as unset, and a relative one is ignored: XDG_DATA_HOME=data falls back
    // to $HOME/.local/share.
    if (value != nullptr && *value != '\0') {
        fs::path path(value);
        if (path.is_absolute())
            return path;
    }
    const char* home = environment("HOME");
    // Without HOME the base falls under the root, for example /.config.
    return fs::path(home != nullptr && *home != '\0' ? home : "/") / homeDefault;
}

}  // namespace

const char* ProcessEnvironment(const char* name) {
    const char* value = std::getenv(name);
    // Only HOME gets the user-database fallback; any other unset variable stays null.
    if (value == nullptr && std::string_view(name) == "HOME") {
        // A service or a cron job may run without HOME.
        const passwd* user = ::getpwuid(::getuid());
        if (user != nullptr)
            value = user->pw_dir;
    }
    return value;
}

bool IsInstalledExecutable(const fs::path& executable) {
    const fs::path folder = executable.parent_path();
    // /usr/bin/tellmark with /usr/share/tellmark counts as installed; /opt/tm/tellmark does not,
    // and neither does a bin folder without share/tellmark.
    if (folder.filename() != "bin")
        return false;
    std::error_code ec;
    // An error while checking the folder counts as not installed.
    return fs::is_directory(folder.parent_path() / "share" / "tellmark", ec);
}

ProgramLocations LocateProgramFiles(const fs::path& executable, ProgramRole role,
                                    const EnvironmentLookup& environment) {
    ProgramLocations at;
    if (!IsInstalledExecutable(executable)) {
        at.rule = LocationRule::BesideExecutable;
        at.settingsFile = executable;
        // /home/u/tm/tellmark gives /home/u/tm/tellmark.INI, and an existing extension is
        // replaced: tellmark.bin gives tellmark.INI.
        at.settingsFile.replace_extension(".INI");
        at.dataFolder = executable.parent_path();
        at.logFolder = at.dataFolder;
    } else if (role == ProgramRole::Service) {
        at = ServiceLocations();
    } else {
        at.rule = LocationRule::InstalledDesktop;
        at.settingsFile =
            BaseFolder(environment, "XDG_CONFIG_HOME", ".config") / "tellmark" / "tellmark.INI";
        at.dataFolder = BaseFolder(environment, "XDG_DATA_HOME", ".local/share") / "tellmark";
        at.logFolder = BaseFolder(environment, "XDG_STATE_HOME", ".local/state") / "tellmark";
    }
    return at;
}

ProgramLocations ServiceLocations() {
    return {LocationRule::InstalledService, TELLMARK_SERVICE_SETTINGS, TELLMARK_SERVICE_DATA,
            TELLMARK_SERVICE_LOGS};
}

std::string DescribeLocationRule(LocationRule rule) {
    switch (rule) {
        case LocationRule::BesideExecutable:
            return "beside the executable";
        case LocationRule::InstalledService:
            return "installed service";
        case LocationRule::InstalledDesktop:
            return "installed desktop program";
    }
    // Reached only for a value outside the three enumerators, which yields an empty text.
    return {};
}

std::string MakeUserFolders(const ProgramLocations& locations) {
    if (locations.rule != LocationRule::InstalledDesktop)
        return {};
    for (const fs::path& folder :
         {locations.settingsFile.parent_path(), locations.dataFolder, locations.logFolder}) {
        std::error_code ec;
        // An existing folder is no error. The loop stops at the first failure, so the folders
        // after it are not attempted.
        fs::create_directories(folder, ec);
        if (ec)
            return "Unable to create the folder " + folder.string() + ": " + ec.message();
    }
    return {};
}

}  // namespace tellmark
