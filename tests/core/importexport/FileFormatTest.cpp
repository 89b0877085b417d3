// The delimited item file as text: lines out of bytes in every encoding and line end, fields out
// of a line, values out of fields, and the saved setup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "importexport/ImportSetup.h"
#include "importexport/ItemText.h"
#include "importexport/LineReader.h"
#include "importexport/NextField.h"
#include "platform/IniFile.h"
#include "testkit/TempDir.h"

namespace tellmark {
namespace {

using Lines = std::vector<std::string>;

// Reads lines until Next returns false; when truncated is given it gets one flag per line, taken
// right after that line, so its size always equals the number of lines.
Lines ReadAll(const std::string& bytes, std::size_t piece, const std::string& charset = "UTF-8",
              std::vector<bool>* truncated = nullptr) {
    MemorySource source(bytes, piece);
    // Small blocks, so that lines, line ends and characters run over their edges.
    LineReader reader(source, charset, piece ? piece + 3 : LineReader::kBlock);
    Lines lines;
    std::string line;
    while (reader.Next(line)) {
        lines.push_back(line);
        if (truncated)
            truncated->push_back(reader.Truncated());
    }
    return lines;
}

// Prepends the byte-order mark for the chosen order, then writes each UTF-16 code unit as two
// bytes, low first when little; a character outside the basic plane arrives as two code units and
// becomes four bytes.
std::string Utf16(const std::u16string& text, bool little) {
    std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
    for (const char16_t c : text) {
        const char lo = static_cast<char>(c & 0xFF);
        const char hi = static_cast<char>(c >> 8);
        bytes += little ? lo : hi;
        bytes += little ? hi : lo;
    }
    return bytes;
}

// From the cases: LF, CR LF and CR each end a line but LF then CR is two ends; a byte-order mark
// chooses the encoding over the charset given; a NUL ends the text wherever it sits; bytes that do
// not decode become ?.
TEST(LineReader, LinesOutOfEveryEncodingAndLineEndWhateverTheBlocks) {
    const struct {
        const char* name;
        std::string bytes;
        std::string charset;
        Lines lines;
    } cases[] = {
        {"empty file", "", "UTF-8", {}},
        {"LF, CR LF and CR", "a\nb\r\nc\rd", "UTF-8", {"a", "b", "c", "d"}},
        {"a line end after the last line adds no line", "a\r\nb\r\n", "UTF-8", {"a", "b"}},
        {"blank lines count", "a\n\n\r\n\rb", "UTF-8", {"a", "", "", "", "b"}},
        {"LF CR is two line ends", "a\n\rb", "UTF-8", {"a", "", "b"}},
        {"a NUL ends the text", std::string("a\nb\0c\nd", 7), "UTF-8", {"a", "b"}},
        {"a NUL at a line's start", std::string("a\n\0b", 4), "UTF-8", {"a"}},
        {"UTF-8 byte-order mark",
         "\xEF\xBB\xBF"
         "Caf\xC3\xA9\n",
         "ISO-8859-1",
         {"Caf\xC3\xA9"}},
        {"only a byte-order mark", "\xEF\xBB\xBF", "UTF-8", {}},
        {"invalid UTF-8 becomes ?",
         "a\xFF"
         "b\xC3\n",
         "UTF-8",
         {"a?b?"}},
        {"the code page without a mark",
         "Caf\xE9\r\n\xA4",
         "ISO-8859-15",
         {"Caf\xC3\xA9", "\xE2\x82\xAC"}},
        {"UTF-16 LE",
         Utf16(u"Caf\u00e9\r\n\U0001F600\n", true),
         "UTF-8",
         {"Caf\xC3\xA9", "\xF0\x9F\x98\x80"}},
        {"UTF-16 BE", Utf16(u"a\rb", false), "UTF-8", {"a", "b"}},
        {"UTF-16 NUL ends the text",
         Utf16(std::u16string(u"a\nb\0c", 5), true),
         "UTF-8",
         {"a", "b"}},
        {"UTF-16 lone surrogates and an odd last byte",
         Utf16(u"\xD800x\xDC00", true) + "z",
         "UTF-8",
         {"?x??"}},
    };
    // Each case is read with pieces 0 to 3, so the expected lines must come out the same wherever
    // the block edges fall, including a CR LF or a character split across two blocks.
    for (const auto& c : cases) {
        for (const std::size_t piece :
             {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
            EXPECT_EQ(ReadAll(c.bytes, piece, c.charset), c.lines)
                << c.name << ", pieces of " << piece;
        }
    }
}

// The line runs kMaxLine + 1000 bytes: it comes back cut to kMaxLine, the rest up to its CR LF is
// dropped rather than read as another line, and only that line's Truncated flag is set.
TEST(LineReader, ALineLongerThanTheLimitIsCutAndTheNextReadWhole) {
    const std::string longLine(LineReader::kMaxLine + 1000, 'x');
    // Checked with the default block and with 4096-byte pieces, so the cut does not depend on the
    // block size.
    for (const std::size_t piece : {std::size_t{0}, std::size_t{4096}}) {
        std::vector<bool> truncated;
        const Lines lines = ReadAll("a\n" + longLine + "\r\nb", piece, "UTF-8", &truncated);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[1].size(), LineReader::kMaxLine);
        EXPECT_EQ(lines[2], "b");
        EXPECT_EQ(truncated, (std::vector<bool>{false, true, false}));
    }
}

TEST(LineReader, BinaryBytesGiveLinesUpToTheFirstNul) {
    std::string bytes;
    // The formula maps every i into 1..255, so the only NUL is the one appended below, where the
    // text ends.
    for (int i = 0; i < 100000; ++i)
        bytes += static_cast<char>((i * 7919 + 13) % 255 + 1);  // no NUL
    bytes += '\0';
    bytes += "after";
    std::size_t total = 0;
    for (const auto& line : ReadAll(bytes, 0))
        total += line.size();
    EXPECT_GT(total, 0u);
    // Arbitrary bytes read with two block sizes must split into the same lines; a total above zero
    // shows the bytes were not all thrown away.
    EXPECT_EQ(ReadAll(bytes, 0), ReadAll(bytes, 333));
}

using Fields = std::vector<std::string>;

// Each NextField call takes the next field off the front of line, so count calls give the first
// count fields; calls past the end give empty fields, which is why most cases ask for one more
// field than the line holds.
Fields Split(std::string_view line, char delimiter, bool quotes, std::size_t count) {
    Fields fields;
    for (std::size_t i = 0; i < count; ++i)
        fields.emplace_back(NextField(line, delimiter, quotes));
    return fields;
}

// With quotes off a double quote is an ordinary letter; with quotes on, a field that opens with
// one runs to the next quote, keeps both quotes, and drops the one character after the closing
// quote, whole even when it takes several bytes.
TEST(NextField, FieldsOfALine) {
    const struct {
        const char* line;
        char delimiter;
        bool quotes;
        Fields fields;  // as many as the field list asks for
    } cases[] = {
        {"a,b,c", ',', false, {"a", "b", "c", ""}},
        {"a,,c,", ',', false, {"a", "", "c", ""}},
        {"a;b,c", ';', false, {"a", "b,c"}},
        {"a\tb", '\t', false, {"a", "b"}},
        {"\"x,y\",1", ',', false, {"\"x", "y\"", "1"}},
        {"\"12,5 Cola\",1.99", ',', true, {"\"12,5 Cola\"", "1.99", ""}},
        {"\"a\"x1,2",
         ',',
         true,
         {"\"a\"", "1", "2"}},  // the character after the closing quote is dropped
        {"\"a\"\"b\",c", ',', true, {"\"a\"", "b\"", "c"}},  // a quote cannot be escaped
        {"x,\"a\"", ',', true, {"x", "\"a\"", ""}},          // the closing quote ends the text
        {"\"abc,1", ',', true, {"\"", "bc", "1"}},           // no closing quote
        {"\"", ',', true, {"\"", ""}},
        {"\"a\"\xC3\xA9"
         "b,c",
         ',',
         true,
         {"\"a\"", "b", "c"}},  // a character, not a byte
        {"\"\xE2\x82\xAC"
         "b,c",
         ',',
         true,
         {"\"", "b", "c"}},
        {"Cola,\"2\"", ',', true, {"Cola", "\"2\""}},
        {"", ',', true, {"", ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Split(c.line, c.delimiter, c.quotes, c.fields.size()), c.fields) << c.line;
}

// StoredText drops the enclosing quotes only with quotes on and a quote at both ends, so "\"Cola"
// stays whole and a lone quote gives empty; the width counts characters, so 20 digits at width 18
// keep the first 18.
TEST(ItemText, TextAsAFieldStoresIt) {
    ItemText utf8({"UTF-8", "."});
    ItemText latin({"ISO-8859-1", "."});
    const struct {
        ItemText& text;
        std::string value;
        std::size_t width;
        bool quotes;
        std::string stored;
    } cases[] = {
        {utf8, "\"Cola\"", 40, true, "Cola"},
        {utf8, "Cola", 40, true, "Cola"},  // not enclosed: kept whole
        {utf8, "\"Cola", 40, true, "\"Cola"},
        {utf8, "\"\"", 40, true, ""},
        {utf8, "\"", 40, true, ""},
        {utf8, "\"Cola\"", 40, false, "\"Cola\""},
        {utf8, std::string(50, 'd'), 40, false, std::string(40, 'd')},
        {utf8, "12345678901234567890", 18, false, "123456789012345678"},
        {utf8, "Caf\xC3\xA9 \xE2\x82\xAC", 6, false,
         "Caf\xC3\xA9 \xE2\x82\xAC"},  // characters, not bytes
        {utf8, "Caf\xC3\xA9 \xE2\x82\xAC!", 5, false, "Caf\xC3\xA9 "},
        {latin, "Caf\xC3\xA9 \xE2\x82\xAC", 40, false, "Caf\xC3\xA9 ?"},  // no euro sign in Latin-1
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text.StoredText(c.value, c.width, c.quotes), c.stored) << c.value;
}

TEST(ItemText, Numbers) {
    const struct {
        const char* text;
        bool ok;
        std::int32_t value;
    } integers[] = {
        {"42", true, 42},
        {"-7", true, -7},
        {"+7", true, 7},
        {" 12 ", true, 12},
        {"2147483647", true, 2147483647},
        {"2147483648", false, 0},
        {"1.0", false, 0},
        {"1e3", false, 0},
        {"0x10", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"+-1", false, 0},
        {"\"3\"", false, 0},
        {"3 4", false, 0},
    };
    // ParseInteger accepts one optional sign and blanks around the digits, rejects anything else,
    // and keeps to int32: 2147483647 parses, 2147483648 fails; the value is checked only when the
    // parse succeeds.
    for (const auto& c : integers) {
        std::int32_t value = 0;
        EXPECT_EQ(ItemText::ParseInteger(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }

    ItemText point({"UTF-8", "."});
    ItemText comma({"UTF-8", ","});
    const struct {
        ItemText& text;
        const char* price;
        bool ok;
        double value;
    } prices[] = {
        {point, "1.99", true, 1.99},   {point, "1,99", false, 0},   {comma, "1,99", true, 1.99},
        {comma, "1.99", false, 0},     {point, "-0.5", true, -0.5}, {point, ".5", true, 0.5},
        {point, "5.", true, 5},        {point, " 3 ", true, 3},     {point, "$3", false, 0},
        {point, "1,000.00", false, 0}, {point, "1e2", false, 0},    {point, ".", false, 0},
        {point, "nan", false, 0},      {point, "inf", false, 0},    {point, "\"2\"", false, 0},
    };
    // ParsePrice takes only the separator its format names: "1,99" fails under "." and parses as
    // 1.99 under ","; thousand separators, exponents, nan, inf and currency signs fail, while ".5"
    // and "5." pass.
    for (const auto& c : prices) {
        double value = 0;
        EXPECT_EQ(c.text.ParsePrice(c.price, value), c.ok) << c.price;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.price;
        }
    }

    const struct {
        ItemText& text;
        double value;
        const char* written;
    } written[] = {
        {point, 1.5, "1.5"},
        {point, 2, "2"},
        {point, 0.99, "0.99"},
        {point, 0.1 + 0.2, "0.3"},
        {point, -3.25, "-3.25"},
        {point, 1e20, "100000000000000000000"},
        {point, 1.5e-7, "0.00000015"},
        {point, 123456789.125, "123456789.125"},
        {point, 0, "0"},
        {comma, 1.5, "1,5"},
        {point, 1234567.891, "1234567.891"},
    };
    // AppendPrice writes plain digits with no exponent, 1e20 in full and 1.5e-7 as 0.00000015,
    // with the format's separator; 0.1 + 0.2, which is not exactly 0.3 as a double, still comes
    // out "0.3", so the text is rounded rather than every stored digit.
    for (const auto& c : written) {
        std::string out;
        c.text.AppendPrice(c.value, out);
        EXPECT_EQ(out, c.written) << c.value;
    }
}

TEST(ImportSetup, SavedAndLoadedBack) {
    test::TempDir dir;
    const auto path = dir / "Tellmark.INI";
    IniFile ini(path);
    // The INI file does not exist yet: the default setup comes back and ReadCsvFilter is false.
    EXPECT_EQ(LoadImportSetup(ini), ImportSetup{}) << "a fresh system";
    EXPECT_FALSE(ReadCsvFilter(ini));

    const struct {
        std::vector<std::string> list;
        const char* stored;
    } lists[] = {
        {{"Barcode", "Skip Field", "Price"}, "Barcode;Skip Field;Price"},
        {{}, ""},
        {{"Barcode"}, "Barcode"},
    };
    for (const auto& c : lists) {
        ImportSetup setup;
        setup.SelectedList = c.list;
        setup.ImpFileName = "/tmp/items list.csv";
        setup.Delimiter = 2;
        setup.ImportOpts = 1;
        setup.SkipFirstLine = true;
        // SelectedList is saved joined by ';' and the flags as 1 and 0; loading back must give the
        // whole setup, the empty list included.
        SaveImportSetup(ini, setup);
        EXPECT_EQ(ini.ReadString("ImportSetup", "SelectedList", "?"), c.stored);
        EXPECT_EQ(ini.ReadString("ImportSetup", "SkipFirstLine", "?"), "1");
        EXPECT_EQ(ini.ReadString("ImportSetup", "TextHasQuotes", "?"), "0");
        EXPECT_EQ(LoadImportSetup(ini), setup) << c.stored;
    }

    const struct {
        const char* key;
        const char* value;
        std::vector<std::string> list;
        int delimiter;
        int options;
    } edited[] = {
        {"SelectedList", "Barcode;;Price", {"Barcode", "", "Price"}, 0, 2},
        {"SelectedList", "Barcode;Price;", {"Barcode", "Price"}, 0, 2},
        {"SelectedList", ";", {""}, 0, 2},
        {"Delimiter", "7", {}, 2, 2},
        {"Delimiter", "-1", {}, -1, 2},
        {"ImportOpts", "x", {}, 0, 2},
        {"ImportOpts", "3", {}, 0, 2},
    };
    // Each file holds a single key, so the others take the values a missing key gives: list empty,
    // Delimiter 0, ImportOpts 2. Empty entries between semicolons stay, a trailing ';' adds none,
    // Delimiter 7 reads as 2 while -1 is kept, and ImportOpts x or 3 fall back to 2.
    for (const auto& c : edited) {
        test::WriteFileBytes(path,
                             std::string("[ImportSetup]\r\n") + c.key + "=" + c.value + "\r\n");
        const ImportSetup setup = LoadImportSetup(ini);
        EXPECT_EQ(setup.SelectedList, c.list) << c.key << "=" << c.value;
        EXPECT_EQ(setup.Delimiter, c.delimiter) << c.key << "=" << c.value;
        EXPECT_EQ(setup.ImportOpts, c.options) << c.key << "=" << c.value;
    }

    // ReadCsvFilter reads CSV from the ReportExport section; 1 there turns it on.
    test::WriteFileBytes(path, "[ReportExport]\r\nCSV=1\r\n");
    EXPECT_TRUE(ReadCsvFilter(ini));
}

}  // namespace
}  // namespace tellmark
