#pragma once
// One value of a field: null, text, integer or floating-point number (SQLite's plain values;
// booleans are the integers 0 and 1, currency is a floating-point number in its own units).
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tellmark {

class FieldValue {
  public:
    // Null.
    FieldValue() = default;
    FieldValue(std::string text) : value_(std::move(text)) {}
    FieldValue(std::string_view text) : value_(std::string(text)) {}
    FieldValue(const char* text) : value_(std::string(text)) {}
    FieldValue(int value) : value_(static_cast<std::int64_t>(value)) {}
    FieldValue(std::int64_t value) : value_(value) {}
    FieldValue(double value) : value_(value) {}
    FieldValue(bool value) : value_(static_cast<std::int64_t>(value ? 1 : 0)) {}

    static FieldValue Null() { return {}; }

    bool IsNull() const { return std::holds_alternative<std::monostate>(value_); }
    bool IsText() const { return std::holds_alternative<std::string>(value_); }
    bool IsInteger() const { return std::holds_alternative<std::int64_t>(value_); }
    bool IsFloat() const { return std::holds_alternative<double>(value_); }

    // A text value's text, without a copy; empty for the other values.
    std::string_view TextView() const {
        const auto* text = std::get_if<std::string>(&value_);
        return text ? std::string_view(*text) : std::string_view();
    }
    // Null gives "", an integer its decimal text, a number its shortest exact decimal text
    // ("3.5", "2", "0.1").
    std::string AsString() const;
    // Null gives 0; a number is truncated toward zero; a text is read as a decimal number (0
    // when it is not one). AsInteger saturates at the 32-bit range.
    std::int64_t AsInt64() const;
    int AsInteger() const;
    // Null gives 0.0; a text is read as a decimal number (0.0 when it is not one).
    double AsFloat() const;
    // Null gives false; a number is true when not 0; a text is true when it reads as a non-zero
    // number or as "true" (any letter case).
    bool AsBoolean() const;

    bool operator==(const FieldValue&) const = default;

  private:
    std::variant<std::monostate, std::string, std::int64_t, double> value_;
};

// Values of a statement's parameters, by the names that its text gives them (":code").
using NamedValues = std::vector<std::pair<std::string, FieldValue>>;

}  // namespace tellmark
