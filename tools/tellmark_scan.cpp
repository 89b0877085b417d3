// tellmark-scan: plays a price-check unit. It connects to a Tellmark server, sends every code as a
// unit does (one leading character, the code, CR) and prints what the unit's display would show.
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <asio.hpp>

#include "server/DisplayDecoder.h"

namespace {

using namespace std::chrono_literals;
using tellmark::DisplayDecoder;

struct Options {
    bool raw = false;
    char lead = 'X';
    std::string bind;
    std::chrono::milliseconds idle{500};
    std::chrono::milliseconds timeout{10000};
    std::string host;
    std::string port;
    std::vector<std::string> codes;
    bool codesFromStdin = false;
};

const char* kUsage =
    "Usage: tellmark-scan [--raw] [--lead C] [--bind ADDR] [--wait MS] [--timeout MS]\n"
    "                     HOST PORT [CODE...]\n"
    "\n"
    "Connects to the Tellmark server at HOST PORT (IPv4 or IPv6) and sends every CODE as a\n"
    "price-check unit does: one leading character, the code, CR. With no CODE the codes are read\n"
    "from standard input, one a line. For each code it prints what the unit's display shows.\n"
    "\n"
    "  --raw         print the bytes received, escaped (\\e ESC, \\r CR, \\n LF), one command a "
    "line\n"
    "  --lead C      the leading character sent before each code (default X)\n"
    "  --bind ADDR   the local address to connect from (for example 127.0.0.2)\n"
    "  --wait MS     an answer ends when nothing more arrives for MS milliseconds (default 500)\n"
    "  --timeout MS  how long to wait for the connection and for an answer's first byte\n"
    "                (default 10000)\n"
    "\n"
    "Exit status: 0 when every code was answered, 1 on a refused or dropped connection or a\n"
    "missing answer, 2 on a wrong command line.\n";

std::optional<long> ParseMillis(const std::string& text) {
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < 0)
        return std::nullopt;
    return value;
}

// Returns the error text, empty when the command line is sound.
std::string Parse(int argc, char** argv, Options& o) {
    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (optionsEnded || positional.size() >= 2 || arg.empty() || arg[0] != '-') {
            positional.push_back(arg);
            continue;
        }
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc)
                return std::nullopt;
            return std::string(argv[++i]);
        };
        if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--raw") {
            o.raw = true;
        } else if (arg == "-h" || arg == "--help") {
            std::cout << kUsage;
            std::exit(0);
        } else if (arg == "--lead" || arg == "--bind" || arg == "--wait" || arg == "--timeout") {
            auto v = value();
            if (!v)
                return "option " + arg + " needs a value";
            if (arg == "--lead") {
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
    if (positional.size() < 2)
        return "HOST and PORT are needed";
    o.host = positional[0];
    o.port = positional[1];
    o.codes.assign(positional.begin() + 2, positional.end());
    o.codesFromStdin = o.codes.empty();
    return {};
}

// A blocking-looking client with time limits: every operation runs the context for a bounded time.
class Terminal {
  public:
    // Throws std::runtime_error with the reason.
    void Connect(const Options& o) {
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
            if (local && local->is_v4() != remote.address().is_v4())
                continue;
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
            if (ec == asio::error::operation_aborted)
                ec = asio::error::timed_out;
            if (!ec)
                return;
            lastError = ec.message();
            socket_.close(ec);
        }
        throw std::runtime_error("cannot connect to " + o.host + " port " + o.port + ": " +
                                 lastError);
    }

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
        bytes.append(buffer, n);
        if (ec == asio::error::operation_aborted)
            return n > 0 ? ReadResult::Data : ReadResult::Idle;
        if (ec == asio::error::eof)
            return ReadResult::Closed;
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
        ctx_.restart();
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done && ctx_.run_one_until(deadline) > 0) {
        }
        if (!done) {
            asio::error_code ignored;
            socket_.cancel(ignored);
            ctx_.restart();
            ctx_.run();
        }
    }

    asio::io_context ctx_;
    asio::ip::tcp::socket socket_{ctx_};
};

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

// Sends one code and prints the answer; false (with the reason on stderr) when there is none.
bool Scan(Terminal& terminal, const Options& o, const std::string& code, bool header) {
    terminal.Send(std::string(1, o.lead) + code + "\r", o.timeout);
    std::string bytes;
    std::string error;
    auto result = terminal.Read(bytes, o.timeout, error);
    while (result == Terminal::ReadResult::Data)
        result = terminal.Read(bytes, o.idle, error);

    if (header)
        std::cout << "> " << tellmark::EscapeBytes(code) << '\n';
    if (o.raw) {
        PrintRaw(bytes);
    } else {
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
    std::cout.flush();

    if (result == Terminal::ReadResult::Closed) {
        std::cerr << "tellmark-scan: the server closed the connection"
                  << (bytes.empty() ? " without an answer" : "")
                  << (error.empty() ? "" : ": " + error) << '\n';
        return false;
    }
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
        std::cerr << "tellmark-scan: " << error << "\n\n" << kUsage;
        return 2;
    }
    try {
        Terminal terminal;
        terminal.Connect(options);
        const bool header = options.codesFromStdin || options.codes.size() > 1;
        if (options.codesFromStdin) {
            std::string line;
            while (std::getline(std::cin, line)) {
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                if (!Scan(terminal, options, line, header))
                    return 1;
            }
        } else {
            for (const auto& code : options.codes) {
                if (!Scan(terminal, options, code, header))
                    return 1;
            }
        }
    } catch (const std::exception& e) {
        std::cerr << "tellmark-scan: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
