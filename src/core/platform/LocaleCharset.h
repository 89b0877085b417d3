#pragma once
// Text for files that other programs of the store read as 8-bit text: the locale's character set
// (nl_langinfo(CODESET) of the current LC_CTYPE) stands for the system's code page. Inside
// Tellmark text is UTF-8.
#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace tellmark {

// The name of the locale's character set, e.g. "UTF-8", "ISO-8859-1" or "ANSI_X3.4-1968".
std::string LocaleCharsetName();

// Converts UTF-8 text to the locale's character set. A character that the set cannot hold, and a
// byte that is not valid UTF-8, become "?". Text already in UTF-8 locales is returned as it is
// apart from invalid bytes.
std::string ToLocaleCharset(std::string_view utf8);
// The same for a named character set (as iconv names it).
std::string ToCharset(std::string_view utf8, const std::string& charset);

// ToCharset for many texts: the conversion is set up once. Throws std::runtime_error for a
// character set that iconv does not know, at the first text that needs it.
class CharsetEncoder {
  public:
    explicit CharsetEncoder(std::string charset);
    ~CharsetEncoder();
    CharsetEncoder(const CharsetEncoder&) = delete;
    CharsetEncoder& operator=(const CharsetEncoder&) = delete;

    // Appends the text in the character set to out.
    void Encode(std::string_view utf8, std::string& out);

  private:
    struct Converter;
    std::string charset_;
    bool identity_;
    std::unique_ptr<Converter> converter_;
};

// Text of a named character set to UTF-8, set up once for many texts. A byte or a sequence that
// the set does not define becomes "?"; from UTF-8 itself, every byte that is not valid UTF-8 does.
// Bytes below 0x80 are ASCII in every set that a store computer uses. Throws std::runtime_error
// for a character set that iconv does not know.
class CharsetDecoder {
  public:
    explicit CharsetDecoder(const std::string& charset);
    ~CharsetDecoder();
    CharsetDecoder(const CharsetDecoder&) = delete;
    CharsetDecoder& operator=(const CharsetDecoder&) = delete;

    // Appends the text as UTF-8 to out.
    void Decode(std::string_view bytes, std::string& out);

  private:
    struct Converter;
    bool utf8_ = false;
    // A set of one byte per character: the UTF-8 of each byte from 0x80 up ("?" where none).
    bool singleByte_ = false;
    std::array<std::string, 128> high_;
    std::unique_ptr<Converter> converter_;  // the other sets
};

// Appends valid UTF-8 to out: every byte of text that does not start a valid sequence becomes
// "?".
void AppendValidUtf8(std::string_view text, std::string& out);
// The number of characters (code points) of valid UTF-8 text, and the length in bytes of its
// first count characters.
std::size_t Utf8Length(std::string_view utf8);
std::size_t Utf8Prefix(std::string_view utf8, std::size_t count);

}  // namespace tellmark
