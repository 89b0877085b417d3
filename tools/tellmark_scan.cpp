// tellmark-scan: plays a price-check unit. It connects to a Tellmark server, sends every code as a
// unit does (the standard unit: one leading character, the code, CR; an NQuire unit: its code-id,
// the code, LF) and prints what the unit's display would show.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <asio.hpp>

#include "server/DisplayDecoder.h"
#include "server/NQuireCodeId.h"
#include "server/NQuireDisplay.h"

namespace {

using namespace std::chrono_literals;
using tellmark::DisplayDecoder;
using tellmark::NQuireCodeId;
using tellmark::NQuireDisplay;

// This limit is used only by Session::Summary, to count answers slower than it.
constexpr auto kUnitDeadline = 1000ms;  // an NQuire unit's default wait for an answer

// Parse fills these options. The defaults give a standard unit with lead 'X', LF as the NQuire
// separator, code-ids on, a 500 ms idle gap and a 10 s timeout.
struct Options {
    bool raw = false;
    bool nquire = false;
    // The separator is read only when building NQuire scans.
    std::string separator = "\n";
    bool codeIds = true;
    std::string image;
    bool times = false;
    char lead = 'X';
    std::string bind;
    // The idle gap is the wait for each read after an answer's first one. For a standard unit it
    // decides where an answer ends.
    std::chrono::milliseconds idle{500};
    // The timeout bounds the connect, each send and the first read of each answer.
    std::chrono::milliseconds timeout{10000};
    std::string host;
    std::string port;
    std::vector<std::string> codes;
    // This is set when no CODE follows HOST and PORT, so the codes are read from stdin.
    bool codesFromStdin = false;
};

const char* kUsage =
    "Usage: tellmark-scan [--terminal standard|nquire] [--raw] [--lead C] [--separator "
    "lf|cr|crlf]\n"
    "                     [--no-code-id] [--image PREFIX] [--times] [--bind ADDR] [--wait MS]\n"
    "                     [--timeout MS] HOST PORT [CODE...]\n"
    "\n"
    "Connects to the Tellmark server at HOST PORT (IPv4 or IPv6) and sends every CODE as a\n"
    "price-check unit does. With no CODE the codes are read from standard input, one a line. For\n"
    "each code it prints what the unit's display shows.\n"
    "\n"
    "The standard unit (the default) sends one leading character, the code and CR, and shows the\n"
    "lines it is sent, such as \"line 02: Price $4.99\".\n"
    "\n"
    "An NQuire unit (--terminal nquire) sends the code-id of the code's symbology, the code and\n"
    "LF, as it does in its factory settings. A CODE may name its symbology, as in ean8:96385074;\n"
    "otherwise 12 digits are UPC-A, 13 digits EAN-13, 8 digits EAN-8, anything else Code128.\n"
    "Symbologies: SYMBOLOGIES.\n"
    "Its display is 240 by 128 pixels; the text drawn on it is printed one run a line, such as\n"
    "@0,48 24px \"Price $4.99\" (x and y of the top left corner, font height), with a mark where\n"
    "text runs past an edge or over other text, and the text that no ESC or ETX has drawn yet.\n"
    "An answer ends with its ETX.\n"
    "\n"
    "  --terminal T  the unit to play: standard or nquire (default standard)\n"
    "  --raw         print the bytes received, escaped (\\e ESC, \\r CR, \\n LF), one command a "
    "line\n"
    "  --lead C      standard: the leading character sent before each code (default X)\n"
    "  --separator S nquire: end each scan with lf, cr or crlf (default lf)\n"
    "  --no-code-id  nquire: send no code-ids\n"
    "  --image PREFIX  nquire: write the display after each answer as PREFIX-N.ppm (N from 1)\n"
    "  --times       print how long each answer took, and a summary at the end\n"
    "  --bind ADDR   the local address to connect from (for example 127.0.0.2)\n"
    "  --wait MS     an answer ends when nothing more arrives for MS milliseconds (default 500;\n"
    "                an NQuire answer ends at its ETX)\n"
    "  --timeout MS  how long to wait for the connection and for an answer's first byte\n"
    "                (default 10000)\n"
    "\n"
    "Exit status: 0 when every code was answered, 1 on a refused or dropped connection or a\n"
    "missing answer, 2 on a wrong command line.\n";

// This builds the usage text with the symbology list put in place of " SYMBOLOGIES". The 12
// characters replaced are that space plus the word, and every name starts with its own space, so
// the line reads "Symbologies: a, b, c." A break plus a one-space indent is put in when the
// characters since the last break plus the next name would pass 80. The "Symbologies:" prefix is
// not counted in that width.
std::string Usage() {
    std::string names;
    std::size_t lineStart = 0;
    for (const auto& symbology : NQuireCodeId::Symbologies()) {
        if (!names.empty())
            names += ",";
        if (names.size() - lineStart + symbology.name.size() > 80) {
            names += "\n ";
            lineStart = names.size();
        }
        names += " ";
        names += symbology.name;
    }
    std::string usage = kUsage;
    usage.replace(usage.find(" SYMBOLOGIES"), 12, names);
    return usage;
}

// The text must be base-10 digits from end to end and not negative. "250" is accepted, while
// "250ms", "" and "-5" give nullopt.
std::optional<long> ParseMillis(const std::string& text) {
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < 0)
        return std::nullopt;
    return value;
}

