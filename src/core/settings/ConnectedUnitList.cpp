/*
 * Keeps connected addresses in a vector sorted case-insensitively, guarded by one mutex. Add,
 * Remove and Contains binary-search it with lower_bound, which relies on that order being kept.
 * Items hands out a copy.
 */
#include "settings/ConnectedUnitList.h"

#include <algorithm>

#include "platform/AsciiCase.h"

namespace tellmark {

bool ConnectedUnitList::Add(std::string_view address) {
    std::lock_guard lock(mu_);
    // lower_bound gives the first entry not less than address; the EqualNoCase check that follows
    // treats "ab" and "AB" as one entry.
    auto it =
        std::lower_bound(items_.begin(), items_.end(), address,
                         [](const std::string& a, std::string_view b) { return LessNoCase(a, b); });
    // A duplicate returns false, so the caller raises ConnectedUnitsChanged only on a real change.
    if (it != items_.end() && EqualNoCase(*it, address))
        return false;
    items_.insert(it, std::string(address));
    return true;
}

bool ConnectedUnitList::Remove(std::string_view address) {
    std::lock_guard lock(mu_);
    auto it =
        std::lower_bound(items_.begin(), items_.end(), address,
                         [](const std::string& a, std::string_view b) { return LessNoCase(a, b); });
    // Returns false when the address is absent.
    if (it == items_.end() || !EqualNoCase(*it, address))
        return false;
    items_.erase(it);
    return true;
}

bool ConnectedUnitList::Contains(std::string_view address) const {
    std::lock_guard lock(mu_);
    auto it =
        std::lower_bound(items_.begin(), items_.end(), address,
                         [](const std::string& a, std::string_view b) { return LessNoCase(a, b); });
    return it != items_.end() && EqualNoCase(*it, address);
}

void ConnectedUnitList::Clear() {
    std::lock_guard lock(mu_);
    items_.clear();
}

std::vector<std::string> ConnectedUnitList::Items() const {
    std::lock_guard lock(mu_);
    return items_;
}

std::size_t ConnectedUnitList::size() const {
    std::lock_guard lock(mu_);
    return items_.size();
}

}  // namespace tellmark
