#pragma once
// The command line of the tellmark program.
#include <filesystem>
#include <string>

#include "app/ProgramLocations.h"

namespace tellmark {

struct CommandLine {
    bool headless = false;  // --headless: serve with no window
    bool help = false;      // --help
    bool version = false;   // --version
    // The running executable.
    std::filesystem::path executable;
    // Where the files are, by the rule of ProgramLocations for the program's role (the service
    // with --headless, else the desktop program).
    LocationRule rule = LocationRule::BesideExecutable;
    // The settings file: --settings FILE, or the one the rule places.
    std::filesystem::path settingsPath;
    bool settingsNamed = false;  // given with --settings
    // The folder that stands for the executable's folder where the settings file's neighbours are
    // looked for (the automation class registry): the settings file's folder.
    std::filesystem::path exeFolder;
    // The default data folder (the items table's folder when the settings name none) and the
    // folder of the import error log. Beside the executable they are the settings file's folder,
    // so a settings file named with --settings brings its folder along; an installed program keeps
    // its role's folders.
    std::filesystem::path dataFolder;
    std::filesystem::path logFolder;
    // Not empty when the command line is wrong (unknown option, missing value); the program prints
    // it with the usage and exits non-zero.
    std::string error;
};

// Parses argv; the running executable's path places the default files.
CommandLine ParseCommandLine(int argc, const char* const* argv);
// The same for the executable at executable (an absolute path).
CommandLine ParseCommandLine(int argc, const char* const* argv,
                             const std::filesystem::path& executable);

// The usage text printed by --help.
std::string CommandLineUsage();

// Which files the command line puts in use and by which rule, printed by --help after the usage.
std::string FilesInUse(const CommandLine& cmd);

}  // namespace tellmark