// Returns the error text, empty when the command line is sound.
std::string Parse(int argc, char** argv, Options& o) {
    // Once HOST and PORT are collected, every later argument is a positional code, so a code
    // starting with "-" needs no "--". An empty argument also counts as positional.
    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (optionsEnded || positional.size() >= 2 || arg.empty() || arg[0] != '-') {
            positional.push_back(arg);
            continue;
        }
        // The lambda moves i onto the value, so the loop's ++i skips it.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc)
                return std::nullopt;
            return std::string(argv[++i]);
        };
        if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--raw") {
            o.raw = true;
        } else if (arg == "--no-code-id") {
            o.codeIds = false;
        } else if (arg == "--times") {
            o.times = true;
        } else if (arg == "-h" || arg == "--help") {
            std::cout << Usage();
            // Help exits the process at once with status 0. No connection is made.
            std::exit(0);
        } else if (arg == "--lead" || arg == "--bind" || arg == "--wait" || arg == "--timeout" ||
                   arg == "--terminal" || arg == "--separator" || arg == "--image") {
            auto v = value();
            if (!v)
                return "option " + arg + " needs a value";
            if (arg == "--terminal") {
                if (*v != "standard" && *v != "nquire")
                    return "option --terminal takes standard or nquire";
                o.nquire = *v == "nquire";
            } else if (arg == "--separator") {
                if (*v == "lf") {
                    o.separator = "\n";
                } else if (*v == "cr") {
                    o.separator = "\r";
                } else if (*v == "crlf") {
                    o.separator = "\r\n";
                } else {
                    return "option --separator takes lf, cr or crlf";
                }
            } else if (arg == "--image") {
                o.image = *v;
            } else if (arg == "--lead") {
                if (v->size() != 1)
                    return "option --lead takes exactly one character";
                o.lead = (*v)[0];
            } else if (arg == "--bind") {
                o.bind = *v;
            } else {
                auto ms = ParseMillis(*v);
                if (!ms)
                    return "option " + arg + " takes a number of milliseconds";
                (arg == "--wait" ? o.idle : o.timeout) = std::chrono::milliseconds(*ms);
            }
        } else {
            return "unknown option " + arg;
        }
    }
    // A missing HOST or PORT is reported as an error text, and main turns it into exit status 2.
    if (positional.size() < 2)
        return "HOST and PORT are needed";
    o.host = positional[0];
    o.port = positional[1];
    // Everything after HOST and PORT is a code, in the order given.
    o.codes.assign(positional.begin() + 2, positional.end());
    o.codesFromStdin = o.codes.empty();
    return {};
}

