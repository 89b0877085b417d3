// tellmark-items: the items table TMItems of a Tellmark settings file from the command line, for
// stores without a window and for scripts (the nightly price file of the back office).
//
//   tellmark-items --settings FILE import PATH [--fields LIST] [--delimiter comma|semicolon|tab]
//                                  [--mode replace|skip|update] [--skip-first-line] [--quotes]
//   tellmark-items --settings FILE export PATH [--fields LIST] [--delimiter ...]
//
// Exit status: 0 done, 1 done in part, 2 could not start.
#include <clocale>
#include <iostream>
#include <string>
#include <vector>

#include "ItemsCommand.h"
#include "importexport/ImportSetup.h"
#include "platform/IniFile.h"
#include "settings/HeldSettings.h"
#include "settings/SettingsFileStatus.h"
#include "settings/SettingsWriter.h"
#include "tables/ItemsTable.h"

namespace tellmark::items {

namespace {

// Written to standard output for --help and -h, and to standard error after the error line of a
// wrong command line.
constexpr const char* kUsage =
    "usage: tellmark-items --settings FILE import PATH [--fields LIST]\n"
    "                      [--delimiter comma|semicolon|tab] [--mode replace|skip|update]\n"
    "                      [--skip-first-line | --no-skip-first-line] [--quotes | --no-quotes]\n"
    "       tellmark-items --settings FILE export PATH [--fields LIST]\n"
    "                      [--delimiter comma|semicolon|tab]\n"
    "\n"
    "Imports a delimited item file into the items table of the settings file's data folder\n"
    "(TicketOptions/DataPath), or exports the table into one, as the import/export dialog of\n"
    "the preferences does. LIST names the file's columns in order, separated by commas: fields\n"
    "of the table (Barcode, Description, DisplayDesc, Price, Tickets, ScanCount) or \"Skip\n"
    "Field\". What no option says comes from the setup that the dialog saved (section\n"
    "ImportSetup). --mode replace deletes every item first; skip leaves an item whose barcode\n"
    "is there alone; update gives it the file's values. A line that cannot be stored is logged\n"
    "in ImportErrors.txt beside the settings file and the import goes on.\n"
    "\n"
    "Exit status: 0 every line taken up (export: every item written), 1 some lines failed or\n"
    "the run stopped part way (the summary says how many and where the log is), 2 the run\n"
    "could not start (a wrong command line, an unreadable settings file, no items table, a file\n"
    "that cannot be opened or created).\n";

}  // namespace

// Every wrong command line ends here, with the status the usage calls "could not start".
int Usage(const std::string& error) {
    std::cerr << "tellmark-items: " << error << "\n\n" << kUsage;
    return kNotStarted;
}

// Gives either the checked folder of the items table or an error text, never both.
ItemsFolder OpenItemsFolder(const std::filesystem::path& settings) {
    const SettingsFileStatus status = CheckSettingsFile(settings);
    // An unreadable settings file is refused rather than read as one without keys.
    if (status.Unreadable())
        return {{}, UnreadableSettingsError(status).what()};
    const HeldSettings held = ReadHeldSettings(IniFile(settings));
    // An empty TicketDataPath is an error here; no folder is put in its place.
    if (held.TicketDataPath.empty()) {
        return {{},
                "The settings file " + settings.string() +
                    " names no folder for the items table (TicketOptions/DataPath)."};
    }
    try {
        // When the check throws, the error carries the exception's text; when it returns false,
        // the error carries the folder instead.
        if (ItemsTable::Check(held.TicketDataPath))
            return {held.TicketDataPath, {}};
    } catch (const std::exception& e) {
        return {{}, "Error opening the Items table.\n\r" + std::string(e.what())};
    }
    return {{}, "Error opening the Items table.\n\r" + held.TicketDataPath};
}

}  // namespace tellmark::items

int main(int argc, char** argv) {
    using namespace tellmark::items;
    // The locale's character set is the code page of the files; its decimal separator that of
    // their prices.
    std::setlocale(LC_ALL, "");
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::cout << kUsage;
        // No arguments at all counts as could not start; an explicit --help or -h succeeds.
        return args.empty() ? kNotStarted : kDone;
    }
    CommandLine line;
    std::size_t i = 0;
    // Options are read only up to the first word that is not one; for example "--settings s.ini
    // import items.csv --mode skip" reads the settings at 0 and 1, takes "import" at 2, and leaves
    // i at 3.
    for (; i < args.size() && line.command.empty(); ++i) {
        if (args[i] == "--settings") {
            if (i + 1 >= args.size())
                return Usage("--settings needs a value");
            // A repeated --settings keeps the last value.
            line.settings = std::filesystem::absolute(args[++i]);
        } else if (args[i].starts_with("--")) {
            return Usage("unknown option " + args[i]);
        } else {
            line.command = args[i];
        }
    }
    // Everything after the command word, options included, goes to the command, as ["items.csv",
    // "--mode", "skip"] in that example.
    line.args.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
    if (line.command.empty())
        return Usage("no command");
    // --settings must come before the command; given after it, it is passed on to the command and
    // this check still fails.
    if (!line.settings)
        return Usage(line.command + " needs --settings FILE");
    // The command is checked only after --settings, so an unknown command without settings is
    // reported as missing --settings.
    if (line.command == "import")
        return RunImportCommand(line);
    if (line.command == "export")
        return RunExportCommand(line);
    return Usage("unknown command " + line.command);
}
