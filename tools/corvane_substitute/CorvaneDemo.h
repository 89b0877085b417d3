#pragma once
// Demo files for the Corvane price source: a class registry that registers the substitute Corvane
// server, and a Corvane folder with a small price file.
#include <filesystem>
#include <string>

namespace tellmark {

struct CorvaneDemoFiles {
    std::filesystem::path registryFile;  // dir/automation.ini
    std::string corvanePath;             // dir/corvane: the setting CorvanePath
    std::string location;                // the Corvane location the prices are kept for
};

// Writes dir/automation.ini and dir/corvane/CorvanePrices.txt (replacing them). The program finds
// the registry through TELLMARK_AUTOMATION_REGISTRY or as automation.ini in its settings folder.
CorvaneDemoFiles WriteCorvaneDemoFiles(const std::filesystem::path& dir);

// The price lines written, for showing to the user.
std::string CorvaneDemoPrices();

}  // namespace tellmark
