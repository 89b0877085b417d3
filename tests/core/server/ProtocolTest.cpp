// The pieces of the terminal protocol, without sockets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/AsciiText.h"
#include "server/DisplayCommand.h"
#include "server/PeerAddress.h"
#include "server/RequestReader.h"
#include "server/ScanLogLine.h"
#include "server/TerminalAnswer.h"

namespace tellmark {
namespace {

// A line command spelt out independently of DisplayCommand.
std::string L(const char* nn, const std::string& text) {
    // A standard line command is ESC ' then a two-digit row, the text and CR LF.
    return std::string("\x1b'") + nn + text + "\r\n";
}
const std::string kClear = "\x1b%\r\n";

TEST(DisplayCommand, ClearAndLineBytes) {
    EXPECT_EQ(DisplayCommand::Clear(), std::string("\x1b\x25\x0d\x0a"));
    EXPECT_EQ(DisplayCommand::Line(1, ""), std::string("\x1b\x27\x30\x31\x0d\x0a"));
    EXPECT_EQ(DisplayCommand::Line(4, "Sale Price $3.99"),
              std::string("\x1b\x27\x30\x34Sale Price $3.99\x0d\x0a"));
    // The row takes two decimal digits, so 100 throws; an empty text still sends its row and CR
    // LF.
    EXPECT_THROW(DisplayCommand::Line(100, "x"), std::out_of_range);
}

TEST(PeerAddress, TextAsTheUnitListKeysIt) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"192.168.1.31", "192.168.1.31"},
        {"::ffff:192.168.1.31", "192.168.1.31"},
        {"::1", "::1"},
        {"fd00::2", "fd00::2"},
    };
    // An IPv4 address mapped into IPv6 comes out as plain dotted IPv4, as an IPv4 client reached
    // through an IPv6 socket shows up; other IPv6 addresses stay as they are.
    for (const auto& [in, out] : cases)
        EXPECT_EQ(PeerAddress::Text(asio::ip::make_address(in)), out) << in;
}

struct ShapeCase {
    const char* name;
    bool ranGen;
    bool ticket;
    LookupResult result;
    std::string expected;
};

TEST(TerminalAnswer, ShapesFollowTheSettingsAndTheResult) {
    const LookupResult sale{true, "FLASHLIGHT", "", "$4.99", true, "$3.99"};
    const LookupResult twoLines{true, "BLUE WIDGET", "EXTRA LARGE", "12", true, "$1.00"};
    const LookupResult oneLine{true, "RED WIDGET", "", "7", false, ""};
    // Prize wins over ticket; a not-found result ignores its other fields; the second description
    // line is sent only in the prize and ticket shapes, the prize always sends row 01 even when
    // empty, the ticket moves its price up to row 02 when it is empty, and a sale price counts
    // only when the on-sale flag is set.
    const std::vector<ShapeCase> cases = {
        {"not found, polling",
         false,
         false,
         {},
         "\x1b\x25\x0d\x0a"
         "\x1b\x27\x30\x30ITEM NOT FOUND\x0d\x0a"
         "\x1b\x27\x30\x32Please contact a\x0d\x0a"
         "\x1b\x27\x30\x33store associate\x0d\x0a"},
        {"not found, prize",
         true,
         false,
         {false, "IGNORED", "", "", false, ""},
         kClear + L("00", "ITEM NOT FOUND") + L("02", "Please contact a") +
             L("03", "store associate")},
        {"prize", true, false, twoLines,
         kClear + L("00", "BLUE WIDGET") + L("01", "EXTRA LARGE") + L("03", "Your Prize: 12")},
        {"prize wins over ticket", true, true, oneLine,
         kClear + L("00", "RED WIDGET") + L("01", "") + L("03", "Your Prize: 7")},
        {"ticket, second line", false, true, twoLines,
         kClear + L("00", "BLUE WIDGET") + L("01", "EXTRA LARGE") + L("03", "Tickets 12")},
        {"ticket, no second line", false, true, oneLine,
         kClear + L("00", "RED WIDGET") + L("02", "Tickets 7")},
        {"on sale", false, false, sale,
         kClear + L("00", "FLASHLIGHT") + L("02", "Regular Price $4.99") +
             L("04", "Sale Price $3.99")},
        {"regular price",
         false,
         false,
         {true, "FLASHLIGHT", "IGNORED", "$4.99", false, "$3.99"},
         kClear + L("00", "FLASHLIGHT") + L("02", "Price $4.99")},
        {"texts to ASCII",
         false,
         false,
         {true, "CAFÉ Über", "", "€4,99", false, ""},
         kClear + L("00", "CAFE Uber") + L("02", "Price ?4,99")},
    };
    for (const ShapeCase& c : cases) {
        HeldSettings settings;
        settings.UseRanGenOption = c.ranGen;
        settings.UseTicketOption = c.ticket;
        EXPECT_EQ(TerminalAnswer::Build(c.result, settings), c.expected) << c.name;
    }
}

