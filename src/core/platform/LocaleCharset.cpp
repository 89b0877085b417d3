#include "platform/LocaleCharset.h"

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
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
    // No overlong forms, surrogates or code points past U+10FFFF.
    const auto b1 = static_cast<unsigned char>(text[i + 1]);
    if ((b0 == 0xE0 && b1 < 0xA0) || (b0 == 0xED && b1 >= 0xA0) || (b0 == 0xF0 && b1 < 0x90) ||
        (b0 == 0xF4 && b1 >= 0x90))
        return 0;
    return len;
}

class Iconv {
  public:
    Iconv(const std::string& to, const std::string& from)
        : cd_(iconv_open(to.c_str(), from.c_str())) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            throw std::runtime_error("Unknown character set " + (to == "UTF-8" ? from : to));
        }
    }
    ~Iconv() { iconv_close(cd_); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    // Converts one whole sequence; false when the target set cannot hold it (or the source set
    // does not define it).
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

    // Converts as much of bytes as it can into out; returns the bytes taken. Stops before a
    // sequence that the set does not define or that is cut off at the end (then cutOff is set).
    std::size_t ConvertRun(std::string_view bytes, std::string& out, bool* cutOff = nullptr) {
        char* in = const_cast<char*>(bytes.data());
        std::size_t inLeft = bytes.size();
        char buffer[256];
        while (inLeft > 0) {
            char* outPtr = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t rc = iconv(cd_, &in, &inLeft, &outPtr, &outLeft);
            out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
            if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
                if (cutOff)
                    *cutOff = errno == EINVAL;
                iconv(cd_, nullptr, nullptr, nullptr, nullptr);
                break;
            }
        }
        return bytes.size() - inLeft;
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

void AppendValidUtf8(std::string_view text, std::string& out) {
    std::size_t i = 0;
    while (i < text.size()) {
        // Runs of ASCII in one go.
        std::size_t start = i;
        while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80)
            ++i;
        out.append(text.substr(start, i - start));
        if (i == text.size())
            break;
        const std::size_t len = Utf8SequenceLength(text, i);
        if (len == 0) {
            out.push_back('?');
            ++i;
        } else {
            out.append(text.substr(i, len));
            i += len;
        }
    }
}

std::size_t Utf8Length(std::string_view utf8) {
    std::size_t count = 0;
    for (const char c : utf8)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

std::size_t Utf8Prefix(std::string_view utf8, std::size_t count) {
    std::size_t i = 0;
    for (; i < utf8.size(); ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) {
            if (count == 0)
                return i;
            --count;
        }
    }
    return i;
}

struct CharsetEncoder::Converter {
    explicit Converter(const std::string& charset) : cd(charset, "UTF-8") {}
    Iconv cd;
};

CharsetEncoder::CharsetEncoder(std::string charset)
    : charset_(std::move(charset)), identity_(IsUtf8Name(charset_)) {}

CharsetEncoder::~CharsetEncoder() = default;

void CharsetEncoder::Encode(std::string_view utf8, std::string& out) {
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
        if (len == 1 || identity_) {
            // ASCII is the same in every character set that a store computer uses.
            out.append(sequence);
            continue;
        }
        if (!converter_)
            converter_ = std::make_unique<Converter>(charset_);
        if (!converter_->cd.Convert(sequence, out))
            out.push_back('?');
    }
}

std::string ToCharset(std::string_view utf8, const std::string& charset) {
    std::string out;
    out.reserve(utf8.size());
    CharsetEncoder(charset).Encode(utf8, out);
    return out;
}

std::string ToLocaleCharset(std::string_view utf8) {
    return ToCharset(utf8, LocaleCharsetName());
}

struct CharsetDecoder::Converter {
    explicit Converter(const std::string& charset) : cd("UTF-8", charset) {}
    Iconv cd;
};

CharsetDecoder::CharsetDecoder(const std::string& charset) : utf8_(IsUtf8Name(charset)) {
    if (utf8_)
        return;
    converter_ = std::make_unique<Converter>(charset);
    // A set whose every byte from 0x80 up converts on its own, or is undefined on its own, is a
    // set of one byte per character: a table then serves every text. A byte that starts a longer
    // sequence makes it a set of several bytes per character, converted by iconv.
    singleByte_ = true;
    for (int b = 0x80; b <= 0xFF && singleByte_; ++b) {
        const char byte = static_cast<char>(b);
        std::string& utf8 = high_[static_cast<std::size_t>(b - 0x80)];
        bool cutOff = false;
        if (converter_->cd.ConvertRun(std::string_view(&byte, 1), utf8, &cutOff) == 1)
            continue;
        singleByte_ = !cutOff;
        utf8.assign(1, '?');
    }
}

CharsetDecoder::~CharsetDecoder() = default;

void CharsetDecoder::Decode(std::string_view bytes, std::string& out) {
    if (utf8_) {
        AppendValidUtf8(bytes, out);
        return;
    }
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t start = i;
        while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80)
            ++i;
        out.append(bytes.substr(start, i - start));
        if (i == bytes.size())
            break;
        if (singleByte_) {
            out.append(high_[static_cast<unsigned char>(bytes[i]) - 0x80]);
            ++i;
            continue;
        }
        // A run up to the next ASCII byte at most, through iconv; what it cannot take becomes "?".
        std::size_t end = i;
        while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) >= 0x80)
            ++end;
        // Trail bytes of some sets are ASCII: give iconv a little more than the run.
        end = std::min(bytes.size(), end + 1);
        const std::size_t taken = converter_->cd.ConvertRun(bytes.substr(i, end - i), out);
        if (taken == 0) {
            out.push_back('?');
            ++i;
        } else {
            i += taken;
        }
    }
}

}  // namespace tellmark
