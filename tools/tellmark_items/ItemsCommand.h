#pragma once
// The sub-commands of tellmark-items. Each group of commands lives in a source file of its own
// and is listed in main.cpp's table; a command gets the settings file and its own arguments (what
// follows its name) and returns the exit status.
#include <filesystem>
#include <string>
#include <vector>

namespace tellmark::items_tool {

// Exit statuses of every command.
inline constexpr int kDone = 0;
inline constexpr int kFailed = 1;      // refused, failed or cancelled
inline constexpr int kWrongUsage = 2;  // a wrong command line

struct ItemsToolContext {
    std::filesystem::path settings;  // the settings file (--settings), absolute
    // The folder of the items table that the settings name (TicketOptions/DataPath), as the
    // preferences' Item Data page finds it: the key's value; without the key the settings file's
    // folder (the program's folder); a key left empty gives that folder followed by "Data".
    std::string DataFolder() const;
};

struct ItemsCommand {
    const char* name;
    // The command's arguments, as the usage shows them after its name ("" when it takes none).
    const char* arguments;
    // One line on what it does.
    const char* summary;
    int (*run)(const ItemsToolContext& context, const std::vector<std::string>& args);
};

// Writes "tellmark-items: <error>" and the usage to standard error; returns kWrongUsage.
int Usage(const std::string& error);

// The maintenance of the Item Data page (MaintenanceCommands.cpp).
int RunRenumber(const ItemsToolContext& context, const std::vector<std::string>& args);
int RunResetScanned(const ItemsToolContext& context, const std::vector<std::string>& args);

}  // namespace tellmark::items_tool
