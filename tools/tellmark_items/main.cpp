// tellmark-items: the items table of a store's settings from the command line, for headless
// stores and nightly scripts. Each command runs the rules of the preferences' Item Data page on
// the table TMItems of the data folder that the settings name.
//
//   tellmark-items --settings FILE COMMAND [ARGUMENTS]
//
// Exit status: 0 done, 1 refused, failed or cancelled, 2 a wrong command line.
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "ItemsCommand.h"
#include "app/SystemMessage.h"
#include "platform/IniFile.h"
#include "settings/PreferenceValues.h"
#include "settings/SettingsFileStatus.h"

namespace tellmark::items_tool {

namespace {

namespace fs = std::filesystem;

// Every command, in the order the usage lists them.
constexpr ItemsCommand kCommands[] = {
    {"renumber", "", "numbers every item 1, 2, 3, ... in barcode order", RunRenumber},
    {"reset-scanned", "", "sets every positive scan count to 0", RunResetScanned},
};

void PrintUsage(std::ostream& out) {
    out << "usage: tellmark-items --settings FILE COMMAND [ARGUMENTS]\n\ncommands:\n";
    for (const ItemsCommand& c : kCommands) {
        std::string head = std::string(c.name) + (*c.arguments ? " " : "") + c.arguments;
        head.resize(std::max<std::size_t>(head.size() + 2, 24), ' ');
        out << "  " << head << c.summary << "\n";
    }
    out << "\n"
           "Works on the items table TMItems of the data folder that the settings file names\n"
           "(TicketOptions/DataPath), as the preferences' Item Data page does; the table is\n"
           "checked first, and created when it is missing. A running Tellmark may serve scans\n"
           "from the table meanwhile. Ctrl+C stops a command between two of its steps.\n"
           "\n"
           "Exit status: 0 done, 1 refused, failed or cancelled, 2 a wrong command line.\n";
}

}  // namespace

int Usage(const std::string& error) {
    std::cerr << "tellmark-items: " << error << "\n\n";
    PrintUsage(std::cerr);
    return kWrongUsage;
}

std::string ItemsToolContext::DataFolder() const {
    const fs::path folder = settings.parent_path();
    std::string data = ReadPreferenceValues(IniFile(settings), folder).TicketDataPath;
    if (data.empty())
        data = (folder / "Data").string();
    return data;
}

}  // namespace tellmark::items_tool

int main(int argc, char** argv) {
    using namespace tellmark::items_tool;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        PrintUsage(std::cout);
        return args.empty() ? kWrongUsage : kDone;
    }
    ItemsToolContext context;
    if (args[0] != "--settings")
        return Usage("the first argument must be --settings FILE");
    if (args.size() < 2)
        return Usage("--settings needs a value");
    context.settings = std::filesystem::absolute(args[1]);
    if (args.size() < 3)
        return Usage("no command");
    // A settings file that is there but cannot be read is not taken for one without keys.
    if (const auto status = tellmark::CheckSettingsFile(context.settings); status.Unreadable()) {
        std::cerr << tellmark::PlainText(status.Message()) << "\n";
        return kFailed;
    }
    for (const ItemsCommand& command : kCommands) {
        if (args[2] == command.name)
            return command.run(context, std::vector<std::string>(args.begin() + 3, args.end()));
    }
    return Usage("unknown command " + args[2]);
}
