#pragma once
// slCheckerUnits: the registered units, address to record, in the order of their sections.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/IniSnapshot.h"
#include "settings/tTellmarkUnit.h"

namespace tellmark {

class UnitList {
  public:
    using Entry = std::pair<std::string, std::unique_ptr<tTellmarkUnit>>;

    // Appends (unit.IpAddress, unit); duplicates stay, the first one serves.
    void Append(tTellmarkUnit unit);
    // The first unit whose key equals address without regard to case, or nullptr.
    const tTellmarkUnit* Find(std::string_view address) const;
    void Clear() { entries_.clear(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const std::vector<Entry>& Entries() const { return entries_; }

  private:
    std::vector<Entry> entries_;
};

// Every section whose name contains "PEER" (with case) is a unit; its address is the section name
// from the sixth character on.
UnitList LoadUnits(const IniSnapshot& ini);

// The unit sections as the preferences read them, in file order: the address from the key
// IPAddress (not the section name); IsKestrel as given (the polling source is selected); the
// Corvane location only for a Corvane unit and the machine id only for a polling one, the other
// left empty; the terminal as the main window reads it.
std::vector<tTellmarkUnit> ReadPreferenceUnits(const IniSnapshot& ini, bool isKestrel);

}  // namespace tellmark
