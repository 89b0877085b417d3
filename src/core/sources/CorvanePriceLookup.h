#pragma once
// The Corvane price source: asks Corvane's automation object for the price of a code at the
// unit's Corvane location and reads its answer "status|price|description|flag[|sale price]".
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "settings/tTellmarkUnit.h"

namespace tellmark {

// Corvane's automation object and the place of its expression method in the interface's table.
inline constexpr const char* kCorvaneClassId = "{69528DF1-F98D-4E10-979B-CC4EADF666CE}";
inline constexpr const char* kCorvaneInterfaceId = "{AC979F08-8B8E-44A9-A757-42A909382E4C}";
inline constexpr std::uint32_t kCorvaneEvaluatePlace = 20;

// text in single quotes, every single quote inside doubled: O'NEIL gives 'O''NEIL'.
std::string CorvaneQuotedLiteral(std::string_view text);
// yPriceCheck('code','location')
std::string CorvanePriceExpression(std::string_view code, std::string_view location);
// CorvanePath + "/Corvane.exe"
std::string CorvaneExecutablePath(std::string_view corvanePath);

// Creates Corvane's object on the calling thread, which must be in the apartment, evaluates the
// expression and returns the result as text (an empty or null result gives the empty text). The
// object is released before the call returns. Throws LookupError when the object cannot be
// created, lacks the interface, or the call fails.
std::string CorvaneEvaluate(const std::string& executablePath, const std::string& expression);

// The field at position (1-based) of the answer, moving position past it. A TAB at position is
// an empty field of its own (only the TAB is taken); otherwise the field runs to the next "|" or
// the end and is given without leading and trailing blanks and control characters. Throws
// LookupError when position is past the end (the answer has too few fields).
std::string NextResultField(const std::string& text, std::size_t& position);

// Reads an answer. Returns false when the status is not "0" and leaves the outputs alone; else
// sets description, price and onSale and, only when on sale, salePrice. Throws LookupError
// when the answer has fewer fields than that takes; the outputs are then left alone too.
bool ReadCorvaneAnswer(const std::string& answer, std::string& description, std::string& price,
                       bool& onSale, std::string& salePrice);

// The look-up: the price check of code at unit.CorvaneLocation, with Corvane's executable in
// corvanePath. Runs on a thread in the apartment; failures of the automation and of the answer's
// shape are thrown as LookupError.
bool CorvanePriceLookup(const tTellmarkUnit& unit, const std::string& code,
                        const std::string& corvanePath, std::string& description,
                        std::string& price, bool& onSale, std::string& salePrice);

}  // namespace tellmark
