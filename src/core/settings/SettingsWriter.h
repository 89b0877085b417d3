#pragma once
// Writes the settings file's own sections and unit sections, in the keys' order and forms (texts as
// they are, integers in decimal, flags as "1" or "0"). The writes are gathered and reach the file
// together in Commit: one read, one replacement of the file, however many keys and sections.
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/IniBatch.h"
#include "platform/IniFile.h"
#include "settings/SettingsFileStatus.h"
#include "settings/tTellmarkUnit.h"

namespace tellmark {

struct PreferenceValues;

// A write refused because the settings file is there but cannot be read (SettingsFileStatus);
// what() says which file, why, and that nothing was written to it.
class UnreadableSettingsError : public std::runtime_error {
  public:
    explicit UnreadableSettingsError(const SettingsFileStatus& status);
};

// Whether a section is a unit section: its name contains "PEER", compared with case.
bool IsUnitSection(std::string_view section);
// The name of a unit's section: "PEER " and the address.
std::string UnitSectionName(std::string_view address);

class SettingsWriter {
  public:
    // Unit keys in the order that the registration of a unit writes them, or in the order that
    // the preferences write every unit when they close.
    enum class UnitKeyOrder { Registration, Close };

    explicit SettingsWriter(IniFile& file) : file_(file) {}

    // The settings of the preferences' Close, in its order: KestrelPolling, the Server keys
    // (UserTicketOpt just before UseTicketOption), TicketOptions/RemoveZeros, the range and the
    // font, Corvane; TicketOptions/DataPath only while the item table or the random prize is
    // selected, DisplayInfo and TicketDisplayName only while the item table is.
    void Preferences(const PreferenceValues& values);
    // The random prize switched off, as the preferences write it when Server/RanGen does not
    // offer it.
    void RandomPrizeOff();
    // Server/RanGen set: the preferences offer the random prize. Nothing in Tellmark sets it; a
    // file made for a store that uses the random prize does.
    void OfferRandomPrize();
    // One unit's section, "PEER " and its address. CorvaneLocation is written only for a Corvane
    // unit and MachineID only for a polling one (IsKestrel); otherwise they are written empty.
    // The unit's terminal follows in both orders: Terminal ("Standard" when the unit names none)
    // and CodeId.
    void Unit(const tTellmarkUnit& unit, UnitKeyOrder order);
    // Every unit section that the file holds now is erased, then each unit of the list is written
    // in its order, in Close order.
    void ReplaceUnits(const std::vector<tTellmarkUnit>& units);
    // Erases the sections, as they are named in the file.
    void EraseSections(const std::vector<std::string>& sections);

    // Writes everything gathered to the file at once and starts a new batch, whether or not the
    // write succeeds. Throws UnreadableSettingsError when the file is there but cannot be read
    // (SettingsFileStatus), and IniWriteError ("Unable to write to <file>") when the file system
    // refuses the write; the file then stays as it was.
    void Commit();

  private:
    IniFile& file_;
    IniBatch batch_;
};

}  // namespace tellmark
