// tellmark-units: the registered price-check units of a settings file, for stores without a window
// and for scripts. The checks, the messages and the sections written are the preferences' own.
//
//   tellmark-units --settings FILE list
//   tellmark-units --settings FILE add --ip IP --location TEXT [--store TEXT] [--machine ID]
//                                      [--corvane-code CODE] [--terminal NAME] [--code-id 0|1]
//   tellmark-units --settings FILE remove IP
//   tellmark-units ping IP
//
// Exit status: 0 done (ping: a reply came), 1 refused (ping: no reply), 2 a wrong command line.
#include <algorithm>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/SystemMessage.h"
#include "platform/IniFile.h"
#include "platform/IniSnapshot.h"
#include "settings/PreferenceValues.h"
#include "settings/SettingsFileStatus.h"
#include "settings/SettingsWriter.h"
#include "settings/UnitList.h"
#include "units/ConnectionList.h"
#include "units/FormatIPAddress.h"
#include "units/UnitPing.h"
#include "units/UnitRegistration.h"

namespace {

namespace fs = std::filesystem;
using namespace tellmark;

constexpr const char* kUsage =
    "usage: tellmark-units --settings FILE list\n"
    "       tellmark-units --settings FILE add --ip IP --location TEXT [--store TEXT]\n"
    "                                          [--machine ID] [--corvane-code CODE]\n"
    "                                          [--terminal Standard|NQuire] [--code-id 0|1]\n"
    "       tellmark-units --settings FILE remove IP\n"
    "       tellmark-units ping IP\n"
    "\n"
    "Lists, registers and removes the price-check units of a Tellmark settings file, as the\n"
    "preferences do; the price source and the folders come from the file. add asks for what the\n"
    "source needs: --machine (the register's machine id) for the polling source, --corvane-code\n"
    "and --store (the location name) for Corvane, --store for the item table and the random\n"
    "prize. --terminal says which kind of unit it is (Standard by default) and --code-id whether\n"
    "an NQuire sends code-ids (1, the factory setting, or 0). ping sends one ICMP echo to the\n"
    "address and waits 4 seconds for the reply.\n"
    "\n"
    "Exit status: 0 done (ping: a reply came), 1 refused (ping: no reply), 2 a wrong command\n"
    "line.\n";

constexpr const char* kReloadNote =
    "A running headless Tellmark takes the change when it receives SIGHUP\n"
    "(systemctl reload tellmark, or kill -HUP with its process id);\n"
    "a Tellmark window takes it when its preferences close.";

// This prints the message followed by the usage text and returns 2, the status for a wrong command
// line.
int Usage(const std::string& error) {
    std::cerr << "tellmark-units: " << error << "\n\n" << kUsage;
    return 2;
}

// PlainText is applied to the message before it is printed, and 1 is returned.
int Refused(const std::string& message) {
    std::cerr << PlainText(message) << "\n";
    return 1;
}

// The closing return "" is reached only by a value outside the three enumerators.
const char* SourceName(SourceMode mode) {
    switch (mode) {
        case SourceMode::Polling:
            return "the polling source";
        case SourceMode::Corvane:
            return "Corvane";
        case SourceMode::Items:
            return "the item table or the random prize";
    }
    return "";
}

// The settings file as the preferences read it: its values and its units.
struct SettingsRead {
    PreferenceValues values;
    ConnectionList units;
};

// This gives the error text when CheckSettingsFile finds the file unreadable, so list, add and
// remove refuse before anything is parsed.
std::optional<std::string> Unreadable(const fs::path& file) {
    const SettingsFileStatus status = CheckSettingsFile(file);
    if (status.Unreadable())
        return std::string(UnreadableSettingsError(status).what());
    return std::nullopt;
}

// The values are read with the settings file's folder passed along. The units are then read using
// the values' UseKestrelPrice.
SettingsRead Read(const fs::path& file) {
    const IniSnapshot ini(file);
    SettingsRead read;
    read.values = ReadPreferenceValues(ini, file.parent_path());
    read.units = ConnectionList(ReadPreferenceUnits(ini, read.values.UseKestrelPrice));
    return read;
}

// The units as the preferences' list shows them, columns by the price source.
int List(const fs::path& file) {
    if (auto message = Unreadable(file))
        return Refused(*message);
    const SettingsRead read = Read(file);
    // The price source chosen by the settings decides which columns are shown.
    const SourceMode mode = ModeOf(read.values);
    std::vector<std::vector<std::string>> rows;
    switch (mode) {
        case SourceMode::Corvane:
            rows.push_back({"IP Address", "Unit Location", "Corvane Location", "Store Name"});
            break;
        case SourceMode::Polling:
            rows.push_back({"IP Address", "Unit Location", "Store Location", "Machine ID"});
            break;
        case SourceMode::Items:
            rows.push_back({"IP Address", "Unit Location", "Store Location"});
            break;
    }
    for (const tTellmarkUnit& u : read.units.Units()) {
        if (mode == SourceMode::Corvane)
            rows.push_back({u.IpAddress, u.UnitLocation, u.CorvaneLocation, u.StoreName});
        else if (mode == SourceMode::Polling)
            rows.push_back({u.IpAddress, u.UnitLocation, u.StoreName, u.MachineID});
        else
            rows.push_back({u.IpAddress, u.UnitLocation, u.StoreName});
    }
    std::vector<std::size_t> widths(rows.front().size(), 0);
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
    }
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size())
                line += std::string(widths[i] - row[i].size() + 2, ' ');
        }
        std::cout << line << "\n";
    }
    std::cout << read.units.size() << (read.units.size() == 1 ? " unit" : " units") << ", "
              << SourceName(mode) << "\n";
    return 0;
}

