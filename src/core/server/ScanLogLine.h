#pragma once
// The scan-log line of one answered request.
#include <string>
#include <string_view>

#include "server/PriceSource.h"
#include "settings/tTellmarkUnit.h"

namespace tellmark {

class ScanLogLine {
  public:
    // found:     "<code>, <description><second line>, <store name>"
    // not found: "<code>, Item not found, <store name>"
    // The code is the request's code as read; prices are not logged.
    static std::string Format(std::string_view code, const LookupResult& result,
                              const tTellmarkUnit& unit);
};

}  // namespace tellmark
