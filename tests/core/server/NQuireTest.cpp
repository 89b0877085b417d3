// The NQuire terminal profile without sockets: the unit's settings, its request framing, the
// answers laid out for its display, and the display simulator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/IniFile.h"
#include "server/NQuireAnswer.h"
#include "server/NQuireCodeId.h"
#include "server/NQuireDisplay.h"
#include "server/NQuireLayout.h"
#include "server/RequestReader.h"
#include "server/TerminalAnswer.h"
#include "server/TerminalProfile.h"
#include "settings/UnitList.h"
#include "testkit/TempDir.h"

namespace tellmark {
namespace {

// The second field says whether a leading code-id is stripped: with it false the NQuire framing
// keeps "A123" whole, as the CodeId=0 cases below show, while the standard kind ignores it.
const TerminalProfile kStandard{};
const TerminalProfile kNQuire{TerminalKind::NQuire, true};
const TerminalProfile kNQuireNoId{TerminalKind::NQuire, false};

// Each case writes a one-unit INI with a PEER section and reads the profile of that only unit
// back; the Terminal value is matched with blanks trimmed and in any case, a malformed CodeId
// falls back to the default, and any other name, even a near one such as NQuire2, gives no profile
// at all.
TEST(TerminalProfile, ReadFromTheUnitSection) {
    const struct {
        const char* keys;
        std::optional<TerminalProfile> profile;
    } cases[] = {
        {"", kStandard},
        {"Terminal=Standard\n", kStandard},
        {"Terminal=NQuire\n", kNQuire},
        {"Terminal= nquire \nCodeId=1\n", kNQuire},
        {"Terminal=NQuire\nCodeId=0\n", kNQuireNoId},
        {"Terminal=NQuire\nCodeId=off\n", kNQuire},  // malformed: the default
        {"Terminal=Zebra\n", std::nullopt},
        {"Terminal=NQuire2\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        // A fresh folder per case, so no case reads the file another case wrote.
        test::TempDir dir;
        test::WriteFileBytes(dir / "t.INI", std::string("[PEER 10.0.0.7]\n") + c.keys);
        const UnitList units = LoadUnits(IniFile(dir / "t.INI"));
        ASSERT_EQ(units.size(), 1u);
        EXPECT_EQ(TerminalProfile::Of(*units.Entries()[0].second), c.profile);
    }
}

TEST(TerminalProfile, AnUnknownTerminalNamesItsUnit) {
    tTellmarkUnit good;
    good.IpAddress = "10.0.0.7";
    good.Terminal = "NQuire";
    tTellmarkUnit bad;
    bad.IpAddress = "10.0.0.9";
    bad.UnitLocation = "Aisle 3";
    bad.Terminal = "Zebra";
    EXPECT_EQ(UnknownTerminalMessage({good}), std::nullopt);
    // The unknown unit is listed twice but named once, with its location in parentheses after the
    // address; the message's lines are separated by LF CR.
    EXPECT_EQ(UnknownTerminalMessage({good, bad, bad}),
              "Unknown terminal \"Zebra\" for the unit 10.0.0.9 (Aisle 3).\n\r\n\rThe unit's "
              "Terminal setting must be Standard or NQuire\n\rbefore activating the server.");
}

// The longest known code-id is taken, so "FF96385074" loses both F's rather than one, and only one
// is taken, so "#FF12" keeps its FF; an unknown leading character stays.
TEST(NQuireCodeId, LongestCodeIdIsStripped) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"A036000291452", "036000291452"},    // UPC-A
        {"F4006381333931", "4006381333931"},  // EAN-13
        {"FF96385074", "96385074"},           // EAN-8: two characters
        {"F", ""},
        {"FF", ""},
        {"#FF12", "FF12"},  // one code-id only
        {"sHTTP://X", "HTTP://X"},
        {"X123", "X123"},  // no code-id: as it is
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(NQuireCodeId::Strip(in), out) << in;
    // Lookup by symbology name is exact: "ean-8" finds nothing.
    ASSERT_NE(NQuireCodeId::Find("EAN8"), nullptr);
    EXPECT_EQ(NQuireCodeId::Find("EAN8")->codeId, "FF");
    EXPECT_EQ(NQuireCodeId::Find("ean-8"), nullptr);
}

// The chunks are fed in order, the codes are what Next yields in order, and overflow is what
// Overflowed must say afterwards.
struct FramingCase {
    const char* name;
    TerminalProfile profile;
    std::vector<std::string> chunks;
    std::vector<std::string> codes;
    bool overflow = false;
};

TEST(RequestReader, FramesEachProfile) {
    // The bound counts every byte before the end of a request: max bytes then CR LF pass whole
    // when code-ids are off, while max plus one byte with no end yet overflows.
    const std::string max(RequestReader::kMaxRequestLength, '7');
    const std::vector<FramingCase> cases = {
        {"factory: code-id, code, LF", kNQuire, {"A036000291452\n"}, {"036000291452"}},
        {"CR", kNQuire, {"F4006381333931\r"}, {"4006381333931"}},
        {"CR LF is one end",
         kNQuire,
         {"A036000291452\r\nFF96385074\r\n"},
         {"036000291452", "96385074"}},
        {"CR LF split between reads", kNQuire, {"A1\r", "\nA2\r", "\n"}, {"1", "2"}},
        {"LF then CR: two ends", kNQuire, {"A1\n\rA2\n"}, {"1", "", "2"}},
        {"CR CR: two ends", kNQuire, {"A1\r\r"}, {"1", ""}},
        {"two-character code-id", kNQuire, {"FF96385074\n"}, {"96385074"}},
        {"one code-id only", kNQuire, {"#FF12\n*A1\n"}, {"FF12", "A1"}},
        {"no code-id known", kNQuire, {"X123\n"}, {"X123"}},
        {"empty line", kNQuire, {"\n"}, {""}},
        {"no end yet", kNQuire, {"A123"}, {}},
        {"CodeId=0 keeps what looks like a code-id",
         kNQuireNoId,
         {"A123\nFF12\r\n"},
         {"A123", "FF12"}},
        {"CodeId=0, first character kept", kNQuireNoId, {"036000291452\n"}, {"036000291452"}},
        {"longest request", kNQuireNoId, {max + "\r\n"}, {max}},
        {"one character too many", kNQuire, {max + "7"}, {}, true},
        // The standard framing of the same bytes: LF is not special, the first character goes.
        {"standard: LF ends nothing", kStandard, {"A036000291452\n"}, {}},
        {"standard: CR LF", kStandard, {"A1\r\nA2\r"}, {"1", "A2"}},
        {"standard ignores CodeId", {TerminalKind::Standard, false}, {"XA1\r"}, {"A1"}},
    };
    // Each case is fed once by its chunks and once a byte at a time, and both readers must yield
    // the same codes, so framing cannot depend on where reads split; a CR LF split across reads
    // still counts as one end.
    for (const FramingCase& c : cases) {
        SCOPED_TRACE(c.name);
        RequestReader whole(c.profile);
        RequestReader bytewise(c.profile);
        for (const std::string& chunk : c.chunks) {
            whole.Feed(chunk);
            for (char ch : chunk)
                bytewise.Feed(std::string_view(&ch, 1));
        }
        for (RequestReader* reader : {&whole, &bytewise}) {
            std::vector<std::string> codes;
            // Next gives an empty optional once no complete request is left.
            while (auto code = reader->Next())
                codes.push_back(*code);
            EXPECT_EQ(codes, c.codes);
            EXPECT_EQ(reader->Overflowed(), c.overflow);
        }
    }
}

// A profile change reframes only bytes fed after it: "A1\r" was framed as NQuire and gives "1",
// then under the standard framing the LF is the dropped lead of "A2" and X is dropped from "3".
TEST(RequestReader, ProfileChangesApplyToTheBytesThatFollow) {
    RequestReader reader(kNQuire);
    reader.Feed("A1\r");
    reader.SetProfile(kStandard);  // the LF that the NQuire unit would send next is a lead now
    reader.Feed("\nA2\rX3\r");
    std::vector<std::string> codes;
    while (auto code = reader.Next())
        codes.push_back(*code);
    EXPECT_EQ(codes, (std::vector<std::string>{"1", "A2", "3"}));
}

// The pieces of an NQuire answer, spelt out independently of NQuireAnswer.
std::string Font(char code) {
    // The literal is split because "\x1bB" would be read as a single hex escape.
    return std::string(
               "\x1b"
               "B") +
           code;
}
std::string At(int y, const std::string& text) {
    // The row is the character '0' plus y, so y = 10 sends ':', as the display test below does.
    return std::string("\x1b'0") + static_cast<char>('0' + y) + text;
}
// Unlike the standard clear, the NQuire one has no CR LF after it.
const std::string kClear = "\x1b%";
// ETX ends an NQuire answer; the display draws the pending text when it arrives.
const std::string kEtx = "\x03";

struct AnswerCase {
    const char* name;
    bool ranGen;
    bool ticket;
    LookupResult result;
    std::string bytes;
};

TEST(NQuireAnswer, LinesFitTheDisplay) {
    const std::string a70(70, 'A');
    // A row in At counts lines of the font in force: font '0' is 24 px, '3' is 18 px and '2' is 12
    // px, so row 3 under font '3' starts at 54 px and row 2 under font '0' at 48 px; 16 capitals
    // fit a line at 24 px and 30 at 12 px, which is why 17 capitals drop to 18 px and 70 A's are
    // cut at 12 px.
    const std::vector<AnswerCase> cases = {
        {"not found: the standard lines at 24 px",
         false,
         false,
         {},
         kClear + Font('0') + At(0, "ITEM NOT FOUND") + At(2, "Please contact a") +
             At(3, "store associate") + kEtx},
        {"price",
         false,
         false,
         {true, "FLASHLIGHT", "", "$4.99", false, ""},
         kClear + Font('0') + At(0, "FLASHLIGHT") + At(2, "Price $4.99") + kEtx},
        // 19 characters: 18 px, on that font's first line at or below 48 px (54 px).
        {"on sale",
         false,
         false,
         {true, "FLASHLIGHT", "", "$4.99", true, "$3.99"},
         kClear + Font('0') + At(0, "FLASHLIGHT") + Font('3') + At(3, "Regular Price $4.99") +
             Font('0') + At(4, "Sale Price $3.99") + kEtx},
        {"17 capitals: 18 px",
         false,
         true,
         {true, "PAPER TOWELS 6 RO", "", "8.49", false, ""},
         kClear + Font('3') + At(0, "PAPER TOWELS 6 RO") + Font('0') + At(2, "Tickets 8.49") +
             kEtx},
        {"a second line right under a smaller first line",
         false,
         true,
         {true, "LED BULB 60W EQUI", "VALENT SOFT WHITE", "4.25", false, ""},
         kClear + Font('3') + At(0, "LED BULB 60W EQUI") + At(1, "VALENT SOFT WHITE") + Font('0') +
             At(3, "Tickets 4.25") + kEtx},
        {"long description wrapped over the free line below",
         false,
         false,
         {true, "EXTRA VIRGIN OLIVE OIL 1 LITRE BOTTLE", "", "$11.99", false, ""},
         kClear + Font('3') + At(0, "EXTRA VIRGIN OLIVE") + At(1, "OIL 1 LITRE BOTTLE") +
             Font('0') + At(2, "Price $11.99") + kEtx},
        {"long price wrapped at 24 px",
         false,
         false,
         {true, "TV", "", "$1,234.50", true, "$999.99"},
         kClear + Font('0') + At(0, "TV") + At(2, "Regular Price") + At(3, "$1,234.50") +
             Font('3') + At(6, "Sale Price $999.99") + kEtx},
        {"prize",
         true,
         false,
         {true, "BLUE WIDGET", "EXTRA LARGE", "$10.00", false, ""},
         kClear + Font('0') + At(0, "BLUE WIDGET") + At(1, "EXTRA LARGE") + Font('3') +
             At(4, "Your Prize: $10.00") + kEtx},
        {"an empty second line takes no room",
         true,
         false,
         {true, "CAKE", "", "5", false, ""},
         kClear + Font('0') + At(0, "CAKE") + At(3, "Your Prize: 5") + kEtx},
        {"cut at 12 px when nothing else fits",
         false,
         true,
         {true, a70, " LARGE", "1", false, ""},
         kClear + Font('2') + At(0, std::string(30, 'A')) + At(1, std::string(30, 'A')) +
             Font('0') + At(1, " LARGE") + At(3, "Tickets 1") + kEtx},
        {"ASCII, no control characters, no trailing blanks",
         false,
         false,
         {true, "CAF\xc3\x89\x1b\x03\r\n\x7f  ", "", "$1", false, ""},
         kClear + Font('0') + At(0, "CAFE?????") + At(2, "Price $1") + kEtx},
    };
    for (const AnswerCase& c : cases) {
        HeldSettings settings;
        settings.UseRanGenOption = c.ranGen;
        settings.UseTicketOption = c.ticket;
        // Every case must also give, for the standard kind, the very bytes of the call without a
        // kind.
        EXPECT_EQ(TerminalAnswer::Build(c.result, settings, TerminalKind::NQuire), c.bytes)
            << c.name;
        // The standard answer is the one of the standard profile.
        EXPECT_EQ(TerminalAnswer::Build(c.result, settings, TerminalKind::Standard),
                  TerminalAnswer::Build(c.result, settings))
            << c.name;
    }
}

// Blanks at the ends of wrapped lines are dropped and a word longer than a line is split; a text
// that fits whole keeps its leading blank (" LARGE" at 8), but one that must wrap loses it ("
// AB" at 3).
TEST(NQuireLayout, WrapsAtBlanksAndInsideLongWords) {
    const struct {
        const char* text;
        int columns;
        std::vector<std::string> lines;
    } cases[] = {
        {"ABC DEF", 7, {"ABC DEF"}},
        {"ABC DEF", 6, {"ABC", "DEF"}},
        {"ABC DEF", 3, {"ABC", "DEF"}},  // the blank right after a full line
        {"ABCDEFGH", 3, {"ABC", "DEF", "GH"}},
        {"AB   CD  ", 3, {"AB", "CD"}},
        {"   ", 3, {}},
        {"     AB", 3, {"AB"}},
        {" LARGE", 8, {" LARGE"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NQuireLayout::Wrap(c.text, c.columns), c.lines) << c.text << "/" << c.columns;
}

TEST(NQuireDisplay, DrawsTextAtEscOrEtxOnly) {
    HeldSettings settings;
    NQuireDisplay standard;
    // The standard answer on this unit: every line is drawn by the ESC of the next command, the
    // last one waits for an ESC or an ETX that never comes.
    standard.Feed(TerminalAnswer::Build({}, settings));
    EXPECT_EQ(standard.DisplayText(),
              (std::vector<std::string>{"@0,0 24px \"ITEM NOT FOUND\"",
                                        "@0,48 24px \"Please contact a\""}));
    EXPECT_EQ(standard.Undrawn(), "store associate\r\n");
    EXPECT_EQ(standard.Answers(), 0u);

    NQuireDisplay nquire;
    // The NQuire answer ends with ETX, so all three lines are drawn and one answer is counted.
    nquire.Feed(TerminalAnswer::Build({}, settings, TerminalKind::NQuire));
    EXPECT_EQ(nquire.DisplayText(), (std::vector<std::string>{"@0,0 24px \"ITEM NOT FOUND\"",
                                                              "@0,48 24px \"Please contact a\"",
                                                              "@0,72 24px \"store associate\""}));
    EXPECT_EQ(nquire.Undrawn(), "");
    EXPECT_EQ(nquire.Answers(), 1u);
    EXPECT_TRUE(nquire.Unknown().empty());
}

TEST(NQuireDisplay, MarksTextPastTheEdgesAndOverOtherText) {
    NQuireDisplay d;
    // Rows are multiplied by the font height: row 4 at 24 px is 96, the CR in "LINE\rNEXT" carries
    // NEXT to the next row at 120, whose 24 px pass the 128-px height, row ':' is 240, and row 9
    // at 12 px is 108, inside LINE's band from 96 to 120.
    d.Feed(
        "\x1b%\x1b"
        "B0PAPER TOWELS 6 RO\x1b'04LINE\rNEXT\x1b'0:X\x1b"
        "B2\x1b'09OVER\x03");
    EXPECT_EQ(
        d.DisplayText(),
        (std::vector<std::string>{
            "@0,0 24px \"PAPER TOWELS 6 R\" past the right edge: \"O\"", "@0,96 24px \"LINE\"",
            "@0,120 24px \"NEXT\" past the bottom edge", "@0,240 24px \"X\" past the bottom edge",
            "@0,108 12px \"OVER\" over other text"}));
    // A 17th capital at 24 px is cut by the edge and marked red there.
    const std::string ppm = d.Ppm();
    const std::string header = "P6\n240 128\n255\n";
    ASSERT_EQ(ppm.size(), header.size() + 240 * 128 * 3);
    EXPECT_EQ(ppm.substr(0, header.size()), header);
    // Pixels are stored row by row, three bytes each, after the header: (10 * 240 + 239) is the
    // last column of row 10, inside the cut capital and marked red, while row 60 in that column
    // lies outside every text.
    EXPECT_EQ(ppm.substr(header.size() + (10 * 240 + 239) * 3, 3), std::string("\xdc\x00\x00", 3));
    EXPECT_EQ(ppm.substr(header.size() + (60 * 240 + 239) * 3, 3), "\xc4\xd4\xbc");

    // ESC Q, the font A and the row "/0" are not commands the display knows; each is recorded with
    // ESC written as \e, and Z comes out at 12 px because the font set by the previous answer's
    // ESC B2 outlives the clear and the rejected font.
    d.Feed(
        "\x1b%\x1bQ\x1b"
        "BA\x1b'/0Z\x03");
    EXPECT_EQ(d.Unknown(), (std::vector<std::string>{"\\eQ", "\\eBA", "\\e'/0"}));
    EXPECT_EQ(d.DisplayText(), (std::vector<std::string>{"@0,0 12px \"Z\""}));
    EXPECT_EQ(d.Answers(), 2u);
}

TEST(NQuireDisplay, GlyphsLightTheirCells) {
    NQuireDisplay d;
    d.Feed(
        "\x1b%\x1b"
        "B0\x1b'00 I\x03");
    int litBlank = 0;
    int litI = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 15; ++x) {
            litBlank += d.Lit(x, y);
            litI += d.Lit(15 + x, y);
        }
    EXPECT_EQ(litBlank, 0);
    EXPECT_GT(litI, 20);
    // A column past the 240-px width reads as unlit.
    EXPECT_FALSE(d.Lit(240, 0));
}

}  // namespace
}  // namespace tellmark
