// The tellmark program: the main window, or with --headless the server alone.
#include <csignal>
#include <iostream>

#include "app/CommandLine.h"
#include "app/HeadlessServer.h"
#include "app/ProgramLocations.h"
#include "automation/ClassRegistry.h"
#include "platform/Version.h"

#if defined(TELLMARK_HAVE_GUI) && __has_include("main/RunWindowed.h")
#include "main/RunWindowed.h"
#define TELLMARK_WINDOWED 1
#endif

int main(int argc, char** argv) {
    // A write past the file size limit of the process fails like a full disk (the scan is
    // answered as not found) instead of ending the program. Set before any thread starts.
    std::signal(SIGXFSZ, SIG_IGN);
    const tellmark::CommandLine cmd = tellmark::ParseCommandLine(argc, argv);
    if (!cmd.error.empty()) {
        std::cerr << "tellmark: " << cmd.error << "\n\n" << tellmark::CommandLineUsage();
        return 2;
    }
    if (cmd.help) {
        std::cout << tellmark::CommandLineUsage() << "\n" << tellmark::FilesInUse(cmd);
        return 0;
    }
    if (cmd.version) {
        std::cout << "tellmark " << tellmark::GetVersion() << "\n";
        return 0;
    }
    // The settings file's folder stands for the executable's folder: the automation class
    // registry (automation.ini) is looked for there.
    tellmark::ClassRegistry::SetDefaultFolder(cmd.exeFolder);
    if (cmd.headless)
        return tellmark::RunHeadless(cmd);
#ifdef TELLMARK_WINDOWED
    // An installed desktop program's folders are made at its first start, so that the first
    // write of the settings file, a table or a log finds them.
    const std::string folderError =
        tellmark::MakeUserFolders({cmd.rule, cmd.settingsPath, cmd.dataFolder, cmd.logFolder});
    if (!folderError.empty())
        std::cerr << "tellmark: " << folderError << "\n";
    return tellmark::RunWindowed(argc, argv, cmd);
#else
    std::cerr << "tellmark: this build has no window; run it with --headless\n";
    return 2;
#endif
}
