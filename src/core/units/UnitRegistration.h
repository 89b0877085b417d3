#pragma once
// Registering a price-check unit: the checks of the add/edit dialog, the unit's record built for
// the selected price source (for a polling unit its register looked up in the polling database and
// its PLU and scan-code tables resolved), its section written to the settings file at once, and
// the unit put into the preferences' list.
//
// Messages hold their line breaks as the system writes them (LF CR or CR LF pairs).
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "settings/PreferenceValues.h"
#include "settings/tTellmarkUnit.h"
#include "units/ConnectionList.h"

namespace tellmark {

namespace UnitMessages {
inline constexpr const char* kMissingKestrelPath =
    "The Kestrel Data Path is missing.  Go to the Kestrel Polling tab\n\rand select the Kestrel "
    "Polling Location.";
inline constexpr const char* kMissingCorvaneStoreName =
    "Missing Corvane Store Name.\r\n\r\nPlease enter the Corvane store name\n\ror press Cancel to "
    "exit.";
inline constexpr const char* kMissingCorvaneLocation =
    "Missing Corvane Location ID.\r\n\r\nPlease enter the Corvane Location ID\n\ror press Cancel "
    "to exit.";
inline constexpr const char* kMissingUnitLocation =
    "Missing Unit Location.\r\n\r\nPlease enter a location for this unit \n\ror press Cancel to "
    "exit.";
inline constexpr const char* kMissingIPAddress =
    "Missing IP Address.\r\n\r\nYou must enter an IP Address\r\nor press Cancel to exit.";
inline constexpr const char* kInvalidIPAddress =
    "Invalid IP Address.\r\n\r\nEach of its four numbers must be from 0 to 255\r\nor press Cancel "
    "to exit.";
inline constexpr const char* kErrorInSql = "Error in the SQL statement.";
inline constexpr const char* kPluTableNotFound =
    "PLU table name not found.  Unable\n\rto add the Tellmark unit.";
inline constexpr const char* kMachineNotFound =
    "Machine not found.  Unable to add \n\rthe Tellmark unit.";
inline constexpr const char* kNoUnitToRemove =
    "No items selected!\n\r\n\rYou must select an item before\n\rclicking on the Delete button.";
inline constexpr const char* kNoUnitToEdit =
    "No unit selected!\n\r\n\rYou must select a unit before\n\rclicking on the Edit Unit button.";
inline constexpr const char* kNoUnitToPing =
    "You must select a Tellmark unit\n\rbefore trying to ping the unit.";
// "%s" stands for the address.
std::string AlreadyRegistered(const std::string& address);
std::string UnknownTerminal(const std::string& name);
std::string MachineListFailed(const std::string& reason);
}  // namespace UnitMessages

// What the add/edit dialog gives: its four boxes. ConnectTo is the machine id of a polling unit
// and the Corvane code of a Corvane unit; StoreName the Corvane location name or the store name.
// Terminal and CodeId: the kind of price-check terminal (server/TerminalProfile: "Standard" or
// "NQuire"; empty is the standard one) and whether it sends a code-id before each code.
struct UnitForm {
    std::string UnitLocation;
    std::string IPAddress;
    std::string ConnectTo;
    std::string StoreName;
    std::string Terminal;
    bool CodeId = true;
};

// The box that a failed check puts the focus into.
enum class UnitField { UnitLocation, IPAddress, ConnectTo, StoreName, Terminal };

struct UnitFormProblem {
    std::string message;
    UnitField field;
};

// The dialog's OK checks in their order (for a Corvane unit the location name and the Corvane
// code first, then the unit location and the address); nothing when all pass. An address that
// does not normalise (FormatIPAddress), and a terminal that Tellmark does not know, are refused
// here too.
std::optional<UnitFormProblem> CheckUnitForm(SourceMode mode, const UnitForm& form);

// The machine ids of the polling database that KestrelPolling.txt in the polling program's folder
// names, in the order the engine returns them. Throws EngineError when the file names no folder or
// the query fails.
std::vector<std::string> ListPollingMachines(const std::string& pollingPath);

// Where registration takes what it does not get from the dialog.
struct RegistrationSetting {
    SourceMode source = SourceMode::Polling;
    // The polling database folder (KestrelDataPath) where a polling unit's register is looked up
    // and both its PLU and its scan-code table are resolved: the two names of one register come
    // from one database.
    std::string kestrelDataPath;
};

struct RegistrationOutcome {
    bool ok = false;
    std::string message;  // why not, for the operator
    tTellmarkUnit unit;   // the unit registered
};

// Registers the unit of the form (AddConnection): normalises the address, builds and resolves the
// record, writes its section to the settings file at once (in registration order) and puts it into
// the list. With `replacing` (Edit) the record at that index gives way to the new one, but only
// once the new one is registered: a failed edit keeps the old entry.
//
// An address already in the list (other than the entry replaced) is refused with a message and
// nothing is written: the file would otherwise take the new values while the list kept the old
// ones and wrote them back at Close.
RegistrationOutcome RegisterUnit(ConnectionList& list, const UnitForm& form,
                                 const RegistrationSetting& setting,
                                 const std::filesystem::path& settingsFile,
                                 std::optional<std::size_t> replacing = std::nullopt);

}  // namespace tellmark