// A blocking-looking client with time limits: every operation runs the context for a bounded time.
class Terminal {
  public:
    // Throws std::runtime_error with the reason.
    void Connect(const Options& o) {
        // The name is resolved first, then each resolved endpoint is tried in turn, each within
        // o.timeout. The first connection that succeeds returns. If all fail, the last error is
        // thrown.
        asio::error_code ec;
        asio::ip::tcp::resolver resolver(ctx_);
        auto results = resolver.resolve(o.host, o.port, ec);
        if (ec)
            throw std::runtime_error("cannot resolve " + o.host + " " + o.port + ": " +
                                     ec.message());
        std::optional<asio::ip::address> local;
        if (!o.bind.empty()) {
            local = asio::ip::make_address(o.bind, ec);
            if (ec)
                throw std::runtime_error("not an address to bind: " + o.bind);
        }
        std::string lastError = "no address to connect to";
        for (const auto& entry : results) {
            asio::ip::tcp::endpoint remote = entry.endpoint();
            // When a local address is set, endpoints of the other IP family are skipped, since a
            // socket of one family cannot bind an address of the other.
            if (local && local->is_v4() != remote.address().is_v4())
                continue;
            // Each attempt gets a fresh socket, because a failed one is closed below. Binding port
            // 0 lets the system choose the local port.
            socket_ = asio::ip::tcp::socket(ctx_);
            socket_.open(remote.protocol(), ec);
            if (!ec && local)
                socket_.bind(asio::ip::tcp::endpoint(*local, 0), ec);
            if (ec) {
                lastError = ec.message();
                continue;
            }
            bool done = false;
            socket_.async_connect(remote, [&](const asio::error_code& e) {
                ec = e;
                done = true;
            });
            RunFor(o.timeout, done);
            // A connect that RunFor cancelled at its deadline shows up as operation_aborted. It is
            // reported as timed_out instead.
            if (ec == asio::error::operation_aborted)
                ec = asio::error::timed_out;
            if (!ec)
                return;
            lastError = ec.message();
            // The close error goes into ec, which the next attempt overwrites, so it is never
            // reported.
            socket_.close(ec);
        }
        throw std::runtime_error("cannot connect to " + o.host + " port " + o.port + ": " +
                                 lastError);
    }

    // The whole buffer is written. RunFor runs the handler before returning, so the captured
    // locals and the bytes buffer are still alive when it fires.
    void Send(const std::string& bytes, std::chrono::milliseconds timeout) {
        asio::error_code ec;
        bool done = false;
        asio::async_write(socket_, asio::buffer(bytes), [&](const asio::error_code& e, size_t) {
            ec = e;
            done = true;
        });
        RunFor(timeout, done);
        if (ec == asio::error::operation_aborted) {
            throw std::runtime_error("the server does not take the request");
        }
        if (ec)
            throw std::runtime_error("connection lost while sending: " + ec.message());
    }

    // Data means bytes arrived. Idle means the wait ended with none. Closed means end of stream or
    // a socket error.
    enum class ReadResult { Data, Idle, Closed };

    // Reads what arrives within the wait; appends it to bytes.
    ReadResult Read(std::string& bytes, std::chrono::milliseconds wait, std::string& error) {
        char buffer[4096];
        asio::error_code ec;
        std::size_t n = 0;
        bool done = false;
        socket_.async_read_some(asio::buffer(buffer), [&](const asio::error_code& e, size_t k) {
            ec = e;
            n = k;
            done = true;
        });
        RunFor(wait, done);
        // The bytes are appended before the error checks, so anything read is kept whatever ec
        // says.
        bytes.append(buffer, n);
        if (ec == asio::error::operation_aborted)
            return n > 0 ? ReadResult::Data : ReadResult::Idle;
        if (ec == asio::error::eof)
            return ReadResult::Closed;
        // Errors other than end of stream fill error, so the caller can report why the connection
        // closed.
        if (ec) {
            error = ec.message();
            return ReadResult::Closed;
        }
        return ReadResult::Data;
    }

  private:
    // Runs the context until the operation is done or the time is up. An operation still pending
    // then is cancelled (its handler sees operation_aborted) and its handler run, so that no
    // handler outlives the caller's variables.
    void RunFor(std::chrono::milliseconds limit, const bool& done) {
        // The restart is needed because a context that ran out of work stays stopped, and
        // run_one_until would then return at once.
        ctx_.restart();
        auto deadline = std::chrono::steady_clock::now() + limit;
        // Handlers run one at a time until the operation's flag is set. The loop also ends when
        // run_one_until returns 0, which happens at the deadline or when no work is left.
        while (!done && ctx_.run_one_until(deadline) > 0) {
        }
        if (!done) {
            asio::error_code ignored;
            // Only one operation is pending at a time, so after the cancel, run() runs just its
            // aborted handler and then returns.
            socket_.cancel(ignored);
            ctx_.restart();
            ctx_.run();
        }
    }