TEST(TerminalAnswer, TicketCaptionIsTheHeldOneConverted) {
    HeldSettings settings;
    settings.UseTicketOption = true;
    // The caption stands in for "Tickets" and goes through the same conversion to ASCII as the
    // item texts.
    settings.TicketCaption = "Pünkte";
    EXPECT_EQ(TerminalAnswer::Build({true, "A", "", "5", false, ""}, settings),
              kClear + L("00", "A") + L("02", "Punkte 5"));
}

TEST(ScanLogLine, FoundJoinsBothLinesNotFoundSaysSo) {
    tTellmarkUnit unit;
    unit.StoreName = "Main Street";
    // Both description lines are joined with no separator, and an empty code still leaves the
    // leading comma.
    EXPECT_EQ(
        ScanLogLine::Format("123", {true, "BLUE WIDGET", "EXTRA LARGE", "$1", false, ""}, unit),
        "123, BLUE WIDGETEXTRA LARGE, Main Street");
    EXPECT_EQ(ScanLogLine::Format("123", {}, unit), "123, Item not found, Main Street");
    EXPECT_EQ(ScanLogLine::Format("", {}, unit), ", Item not found, Main Street");
}

TEST(AsciiText, ConvertsUtf8ToUsAscii) {
    // Each byte of an invalid sequence gives its own "?" (two for the overlong form, three for a
    // surrogate, four above U+10FFFF), while a well-formed character with no ASCII form gives one.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"PLAIN text 123 \x1b\r\n", "PLAIN text 123 \x1b\r\n"},
        {"é", "e"},
        {"Ä", "A"},
        {"ÀÁÂÃÄÅÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖØÙÚÛÜÝ", "AAAAAACEEEEIIIIDNOOOOOOUUUUY"},
        {"àáâãäåçèéêëìíîïðñòóôõöøùúûüýÿ", "aaaaaaceeeeiiiidnoooooouuuuyy"},
        {"ÆæßÞþ", "AEaessTHth"},
        {"Łódź Ő ő Š ž Ā ā Ÿ ſ ı", "Lodz O o S z A a Y s i"},
        {"Œuvre ĳ", "OEuvre ij"},
        {"× ÷ € © \xc2\xa0 ŀ", "? ? ? ? ? l"},
        {"Ƀ", "?"},                    // beyond Latin Extended-A
        {"\xf0\x9f\x98\x80", "?"},     // one character, one "?"
        {"\xff", "?"},                 // never valid in UTF-8
        {"a\x80z", "a?z"},             // stray continuation byte
        {"a\xc3", "a?"},               // cut short at the end
        {"\xc3(", "?("},               // cut short by ASCII
        {"\xc0\xaf", "??"},            // overlong
        {"\xed\xa0\x80", "???"},       // surrogate
        {"\xf4\x90\x80\x80", "????"},  // above U+10FFFF
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(AsciiText::FromUtf8(in), out) << in;
}

