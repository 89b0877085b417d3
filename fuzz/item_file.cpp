// Feeds the item file's line reader arbitrary bytes, in arbitrary pieces and character sets, and
// splits each line with NextField as the import does. Checks: the pieces make no difference, every
// line is valid UTF-8 without a line end or a NUL in it, the fields of a line without quotes are
// the line cut at each delimiter, a quoted field is the front of what is left, the split always
// moves on and never cuts a character, and what a text field stores is valid UTF-8 within its
// width.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "importexport/ItemText.h"
#include "importexport/LineReader.h"
#include "importexport/NextField.h"
#include "platform/LocaleCharset.h"

namespace {

using tellmark::LineReader;
using tellmark::MemorySource;

void Fail(int line) {
    std::fprintf(stderr, "item_file.cpp:%d: check failed\n", line);
    std::abort();
}

#define Check(ok) ((ok) ? (void)0 : Fail(__LINE__))

std::vector<std::string> Lines(const std::string& bytes, std::size_t piece,
                               const std::string& charset, std::size_t block) {
    MemorySource source(bytes, piece);
    LineReader reader(source, charset, block);
    std::vector<std::string> lines;
    std::string line;
    while (reader.Next(line))
        lines.push_back(line);
    return lines;
}

bool ValidUtf8(const std::string& text) {
    std::string copy;
    tellmark::AppendValidUtf8(text, copy);
    return copy == text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    static const char* const charsets[] = {"UTF-8", "ISO-8859-1", "CP1252", "GBK"};
    const std::string charset = charsets[input.ConsumeIntegralInRange<int>(0, 3)];
    const auto piece = input.ConsumeIntegralInRange<std::size_t>(1, 17);
    const char delimiter = ",;\t"[input.ConsumeIntegralInRange<int>(0, 2)];
    const bool quotes = input.ConsumeBool();
    const auto width = input.ConsumeIntegralInRange<std::size_t>(1, 40);
    const std::string bytes = input.ConsumeRemainingBytesAsString();

    const std::vector<std::string> lines = Lines(bytes, 0, charset, 65536);
    Check(Lines(bytes, piece, charset, piece + 3) == lines);
    tellmark::ItemText text({charset, "."});
    for (const std::string& line : lines) {
        Check(line.find_first_of(std::string("\r\n\0", 3)) == std::string::npos);
        Check(ValidUtf8(line));

        std::string_view rest = line;
        std::size_t fields = 0;
        std::string joined;
        for (;;) {
            const std::size_t before = rest.size();
            const std::string_view wholeRest = rest;
            const std::string_view field = tellmark::NextField(rest, delimiter, quotes);
            ++fields;
            // The field is the front of what was left; at most a delimiter follows it.
            Check(wholeRest.substr(0, field.size()) == field);
            // At most one character follows it (a delimiter, or what stands in its place).
            Check(rest.size() <= before - field.size() && before - field.size() - rest.size() <= 4);
            Check(rest.empty() || rest.size() < before);
            Check(ValidUtf8(std::string(field)) && ValidUtf8(std::string(rest)));
            if (!quotes)
                joined += std::string(field) +
                          (rest.size() < before - field.size() ? std::string(1, delimiter) : "");
            const std::string stored = text.StoredText(field, width, quotes);
            Check(ValidUtf8(stored) && tellmark::Utf8Length(stored) <= width);
            if (rest.empty())
                break;
        }
        if (!quotes) {
            std::size_t delimiters = 0;
            for (const char c : line)
                delimiters += c == delimiter;
            // One field per delimiter and one more, unless the line ends in a delimiter.
            Check(fields == delimiters + 1 - (!line.empty() && line.back() == delimiter));
            Check(joined == line);
        }
    }
    return 0;
}
