#pragma once
// A tagged value handed to and from automation methods; owns its string.
#include <cstdint>
#include <string>
#include <string_view>

#include "automation/AutomationAbi.h"

namespace tellmark {

class Variant {
  public:
    Variant() { tmVariantInit(&value_); }  // empty
    explicit Variant(std::string_view text);
    explicit Variant(std::int32_t number);
    ~Variant() { tmVariantClear(&value_); }
    Variant(const Variant& other);
    Variant& operator=(const Variant& other);
    Variant(Variant&& other) noexcept;
    Variant& operator=(Variant&& other) noexcept;

    std::uint16_t Type() const { return value_.type; }
    // For passing to a method; the method may replace the value.
    tmVariant* get() { return &value_; }
    const tmVariant* get() const { return &value_; }

    // The value as text: empty and null give the empty text, a number its decimal digits, a
    // string its bytes. Any other type throws AutomationError.
    std::string ToText() const;

  private:
    tmVariant value_;
};

}  // namespace tellmark