TEST(AsciiText, EveryCharacterGivesPrintableAscii) {
    // It encodes one code point as UTF-8 by hand: two bytes below 0x800, three below 0x10000, four
    // otherwise, the last continuation byte added after the branch.
    auto encode = [](char32_t cp) {
        std::string s;
        if (cp < 0x800) {
            s += static_cast<char>(0xC0 | (cp >> 6));
        } else if (cp < 0x10000) {
            s += static_cast<char>(0xE0 | (cp >> 12));
            s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        } else {
            s += static_cast<char>(0xF0 | (cp >> 18));
            s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        }
        s += static_cast<char>(0x80 | (cp & 0x3F));
        return s;
    };
    for (char32_t cp = 0x80; cp <= 0x10FFFF; ++cp) {
        // Surrogates are skipped because they are not characters; encoded, they come out as three
        // "?", as shown above.
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        const std::string out = AsciiText::FromUtf8(encode(cp));
        ASSERT_FALSE(out.empty()) << std::hex << static_cast<unsigned>(cp);
        for (char c : out)
            ASSERT_TRUE(c >= 0x20 && c < 0x7F) << std::hex << unsigned(cp);
        // Only the range 0xC0 to 0x17F may map to something other than a single "?".
        if (cp < 0xC0 || cp >= 0x180) {
            ASSERT_EQ(out, "?") << std::hex << unsigned(cp);
        }
    }
}

struct ReaderCase {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> codes;
    bool overflow = false;
};

std::vector<std::string> Drain(RequestReader& reader) {
    std::vector<std::string> codes;
    while (auto code = reader.Next())
        codes.push_back(*code);
    return codes;
}

// Standard framing: the first byte of each request is dropped, CR alone ends it and LF is
// ordinary; max plus the lead makes kMaxRequestLength bytes, which pass, and one more overflows,
// losing even the good requests after it.
TEST(RequestReader, SplitsRequestsWhateverTheChunks) {
    const std::string max(RequestReader::kMaxRequestLength - 1, 'a');
    const std::vector<ReaderCase> cases = {
        {"first character dropped", {"X123\r"}, {"123"}},
        {"CR alone", {"\r"}, {""}},
        {"leading character alone", {"X\r"}, {""}},
        {"two in one chunk", {"X1\rY2\r"}, {"1", "2"}},
        {"split over chunks", {"X1", "2", "3\r"}, {"123"}},
        {"no CR yet", {"X123"}, {}},
        {"LF inside a code", {"X1\n2\r"}, {"1\n2"}},
        // Codes sent bare and ended by CR LF: the first loses a character, the LF is the dropped
        // character of every later one.
        {"CR LF endings", {"123\r\n456\r\n789\r\n"}, {"23", "456", "789"}},
        {"bytes above 127 kept", {"X\xc3\xa9\xff\x80\r"}, {"\xc3\xa9\xff\x80"}},
        {"longest request", {"X" + max + "\r"}, {max}},
        {"one character too many", {"X" + max + "b"}, {}, true},
        {"too long after a good one", {"X1\rY" + max + "b\rZ2\r"}, {"1"}, true},
    };
    for (const ReaderCase& c : cases) {
        RequestReader whole;
        RequestReader bytewise;
        bool wholeOk = true;
        bool bytewiseOk = true;
        for (const std::string& chunk : c.chunks) {
            // Feed comes first in the && so that a false result already seen never keeps a later
            // chunk from being fed.
            wholeOk = whole.Feed(chunk) && wholeOk;
            for (char ch : chunk)
                bytewiseOk = bytewise.Feed(std::string_view(&ch, 1)) && bytewiseOk;
        }
        EXPECT_EQ(Drain(whole), c.codes) << c.name;
        EXPECT_EQ(Drain(bytewise), c.codes) << c.name;
        EXPECT_EQ(whole.Overflowed(), c.overflow) << c.name;
        EXPECT_EQ(bytewise.Overflowed(), c.overflow) << c.name;
        EXPECT_EQ(!wholeOk, c.overflow) << c.name;
        EXPECT_EQ(!bytewiseOk, c.overflow) << c.name;
    }
}

// Overflow is lasting: once the bound is passed, even a well-formed request is refused and none
// becomes available.
TEST(RequestReader, NothingMoreAfterAnOverflow) {
    RequestReader reader;
    EXPECT_FALSE(reader.Feed(std::string(RequestReader::kMaxRequestLength + 1, 'a')));
    EXPECT_FALSE(reader.Feed("X1\r"));
    EXPECT_FALSE(reader.HasRequest());
    EXPECT_TRUE(reader.Overflowed());
}

}  // namespace
}  // namespace tellmark
