#pragma once
// The look-up contract: one call per request with a copy of the unit's record, the code and the
// settings in force; the answer is a found flag and the display texts, and a message for the
// operator when the look-up has something to tell.
#include <memory>
#include <stdexcept>
#include <string>

#include "settings/HeldSettings.h"
#include "settings/tTellmarkUnit.h"

namespace tellmark {

struct LookupResult {
    bool found = false;
    std::string description;
    std::string secondLine;
    std::string price;
    bool onSale = false;
    std::string salePrice;
    // A message for the operator raised by the look-up (a prize table missing or used up), empty
    // for none. The server hands it to its events, as long as they are attached; the unit's
    // answer does not show it. Initialised, so that a brace list of the fields above may end
    // before it.
    std::string operatorMessage{};

    bool operator==(const LookupResult&) const = default;
};

// A failure that reaches the server: the request gets no further answer and no log line, and the
// connection is closed. Look-ups that answer their own failures as "not found" never throw it.
class LookupError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class PriceSource {
  public:
    virtual ~PriceSource() = default;
    // Called on the connection's worker. May throw LookupError (or any std::exception, treated
    // alike).
    virtual LookupResult Lookup(const tTellmarkUnit& unit, const std::string& code,
                                const HeldSettings& settings) = 0;
};

// Answers every code as not found.
class NotFoundSource final : public PriceSource {
  public:
    LookupResult Lookup(const tTellmarkUnit&, const std::string&, const HeldSettings&) override {
        return {};
    }
};

// The four sources; the server calls the first selected of polling, Corvane, item table, and
// otherwise the random prize.
struct PriceSources {
    std::shared_ptr<PriceSource> kestrel = std::make_shared<NotFoundSource>();
    std::shared_ptr<PriceSource> corvane = std::make_shared<NotFoundSource>();
    std::shared_ptr<PriceSource> items = std::make_shared<NotFoundSource>();
    std::shared_ptr<PriceSource> prize = std::make_shared<NotFoundSource>();
};

// Chooses and calls the look-up for the settings; for the item table the on-sale flag is cleared.
LookupResult DispatchLookup(const PriceSources& sources, const tTellmarkUnit& unit,
                            const std::string& code, const HeldSettings& settings);

}  // namespace tellmark
