#pragma once
// tellmark-items: the items table of a settings file from the command line. The dispatcher
// (tellmark_items.cpp) reads the common options and hands each sub-command to its group.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tellmark::items {

// The command line after the program's name.
struct CommandLine {
    std::optional<std::filesystem::path> settings;  // --settings FILE
    std::string command;                            // the sub-command
    std::vector<std::string> args;                  // what follows it
};

// Exit statuses: 0 done, 1 done in part (some lines failed, or stopped), 2 could not start.
inline constexpr int kDone = 0;
inline constexpr int kPartly = 1;
inline constexpr int kNotStarted = 2;

// Prints the error and the usage to standard error; returns kNotStarted.
int Usage(const std::string& error);

// The folder of the items table that the settings file names (TicketOptions/DataPath), checked
// and brought to the table's structure as the items page does before it opens the table; an
// error message when it cannot be used.
struct ItemsFolder {
    std::string folder;
    std::string error;
};
ItemsFolder OpenItemsFolder(const std::filesystem::path& settings);

// The import and export group: "import" and "export".
int RunImportCommand(const CommandLine& line);
int RunExportCommand(const CommandLine& line);

}  // namespace tellmark::items
