#pragma once
// Class and interface ids as text {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
#include <optional>
#include <string>
#include <string_view>

#include "automation/AutomationAbi.h"

namespace tellmark {

struct Guid {
    tmGuid id{};

    // Accepts the 32 hexadecimal digits in groups of 8-4-4-4-12, with or without the braces, in
    // either letter case. Anything else gives nothing.
    static std::optional<Guid> Parse(std::string_view text);
    // Braces and upper-case digits.
    std::string ToString() const;

    bool operator==(const Guid& other) const { return tmGuidEqual(&id, &other.id); }
};

}  // namespace tellmark
