#pragma once
// Turns the bytes that a price-check unit receives into what its display shows: the clear command
// (ESC %) empties the display, a line command (ESC ' nn text) writes text on line nn; every command
// ends with CR LF. Used by the terminal simulator and by tests that play a unit.
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tellmark {

class DisplayDecoder {
  public:
    // Applies every command that the bytes complete; an unfinished command waits for more bytes.
    void Feed(std::string_view bytes);
    // Forgets the display, the counters and any unfinished command.
    void Reset();

    // The lines written since the last clear, by line number.
    const std::map<int, std::string>& Lines() const { return lines_; }
    // Clear commands seen.
    std::size_t Clears() const { return clears_; }
    // Complete commands seen, of every kind.
    std::size_t Commands() const { return commands_; }
    // Complete commands that are neither clear nor line commands, escaped (see EscapeBytes).
    const std::vector<std::string>& Unknown() const { return unknown_; }
    // Bytes of a command whose CR LF has not arrived yet.
    const std::string& Pending() const { return pending_; }

    // What the display shows, one text per written line in line order, such as
    // "line 00: ITEM NOT FOUND"; bytes outside printable US-ASCII are escaped.
    std::vector<std::string> DisplayText() const;

  private:
    void Apply(std::string_view command);

    std::map<int, std::string> lines_;
    std::size_t clears_ = 0;
    std::size_t commands_ = 0;
    std::vector<std::string> unknown_;
    std::string pending_;
};

// Bytes as printable text: ESC as \e, CR as \r, LF as \n, a backslash doubled, other bytes outside
// printable US-ASCII as \xNN.
std::string EscapeBytes(std::string_view bytes);

}  // namespace tellmark
