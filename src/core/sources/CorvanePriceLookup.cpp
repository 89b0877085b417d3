/*
 * Asks Corvane for a price and reads its answer. CorvanePriceLookup builds the yPriceCheck
 * expression from the code and the unit's Corvane location as quoted literals. It passes the
 * expression and the executable's path to CorvaneEvaluate, which calls the automation object. The
 * text answer then goes to ReadCorvaneAnswer, which walks its fields with NextResultField.
 * Automation failures and short answers both surface as LookupError.
 */
#include "sources/CorvanePriceLookup.h"

#include "automation/AutomationError.h"
#include "automation/AutomationObject.h"
#include "automation/Guid.h"
#include "automation/Variant.h"
#include "server/PriceSource.h"

namespace tellmark {

namespace {

bool Trimmed(unsigned char c) {
    // Blanks, control characters below the space, and DEL are stripped from both ends of a field.
    return c <= ' ' || c == 0x7F;
}

}  // namespace

std::string CorvaneQuotedLiteral(std::string_view text) {
    std::string literal = "'";
    for (const char c : text) {
        if (c == '\'')
            literal += '\'';
        literal += c;
    }
    literal += '\'';
    return literal;
}

std::string CorvanePriceExpression(std::string_view code, std::string_view location) {
    return "yPriceCheck(" + CorvaneQuotedLiteral(code) + "," + CorvaneQuotedLiteral(location) + ")";
}

std::string CorvaneExecutablePath(std::string_view corvanePath) {
    return std::string(corvanePath) + "/Corvane.exe";
}

std::string CorvaneEvaluate(const std::string& executablePath, const std::string& expression) {
    // The identifiers are parsed once, on the first call, and kept for every later call.
    static const Guid classId = *Guid::Parse(kCorvaneClassId);
    static const Guid interfaceId = *Guid::Parse(kCorvaneInterfaceId);
    try {
        // A new object is made for each evaluation; it is released when corvane leaves scope, on
        // return or on throw.
        const AutomationObject corvane = AutomationObject::Create(classId, interfaceId);
        Variant path(executablePath);
        Variant text(expression);
        Variant result;
        corvane.CallVariant3(kCorvaneEvaluatePlace, path, text, result);
        return result.ToText();
    } catch (const AutomationError& e) {
        // The error is rethrown as LookupError so the caller sees one failure type; the prefix
        // names the source in the message.
        throw LookupError(std::string("Corvane: ") + e.what());
    }
}

std::string NextResultField(const std::string& text, std::size_t& position) {
    // Position is 1-based, and after the last field it equals text.size() + 1, so one more read
    // throws. Example with "0|1.99|APPLE|F" (14 chars): positions 1, 3, 8 and 14 give "0", "1.99",
    // "APPLE" and "F", and the last read leaves position at 15, past the end.
    if (position < 1 || position > text.size()) {
        throw LookupError("Corvane: the answer \"" + text + "\" has too few fields");
    }
    std::size_t index = position - 1;
    // A TAB counts as an empty field of its own, and only that one character is consumed, so the
    // next read starts right after it.
    if (text[index] == '\t') {
        ++position;
        return {};
    }
    // The '|' at 0-based index end sits at 1-based place end + 1, so the next field starts at end
    // + 2.
    std::size_t end = text.find('|', index);
    if (end == std::string::npos)
        end = text.size();
    // Past the "|", or one past the end of the text.
    position = end < text.size() ? end + 2 : text.size() + 1;
    while (index < end && Trimmed(static_cast<unsigned char>(text[index])))
        ++index;
    while (end > index && Trimmed(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(index, end - index);
}

bool ReadCorvaneAnswer(const std::string& answer, std::string& description, std::string& price,
                       bool& onSale, std::string& salePrice) {
    std::size_t position = 1;
    if (NextResultField(answer, position) != "0")
        return false;
    // Each field goes into a local first, and the outputs are written only after the last read. An
    // answer that runs short therefore throws with every output untouched.
    std::string newPrice = NextResultField(answer, position);
    std::string newDescription = NextResultField(answer, position);
    const bool newOnSale = NextResultField(answer, position) == "T";
    // The sale price is a fifth field only when the flag is T; otherwise four fields are enough.
    if (newOnSale)
        salePrice = NextResultField(answer, position);
    price = std::move(newPrice);
    description = std::move(newDescription);
    onSale = newOnSale;
    return true;
}

bool CorvanePriceLookup(const tTellmarkUnit& unit, const std::string& code,
                        const std::string& corvanePath, std::string& description,
                        std::string& price, bool& onSale, std::string& salePrice) {
    const std::string answer = CorvaneEvaluate(CorvaneExecutablePath(corvanePath),
                                               CorvanePriceExpression(code, unit.CorvaneLocation));
    return ReadCorvaneAnswer(answer, description, price, onSale, salePrice);
}

}  // namespace tellmark