    // ctx_ is declared before socket_, so it is constructed first and the socket can be built on
    // it.
    asio::io_context ctx_;
    asio::ip::tcp::socket socket_{ctx_};
};

// The bytes are split after each LF, so every printed line ends with its own escaped \n. A tail
// with no LF is printed as the last line. For example, "ab\ncd" prints as "ab\n" and "cd".
void PrintRaw(const std::string& bytes) {
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        end = end == std::string::npos ? bytes.size() : end + 1;
        std::cout << tellmark::EscapeBytes(std::string_view(bytes).substr(start, end - start))
                  << '\n';
        start = end;
    }
}

// The bytes an NQuire unit sends for one scan: the code-id of the code's symbology (named as in
// ean8:96385074, or guessed from the code), the code, the separator.
std::string NQuireScan(const Options& o, const std::string& code) {
    std::string_view text = code;
    const NQuireCodeId::Symbology* symbology = nullptr;
    // Only the text before the first colon is looked up. If it is not a known symbology, the whole
    // text, colon included, is sent as the code and the symbology is guessed from it.
    if (const auto colon = text.find(':'); colon != std::string_view::npos) {
        symbology = NQuireCodeId::Find(text.substr(0, colon));
        if (symbology)
            text.remove_prefix(colon + 1);
    }
    if (!symbology) {
        // The guess goes by length and digits. "012345678905" has 12 digits and becomes upca.
        // "foo:123" has a non-digit and becomes code128.
        const bool digits = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
            return c >= '0' && c <= '9';
        });
        const char* name = "code128";
        if (digits && text.size() == 12) {
            name = "upca";
        } else if (digits && text.size() == 13) {
            name = "ean13";
        } else if (digits && text.size() == 8) {
            name = "ean8";
        }
        symbology = NQuireCodeId::Find(name);
    }
    // With --no-code-id, the scan is just the code followed by the separator.
    std::string out = o.codeIds ? std::string(symbology->codeId) : std::string();
    out += text;
    out += o.separator;
    return out;
}

// What lasts from one scan to the next: the unit's display and the answers' times.
struct Session {
    // The display lasts across scans, so each NQuire answer is drawn over what the earlier answers
    // left.
    NQuireDisplay display;
    // The scan count numbers the PPM images, starting from 1.
    std::size_t scans = 0;
    // One entry is added per answer that brought any bytes.
    std::vector<double> millis;

    // The percentile index is floor(share * n), capped at n - 1. With 10 answers, the median is
    // sorted[5] and the 99th percentile is sorted[9], which is the maximum. Only answers over
    // kUnitDeadline are counted as late.
    void Summary() const {
        if (millis.empty())
            return;
        std::vector<double> sorted = millis;
        std::sort(sorted.begin(), sorted.end());
        auto at = [&sorted](double share) {
            return sorted[std::min(
                sorted.size() - 1,
                static_cast<std::size_t>(share * static_cast<double>(sorted.size())))];
        };
        const auto late = std::count_if(sorted.begin(), sorted.end(), [](double ms) {
            return ms > static_cast<double>(kUnitDeadline.count());
        });
        char line[256];
        std::snprintf(line, sizeof line,
                      "tellmark-scan: %zu answers; answer time min %.3f ms, median %.3f ms, 99th "
                      "percentile %.3f ms, max %.3f ms; %ld over %ld ms\n",
                      sorted.size(), sorted.front(), at(0.5), at(0.99), sorted.back(),
                      static_cast<long>(late), static_cast<long>(kUnitDeadline.count()));
        std::cerr << line;
    }
};

