#include "platform/LocaleCharset.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <optional>
#include <stdexcept>

namespace tellmark {

namespace {

// Length of the valid UTF-8 sequence at text[i], or 0 when the bytes there are not one.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    std::size_t len = 0;
    if (b0 < 0x80)
        return 1;
    if (b0 >= 0xC2 && b0 <= 0xDF)
        len = 2;
    else if ((b0 & 0xF0) == 0xE0)
        len = 3;
    else if (b0 >= 0xF0 && b0 <= 0xF4)
        len = 4;
    else
        return 0;
    if (i + len > text.size())
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
            return 0;
    }
    return len;
}

class Iconv {
  public:
    explicit Iconv(const std::string& to) : cd_(iconv_open(to.c_str(), "UTF-8")) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            throw std::runtime_error("Unknown character set " + to);
        }
    }
    ~Iconv() { iconv_close(cd_); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    // Converts one whole UTF-8 sequence; false when the target set cannot hold it.
    bool Convert(std::string_view sequence, std::string& out) {
        char buffer[16];
        char* in = const_cast<char*>(sequence.data());
        std::size_t inLeft = sequence.size();
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t rc = iconv(cd_, &in, &inLeft, &outPtr, &outLeft);
        if (rc == static_cast<std::size_t>(-1) || inLeft != 0 || rc > 0) {
            // rc > 0 counts irreversible conversions (glibc's substitutes): treat them as
            // characters the set cannot hold.
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
            return false;
        }
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        return true;
    }

  private:
    iconv_t cd_;
};

bool IsUtf8Name(const std::string& name) {
    return name == "UTF-8" || name == "utf-8" || name == "UTF8" || name == "utf8";
}

}  // namespace

std::string LocaleCharsetName() {
    const char* name = nl_langinfo(CODESET);
    return name != nullptr && *name != '\0' ? std::string(name) : std::string("ANSI_X3.4-1968");
}

std::string ToCharset(std::string_view utf8, const std::string& charset) {
    std::string out;
    out.reserve(utf8.size());
    const bool identity = IsUtf8Name(charset);
    std::optional<Iconv> cd;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const std::size_t len = Utf8SequenceLength(utf8, i);
        if (len == 0) {
            out.push_back('?');
            ++i;
            continue;
        }
        const std::string_view sequence = utf8.substr(i, len);
        i += len;
        if (len == 1 || identity) {
            // ASCII is the same in every character set that a store computer uses.
            out.append(sequence);
            continue;
        }
        if (!cd)
            cd.emplace(charset);
        if (!cd->Convert(sequence, out))
            out.push_back('?');
    }
    return out;
}

std::string ToLocaleCharset(std::string_view utf8) {
    return ToCharset(utf8, LocaleCharsetName());
}

}  // namespace tellmark
