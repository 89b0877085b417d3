#pragma once
// The command line of the tellmark program.
#include <filesystem>
#include <string>

namespace tellmark {

struct CommandLine {
    bool headless = false;  // --headless: serve with no window
    bool help = false;      // --help
    bool version = false;   // --version
    // The settings file: --settings FILE, or the file beside the executable named like it with
    // the extension ".INI".
    std::filesystem::path settingsPath;
    // The folder that stands for the executable's folder wherever one is needed (defaults, the
    // import error log): the settings file's folder.
    std::filesystem::path exeFolder;
    // Not empty when the command line is wrong (unknown option, missing value); the program prints
    // it with the usage and exits non-zero.
    std::string error;
};

// Parses argv; argv[0] and the running executable's path give the default settings file.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// The usage text printed by --help.
std::string CommandLineUsage();

}  // namespace tellmark
