// Arbitrary bytes through the US-ASCII conversion of the answers: the output is ASCII, ASCII input
// stays as it is, and converting twice changes nothing.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "server/AsciiText.h"

using tellmark::AsciiText;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const std::string out = AsciiText::FromUtf8(in);
    bool asciiIn = true;
    for (char c : in)
        asciiIn = asciiIn && static_cast<unsigned char>(c) < 0x80;
    for (char c : out) {
        if (static_cast<unsigned char>(c) >= 0x80)
            std::abort();
    }
    if (asciiIn && out != in)
        std::abort();
    // A character spelt out in two letters took two bytes, so the text never grows.
    if (out.size() > in.size())
        std::abort();
    if (AsciiText::FromUtf8(out) != out)
        std::abort();
    return 0;
}