int Add(const fs::path& file, const std::map<std::string, std::string>& options) {
    // A missing option gives an empty string, and CheckUnitForm then judges that field.
    auto option = [&](const char* name) {
        const auto it = options.find(name);
        return it == options.end() ? std::string() : it->second;
    };
    if (auto message = Unreadable(file))
        return Refused(*message);
    SettingsRead read = Read(file);
    const SourceMode mode = ModeOf(read.values);
    // Only what the selected source asks for.
    const bool polling = mode == SourceMode::Polling;
    const bool corvane = mode == SourceMode::Corvane;
    // Options meant for another source are usage errors, with status 2, and are checked before any
    // value is.
    if (options.count("--machine") && !polling)
        return Usage(std::string("--machine is for the polling source; the settings select ") +
                     SourceName(mode));
    if (options.count("--corvane-code") && !corvane)
        return Usage(std::string("--corvane-code is for Corvane; the settings select ") +
                     SourceName(mode));
    if (options.count("--store") && polling)
        return Usage(
            "the polling source takes the store name from the polling database; "
            "--store is not for it");

    // The polling source cannot register a unit without a polling path in the settings.
    if (polling && read.values.PollingPath.empty())
        return Refused(UnitMessages::kMissingKestrelPath);
    UnitForm form;
    form.UnitLocation = option("--location");
    form.IPAddress = option("--ip");
    // ConnectTo holds the machine id for polling and the Corvane code otherwise. For the item
    // source it is empty, since --corvane-code is refused there.
    form.ConnectTo = polling ? option("--machine") : option("--corvane-code");
    form.StoreName = option("--store");
    form.Terminal = option("--terminal");
    // CodeId is set only when --code-id is given. Otherwise the form keeps its own default.
    if (const std::string codeId = option("--code-id"); !codeId.empty()) {
        if (codeId != "0" && codeId != "1")
            return Usage("--code-id takes 0 or 1");
        form.CodeId = codeId == "1";
    }
    if (const auto problem = CheckUnitForm(mode, form))
        return Refused(problem->message);
    // RegisterUnit receives the units already read, the form, the mode with the Kestrel data path,
    // and the file. A result that is not ok is refused with its message.
    const RegistrationOutcome outcome =
        RegisterUnit(read.units, form, {mode, read.values.KestrelDataPath}, file);
    if (!outcome.ok)
        return Refused(outcome.message);
    std::cout << "Registered " << outcome.unit.IpAddress << " (" << outcome.unit.UnitLocation
              << ") in " << file.string() << " under " << SourceName(mode) << ".\n"
              << kReloadNote << "\n";
    return 0;
}

