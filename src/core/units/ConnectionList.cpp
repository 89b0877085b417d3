/*
 * Keeps units_ sorted by LessNoCase of IpAddress, so Add and IndexOf both binary-search with
 * FirstNotBefore; Add refuses an address that equals a listed one without regard to case.
 */
#include "units/ConnectionList.h"

#include <algorithm>

#include "platform/AsciiCase.h"

namespace tellmark {

namespace {

auto FirstNotBefore(const std::vector<tTellmarkUnit>& units, std::string_view address) {
    return std::lower_bound(units.begin(), units.end(), address,
                            [](const tTellmarkUnit& unit, std::string_view a) {
                                return LessNoCase(unit.IpAddress, a);
                            });
}

}  // namespace

// Add runs in file order, so a later duplicate gets false and is dropped.
ConnectionList::ConnectionList(const std::vector<tTellmarkUnit>& units) {
    for (const tTellmarkUnit& unit : units)
        Add(unit);
}

bool ConnectionList::Add(tTellmarkUnit unit) {
    const auto at = FirstNotBefore(units_, unit.IpAddress);
    if (at != units_.end() && EqualNoCase(at->IpAddress, unit.IpAddress))
        return false;
    units_.insert(at, std::move(unit));
    return true;
}

// The index must be below size(); it is not checked.
void ConnectionList::Remove(std::size_t index) {
    units_.erase(units_.begin() + static_cast<std::ptrdiff_t>(index));
}

std::optional<std::size_t> ConnectionList::IndexOf(std::string_view address) const {
    const auto at = FirstNotBefore(units_, address);
    // lower_bound gives the next larger address when the one asked for is absent, hence the
    // equality test.
    if (at == units_.end() || !EqualNoCase(at->IpAddress, address))
        return std::nullopt;
    return static_cast<std::size_t>(at - units_.begin());
}

}  // namespace tellmark
