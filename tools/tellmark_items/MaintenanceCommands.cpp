// tellmark-items renumber and reset-scanned: the Item Data page's Renumber and Reset Scanned.
#include <iostream>

#include "ItemsCommand.h"

namespace tellmark::items_tool {

int RunRenumber(const ItemsToolContext&, const std::vector<std::string>& args) {
    if (!args.empty())
        return Usage("renumber takes no arguments");
    std::cerr << "tellmark-items: renumber is not built yet\n";
    return kFailed;
}

int RunResetScanned(const ItemsToolContext&, const std::vector<std::string>& args) {
    if (!args.empty())
        return Usage("reset-scanned takes no arguments");
    std::cerr << "tellmark-items: reset-scanned is not built yet\n";
    return kFailed;
}

}  // namespace tellmark::items_tool
