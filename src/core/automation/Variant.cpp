/*
 * Wraps a tmVariant and manages its string through tmStringAlloc and tmVariantClear. Every
 * constructor initializes value_ first, so tmVariantClear in the destructor always sees a valid
 * value; copies allocate their own string, and moves hand the value over and reset the source to
 * empty.
 */
#include "automation/Variant.h"

#include <new>
#include <utility>

#include "automation/AutomationError.h"

namespace tellmark {

namespace {

// Throws std::bad_alloc both when the length does not fit the 32-bit length tmStringAlloc takes
// and when tmStringAlloc returns null.
tmString AllocString(const char* data, std::size_t length) {
    if (length > UINT32_MAX)
        throw std::bad_alloc();
    tmString s = tmStringAlloc(data, static_cast<uint32_t>(length));
    if (!s)
        throw std::bad_alloc();
    return s;
}

}  // namespace

Variant::Variant(std::string_view text) {
    tmVariantInit(&value_);
    value_.value.string = AllocString(text.data(), text.size());
    value_.type = TM_VT_STRING;
}

Variant::Variant(std::int32_t number) {
    tmVariantInit(&value_);
    value_.type = TM_VT_INT32;
    value_.value.int32 = number;
}

Variant::Variant(const Variant& other) {
    tmVariantInit(&value_);
    *this = other;
}

Variant& Variant::operator=(const Variant& other) {
    if (this == &other)
        return *this;
    // The new string is allocated into a local copy before value_ is cleared, so a throw from
    // AllocString leaves this object holding its old value; other types copy as a plain struct.
    tmVariant copy = other.value_;
    if (copy.type == TM_VT_STRING) {
        copy.value.string =
            AllocString(other.value_.value.string, tmStringLength(other.value_.value.string));
    }
    tmVariantClear(&value_);
    value_ = copy;
    return *this;
}

Variant::Variant(Variant&& other) noexcept : value_(other.value_) {
    // The source is re-initialized so its destructor does not clear the value now owned here.
    tmVariantInit(&other.value_);
}

Variant& Variant::operator=(Variant&& other) noexcept {
    if (this != &other) {
        tmVariantClear(&value_);
        value_ = other.value_;
        tmVariantInit(&other.value_);
    }
    return *this;
}

std::string Variant::ToText() const {
    switch (value_.type) {
        case TM_VT_INT32:
            return std::to_string(value_.value.int32);
        case TM_VT_STRING:
            return value_.value.string
                       ? std::string(value_.value.string, tmStringLength(value_.value.string))
                       : std::string();
        case TM_VT_EMPTY:
        case TM_VT_NULL:
            return {};
        // Reached by every type other than empty, null, 32-bit integer and string.
        default:
            throw AutomationError(
                TM_E_INVALIDARG,
                "A value of type " + std::to_string(value_.type) + " does not convert to text");
    }
}

}  // namespace tellmark