// Sends one code and prints the answer; false (with the reason on stderr) when there is none.
bool Scan(Terminal& terminal, const Options& o, const std::string& code, bool header,
          Session& session) {
    NQuireDisplay& display = session.display;
    ++session.scans;
    const auto sent = std::chrono::steady_clock::now();
    // A standard unit sends the lead, the code and CR. For code 4011 with lead 'X', that is
    // "X4011\r".
    terminal.Send(o.nquire ? NQuireScan(o, code) : std::string(1, o.lead) + code + "\r", o.timeout);
    std::string bytes;
    std::string error;
    // The first read waits the full timeout. Later reads wait only the idle gap.
    auto result = terminal.Read(bytes, o.timeout, error);
    // The answer's time is that of its last byte, not of the wait that shows nothing more comes.
    auto last = std::chrono::steady_clock::now();
    // An NQuire answer ends with its ETX; any other ends when nothing more comes.
    while (result == Terminal::ReadResult::Data &&
           !(o.nquire && bytes.find('\x03') != std::string::npos)) {
        const std::size_t before = bytes.size();
        result = terminal.Read(bytes, o.idle, error);
        if (bytes.size() > before)
            last = std::chrono::steady_clock::now();
    }
    const std::chrono::duration<double, std::milli> took = last - sent;
    // An empty answer adds no time, so timeouts do not skew the summary.
    if (!bytes.empty())
        session.millis.push_back(took.count());

    // The code is echoed only when there are several codes or they come from stdin, so each answer
    // can be told apart.
    if (header)
        std::cout << "> " << tellmark::EscapeBytes(code) << '\n';
    if (o.raw) {
        PrintRaw(bytes);
    } else if (o.nquire) {
        // Unknown() grows across scans because the display persists. Its size before Feed marks
        // where this answer's new entries begin.
        const std::size_t unknown = display.Unknown().size();
        display.Feed(bytes);
        for (const auto& line : display.DisplayText())
            std::cout << line << '\n';
        if (!display.Undrawn().empty())
            std::cout << "not drawn: \"" << tellmark::EscapeBytes(display.Undrawn()) << "\"\n";
        for (std::size_t i = unknown; i < display.Unknown().size(); ++i)
            std::cerr << "tellmark-scan: unknown command: " << display.Unknown()[i] << '\n';
    } else {
        // A fresh decoder is made for each answer, so its unknown and pending commands belong to
        // this answer alone.
        DisplayDecoder decoder;
        decoder.Feed(bytes);
        for (const auto& line : decoder.DisplayText())
            std::cout << line << '\n';
        for (const auto& unknown : decoder.Unknown()) {
            std::cerr << "tellmark-scan: unknown command: " << unknown << '\n';
        }
        if (!decoder.Pending().empty()) {
            std::cerr << "tellmark-scan: unfinished command: "
                      << tellmark::EscapeBytes(decoder.Pending()) << '\n';
        }
    }
    if (o.times && !bytes.empty()) {
        char line[64];
        std::snprintf(line, sizeof line, "answered in %.3f ms\n", took.count());
        std::cout << line;
    }
    // The flush makes the answer appear before any error on stderr and before the next scan
    // blocks.
    std::cout.flush();
    if (o.nquire && !o.image.empty()) {
        // An image is written after each NQuire scan, even one that got no answer, and the file
        // number follows the scan count.
        const std::string path = o.image + "-" + std::to_string(session.scans) + ".ppm";
        std::ofstream(path, std::ios::binary) << display.Ppm();
    }

    // A closed connection fails the scan even when an answer arrived and was printed.
    if (result == Terminal::ReadResult::Closed) {
        std::cerr << "tellmark-scan: the server closed the connection"
                  << (bytes.empty() ? " without an answer" : "")
                  << (error.empty() ? "" : ": " + error) << '\n';
        return false;
    }
    // Idle with no bytes at all means the first read ran out its timeout.
    if (bytes.empty()) {
        std::cerr << "tellmark-scan: no answer within " << o.timeout.count() << " ms\n";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (std::string error = Parse(argc, argv, options); !error.empty()) {
        std::cerr << "tellmark-scan: " << error << "\n\n" << Usage();
        return 2;
    }
    Session session;
    int status = 0;
    try {
        Terminal terminal;
        terminal.Connect(options);
        // Code headers are printed when the codes come from stdin or when more than one code is
        // given.
        const bool header = options.codesFromStdin || options.codes.size() > 1;
        auto scan = [&](const std::string& code) {
            return Scan(terminal, options, code, header, session);
        };
        if (options.codesFromStdin) {
            std::string line;
            // Reading stops after the first failed scan. A trailing CR is dropped so CRLF input
            // works, and an empty line is still sent as a code.
            while (status == 0 && std::getline(std::cin, line)) {
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                if (!scan(line))
                    status = 1;
            }
        } else {
            for (const auto& code : options.codes) {
                if (!scan(code)) {
                    status = 1;
                    break;
                }
            }
        }
    } catch (const std::exception& e) {
        std::cerr << "tellmark-scan: " << e.what() << '\n';
        status = 1;
    }
    if (options.times)
        session.Summary();
    return status;
}
