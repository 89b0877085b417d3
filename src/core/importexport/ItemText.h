#pragma once
// The values of a delimited item file as the import reads them and the export writes them: text in
// the system's code page (the locale's character set), numbers with the system's decimal separator.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/LocaleCharset.h"

namespace tellmark {

// The system's settings that item files follow.
struct TextFormat {
    std::string charset;           // the code page of files without a byte-order mark
    std::string decimalSeparator;  // of Price

    // The process's: its locale's character set and the environment's decimal separator.
    static TextFormat Process();
};

// Field widths of the items table's text fields.
inline constexpr std::size_t kBarcodeWidth = 18;
inline constexpr std::size_t kDescriptionWidth = 40;

class ItemText {
  public:
    explicit ItemText(TextFormat format);

    const TextFormat& Format() const { return format_; }

    // What a text field of the width stores for a value of the file (UTF-8): with textHasQuotes,
    // the value without the double quotes that enclose it (a value that is only a quote is empty;
    // a value that is not enclosed stays as it is); then made to the code page (what it cannot
    // hold becomes "?") and cut to width characters.
    std::string StoredText(std::string_view value, std::size_t width, bool textHasQuotes);

    // A whole number in decimal digits with an optional sign, within 32 bits; blanks around it are
    // passed over. False for anything else.
    static bool ParseInteger(std::string_view text, std::int32_t& value);
    // A decimal number with an optional sign and the decimal separator (no currency sign, no
    // thousands separator, no exponent); blanks around it are passed over. False for anything
    // else.
    bool ParsePrice(std::string_view text, double& value) const;

    // Price as the export writes it: the shortest decimal form of the value with up to 15
    // significant digits, the decimal separator, no thousands separator, no trailing zeros (1.5,
    // 2, 0.99). Appended to out.
    void AppendPrice(double value, std::string& out) const;
    // A text of the table (UTF-8) in the code page, appended to out.
    void AppendFileText(std::string_view text, std::string& out) { encoder_.Encode(text, out); }

  private:
    TextFormat format_;
    bool utf8_;
    CharsetEncoder encoder_;
    CharsetDecoder decoder_;
    std::string scratch_;
};

}  // namespace tellmark
