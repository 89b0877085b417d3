#pragma once
// slConnections: the units of the preferences while they are open, kept sorted by a
// case-insensitive comparison of their addresses (10.0.0.10 before 10.0.0.9), each address once.
// Row N of the preferences' unit list is entry N.
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "settings/tTellmarkUnit.h"

namespace tellmark {

class ConnectionList {
  public:
    // Builds the list from units in file order; of two units with the same address the first
    // stays.
    explicit ConnectionList(const std::vector<tTellmarkUnit>& units = {});

    // Puts the unit in its sorted place. Returns false, and leaves the list as it is, when its
    // address is already listed.
    bool Add(tTellmarkUnit unit);
    void Remove(std::size_t index);
    // The entry with the address (compared without case), or nothing.
    std::optional<std::size_t> IndexOf(std::string_view address) const;

    const tTellmarkUnit& operator[](std::size_t index) const { return units_[index]; }
    std::size_t size() const { return units_.size(); }
    bool empty() const { return units_.empty(); }
    const std::vector<tTellmarkUnit>& Units() const { return units_; }

  private:
    std::vector<tTellmarkUnit> units_;
};

}  // namespace tellmark
