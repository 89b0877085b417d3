/*
 * Tests DisplayDecoder, which takes the bytes sent to a unit in pieces of any size and keeps the
 * display they describe. ESC % clears the display, ESC ' followed by two digits sets a numbered
 * line, and CR LF ends a command. Bytes that form no known command go to Unknown, an unfinished
 * command waits in Pending, and counters keep the number of clears and commands. The last tests
 * decode TerminalAnswer::Build output and check EscapeBytes, which shows raw bytes readably.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/DisplayDecoder.h"
#include "server/TerminalAnswer.h"

using tellmark::DisplayDecoder;
using tellmark::EscapeBytes;

namespace {

const std::string kNotFound =
    "\x1b%\r\n"
    "\x1b'00ITEM NOT FOUND\r\n"
    "\x1b'02Please contact a\r\n"
    "\x1b'03store associate\r\n";

const std::vector<std::string> kNotFoundDisplay = {
    "line 00: ITEM NOT FOUND", "line 02: Please contact a", "line 03: store associate"};

}  // namespace

// Chunks of the whole size, of 1 and of 5 must all give the same display, so the decoder must
// carry a partial command over from one Feed call to the next.
TEST(DisplayDecoder, NotFoundAnswerWhateverTheSegmentation) {
    // Whole, byte by byte, and split inside the ESC and inside the CR LF.
    for (std::size_t chunk : {kNotFound.size(), std::size_t{1}, std::size_t{5}}) {
        SCOPED_TRACE(chunk);
        DisplayDecoder d;
        for (std::size_t i = 0; i < kNotFound.size(); i += chunk)
            d.Feed(kNotFound.substr(i, chunk));
        EXPECT_EQ(d.DisplayText(), kNotFoundDisplay);
        EXPECT_EQ(d.Clears(), 1u);
        // Four commands: one clear and three line commands.
        EXPECT_EQ(d.Commands(), 4u);
        EXPECT_TRUE(d.Pending().empty());
        EXPECT_TRUE(d.Unknown().empty());
    }
}

TEST(DisplayDecoder, ClearEmptiesTheDisplayAndLinesKeepTheirTextWhole) {
    DisplayDecoder d;
    d.Feed(kNotFound);
    // The sale answer: an empty line command is still a line; blanks and the rest are kept.
    d.Feed(
        "\x1b%\r\n\x1b'00FLASHLIGHT\r\n\x1b'01\r\n\x1b'02Regular Price $4.99\r\n"
        "\x1b'04Sale Price  $3.99 \r\n");
    EXPECT_EQ(d.DisplayText(), (std::vector<std::string>{"line 00: FLASHLIGHT", "line 01: ",
                                                         "line 02: Regular Price $4.99",
                                                         "line 04: Sale Price  $3.99 "}));
    EXPECT_EQ(d.Clears(), 2u);
}

TEST(DisplayDecoder, UnknownAndUnfinishedCommandsAreKeptApart) {
    DisplayDecoder d;
    // The input mixes text without ESC, a line number that is not two digits, a non-ASCII byte,
    // and a final command that has its CR but not yet its LF.
    d.Feed("\x1b%\r\nhello\r\n\x1b'0xbad\r\n\x1b'01caf\xe9\r\n\x1b'02no end\r");
    // Unknown items are stored in EscapeBytes form, with ESC shown as backslash e.
    EXPECT_EQ(d.Unknown(), (std::vector<std::string>{"hello", "\\e'0xbad"}));
    // The display text shows the byte 0xE9 escaped.
    EXPECT_EQ(d.DisplayText(), (std::vector<std::string>{"line 01: caf\\xe9"}));
    // A CR alone does not end a command, so the line waits until the LF comes in the next Feed.
    EXPECT_EQ(d.Pending(), "\x1b'02no end\r");
    d.Feed("\n");
    EXPECT_EQ(d.Lines().at(2), "no end");
    // Reset clears the lines and the counters alike.
    d.Reset();
    EXPECT_TRUE(d.Lines().empty());
    EXPECT_EQ(d.Commands(), 0u);
}

TEST(DisplayDecoder, ShowsWhatTheServerAnswers) {
    tellmark::HeldSettings settings;  // the polling source: price shapes
    tellmark::LookupResult sale;
    sale.found = true;
    sale.description = "FLASHLIGHT";
    sale.price = "$4.99";
    sale.onSale = true;
    sale.salePrice = "$3.99";
    DisplayDecoder d;
    d.Feed(tellmark::TerminalAnswer::Build(sale, settings));
    EXPECT_EQ(d.DisplayText(),
              (std::vector<std::string>{"line 00: FLASHLIGHT", "line 02: Regular Price $4.99",
                                        "line 04: Sale Price $3.99"}));
    // A default LookupResult counts as not found, so Build gives the same not-found answer as the
    // server.
    d.Feed(tellmark::TerminalAnswer::Build({}, settings));
    EXPECT_EQ(d.DisplayText(), kNotFoundDisplay);
    EXPECT_EQ(d.Clears(), 2u);
    EXPECT_TRUE(d.Unknown().empty());
}

TEST(DisplayDecoder, EscapeBytes) {
    // Backslashes are doubled, ESC, CR and LF get letter escapes, and the other control bytes,
    // 0x7f included, become two lowercase hex digits.
    EXPECT_EQ(EscapeBytes(std::string("\x1b'00A\\B\r\n\x01\x7f", 11)),
              "\\e'00A\\\\B\\r\\n\\x01\\x7f");
}