// Erases every unit section of the address, whether the address stands in its section name or in
// its IPAddress key.
int Remove(const fs::path& file, const std::string& ip) {
    // The address is put in canonical form first, so different spellings of the same address match
    // the canonical forms compared below.
    const std::optional<std::string> address = FormatIPAddress(ip);
    if (!address)
        return Refused(UnitMessages::kInvalidIPAddress);
    if (auto message = Unreadable(file))
        return Refused(*message);
    // The same IniFile feeds both the snapshot and the writer below, so the erase acts on the file
    // that was just read.
    IniFile ini(file);
    const IniSnapshot read(ini);
    std::vector<std::string> sections;
    for (const std::string& section : read.ReadSections()) {
        if (!IsUnitSection(section))
            continue;
        // The section name past its first five characters is compared as an address. A name of
        // five characters or fewer gives an empty text.
        const std::string byName = section.size() > 5 ? section.substr(5) : std::string();
        if (FormatIPAddress(byName) == address ||
            FormatIPAddress(read.ReadString(section, "IPAddress", "")) == address) {
            sections.push_back(section);
        }
    }
    // When no unit section matches, the command is refused with status 1.
    if (sections.empty())
        return Refused("The IP address " + *address + " is not registered.");
    // All matching sections are erased through one writer and committed once. An error there is
    // refused with its message.
    try {
        SettingsWriter writer(ini);
        writer.EraseSections(sections);
        writer.Commit();
    } catch (const std::exception& e) {
        return Refused(e.what());
    }
    std::cout << "Removed " << *address << " from " << file.string() << ".\n"
              << kReloadNote << "\n";
    return 0;
}

int Ping(const std::string& ip) {
    const std::optional<std::string> address = FormatIPAddress(ip);
    if (!address)
        return Refused(UnitMessages::kInvalidIPAddress);
    try {
        UnitPing ping;
        const PingOutcome outcome = ping.Run(*address);
        std::cout << PingMessage(outcome) << "\n";
        // Only a reply gives status 0. Any other outcome prints its message and returns 1.
        return outcome == PingOutcome::Reply ? 0 : 1;
    } catch (const PingError& e) {
        return Refused(e.what());
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // No argument prints the usage to stdout with status 2. -h and --help do so only as the first
    // argument.
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::cout << kUsage;
        return args.empty() ? 2 : 0;
    }
    std::optional<fs::path> settings;
    std::vector<std::string> rest;
    std::map<std::string, std::string> options;
    const std::vector<std::string> addOptions = {
        "--ip", "--location", "--store", "--machine", "--corvane-code", "--terminal", "--code-id"};
    // Options may come anywhere. --settings and the add options each take the next argument, and a
    // repeated option keeps its last value. Other words starting with "--" are refused, and
    // everything else is a positional argument.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool known = arg == "--settings" ||
                           std::find(addOptions.begin(), addOptions.end(), arg) != addOptions.end();
        if (known) {
            if (i + 1 >= args.size())
                return Usage(arg + " needs a value");
            if (arg == "--settings")
                settings = fs::absolute(args[++i]);
            else
                options[arg] = args[++i];
        } else if (arg.starts_with("--")) {
            return Usage("unknown option " + arg);
        } else {
            rest.push_back(arg);
        }
    }
    if (rest.empty())
        return Usage("no command");
    const std::string& command = rest[0];
    // ping needs no --settings and refuses add options. --settings is not stored in options, so it
    // is allowed with ping.
    if (command == "ping") {
        if (rest.size() != 2 || !options.empty())
            return Usage("ping takes one IP address and no options");
        return Ping(rest[1]);
    }
    if (!settings)
        return Usage(command + " needs --settings FILE");
    // list and remove refuse add options. Any form not matched here, such as add with an extra
    // word, ends as a wrong use.
    if (command == "list" && rest.size() == 1 && options.empty())
        return List(*settings);
    if (command == "add" && rest.size() == 1)
        return Add(*settings, options);
    if (command == "remove" && rest.size() == 2 && options.empty())
        return Remove(*settings, rest[1]);
    return Usage("wrong use of the command " + command);
}
