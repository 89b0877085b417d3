#pragma once
// The normalised form of a unit's IP address, under which it is registered, listed, written and
// pinged: four dot-separated groups, each in decimal without leading zeros.
#include <optional>
#include <string>
#include <string_view>

namespace tellmark {

// "192.168.001.010" gives "192.168.1.10"; blanks around a group are ignored. Nothing when the text
// is not four groups of one to three digits separated by dots, or when a group is above 255: such
// an address can never connect.
std::optional<std::string> FormatIPAddress(std::string_view text);

}  // namespace tellmark
