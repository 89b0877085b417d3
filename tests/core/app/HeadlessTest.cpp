// The headless program end to end: tellmark --headless as a child process, played against with
// tellmark-scan; and the HeadlessServer class in process.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <asio.hpp>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <regex>
#include <streambuf>
#include <string>
#include <thread>

#include "app/HeadlessServer.h"
#include "app/SystemMessage.h"
#include "engine/Database.h"
#include "engine/Query.h"
#include "platform/IniFile.h"
#include "tables/ItemsTable.h"
#include "testkit/ChildProcess.h"
#include "testkit/LoopbackClient.h"
#include "testkit/TempDir.h"

using namespace std::chrono_literals;
using tellmark::test::ChildProcess;
using tellmark::test::RunProgram;
using tellmark::test::TempDir;
using tellmark::test::WriteFileBytes;

namespace {

// TELLMARK_BINARY_DIR comes from the build, so the tests run the programs built alongside them.
const std::string kTellmark = std::string(TELLMARK_BINARY_DIR) + "/src/app/tellmark";
const std::string kScan = std::string(TELLMARK_BINARY_DIR) + "/tools/tellmark-scan";
const std::string kUnits = std::string(TELLMARK_BINARY_DIR) + "/tools/tellmark-units";
const std::string kDemo = std::string(TELLMARK_BINARY_DIR) + "/tools/tellmark-demo";

// How tellmark-scan prints an answer without --raw: one "line NN:" entry for each display line
// drawn; rawAnswer further down shows the bytes behind it.
const std::string kNotFoundDisplay =
    "line 00: ITEM NOT FOUND\nline 02: Please contact a\nline 03: store associate\n";

// An item-table store whose table answers nothing, on an ephemeral port, with 127.0.0.1 and ::1
// registered.
std::string ItemTableSettings(const TempDir& dir) {
    // An empty TMItems.dat makes the items table exist but hold nothing, so every scan is answered
    // not found; DataPath below points at this same folder.
    WriteFileBytes(dir / "TMItems.dat", "");
    // Port=0 lets the system choose a free port, which the test reads back from the start line
    // through ServedPort.
    return "[Server]\nPort=0\nUseKestrelPrice=0\nUseTicketOption=1\n"
           "[TicketOptions]\nDataPath=" +
           dir.path().string() +
           "\n"
           "[PEER 127.0.0.1]\nIPAddress=127.0.0.1\nUnitLocation=Front\nStoreName=Test Store\n"
           "[PEER ::1]\nIPAddress=::1\nStoreName=Six Store\n";
}

// Waits for the start line on stderr and returns the port served, 0 when it did not come.
int ServedPort(ChildProcess& child) {
    // Waits for the end of the start line so that the whole line, port included, is there before
    // the regex runs; 0 on a 20 s timeout or no match, which callers turn into a failed assertion.
    if (!child.WaitForStderr("); Ctrl+C", 20s))
        return 0;
    std::smatch m;
    std::string err = child.Stderr();
    if (!std::regex_search(err, m, std::regex("serving on port ([0-9]+)")))
        return 0;
    return std::stoi(m[1]);
}

// An output stream whose text can be read while another thread writes it.
class SharedText : public std::streambuf {
  public:
    // Returns a copy taken under the lock, so the test thread can read while server threads go on
    // writing.
    std::string Text() const {
        std::lock_guard lock(mu_);
        return text_;
    }
    // Polls every 5 ms, 2000 times, about 10 s in all, and returns false when the text never
    // appears.
    bool WaitFor(const std::string& text) const {
        for (int i = 0; i < 2000; ++i) {
            if (Text().find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

  protected:
    // No put area is ever set, so every single-character write arrives here; eof is not stored,
    // and returning c rather than eof tells the stream the write succeeded.
    int overflow(int c) override {
        if (c != traits_type::eof()) {
            std::lock_guard lock(mu_);
            text_ += static_cast<char>(c);
        }
        return c;
    }
    // Bulk writes append under the same mutex, so Text sees a write either whole or not at all.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        std::lock_guard lock(mu_);
        text_.append(s, static_cast<std::size_t>(n));
        return n;
    }

  private:
    // Mutable so that the const Text and WaitFor can lock it.
    mutable std::mutex mu_;
    std::string text_;
};

// Probes whether an IPv6 socket can bind to ::1 on a free port; errors land in ec instead of being
// thrown, bind is skipped when open already failed, and the test then leaves out its ::1 scan.
bool CanUseIpv6Loopback() {
    asio::io_context ctx;
    asio::ip::tcp::acceptor acceptor(ctx);
    asio::error_code ec;
    acceptor.open(asio::ip::tcp::v6(), ec);
    if (!ec)
        acceptor.bind({asio::ip::make_address("::1"), 0}, ec);
    return !ec;
}

}  // namespace

TEST(PlainLineBreaks, TurnsMessageLineBreaksIntoNewlines) {
    // Each "\n\r" pair becomes one "\n": "A.\n\r\n\rB\n\rC" splits into A., \n\r, \n\r, B, \n\r, C
    // and gives "A.\n\nB\nC"; a "\r\n" is left as it is by PlainLineBreaks, while PlainText also
    // turns it into "\n" but keeps a lone "\r".
    EXPECT_EQ(tellmark::PlainLineBreaks("A.\n\r\n\rB\n\rC"), "A.\n\nB\nC");
    EXPECT_EQ(tellmark::PlainLineBreaks("in \n\rPrefs\r\n"), "in \nPrefs\r\n");
    EXPECT_EQ(tellmark::PlainLineBreaks("Error opening server."), "Error opening server.");
    EXPECT_EQ(tellmark::PlainText("A.\r\n\r\nB\n\rC\r\nD\rE"), "A.\n\nB\nC\nD\rE");
}

TEST(Headless, ServesScansAndStopsOnSigterm) {
    TempDir dir;
    WriteFileBytes(dir / "tellmark.INI", ItemTableSettings(dir));
    ChildProcess server({kTellmark, "--headless", "--settings", (dir / "tellmark.INI").string()});
    // The child chose its own port; it is read from its start line.
    const int port = ServedPort(server);
    ASSERT_NE(port, 0) << server.Stderr();
    const std::string portText = std::to_string(port);

    auto scan = RunProgram({kScan, "127.0.0.1", portText, "123"});
    EXPECT_EQ(scan.status, 0) << scan.err;
    EXPECT_EQ(scan.out, kNotFoundDisplay);
    // The scan log goes to stdout as "code, result, store", one line a scan.
    EXPECT_TRUE(server.WaitForStdout("123, Item not found, Test Store\n", 10s)) << server.Stdout();

    // Several codes on one connection, each answered in turn; --raw shows the bytes.
    auto two = RunProgram({kScan, "--raw", "--lead", "Q", "127.0.0.1", portText, "7", "8"});
    EXPECT_EQ(two.status, 0) << two.err;
    // With --raw each answer line is printed escaped, ESC as \e and CR, LF as \r, \n, one answer
    // line per output line; each code's block starts with "> code".
    const std::string rawAnswer =
        "\\e%\\r\\n\n\\e'00ITEM NOT FOUND\\r\\n\n\\e'02Please contact a\\r\\n\n"
        "\\e'03store associate\\r\\n\n";
    EXPECT_EQ(two.out, "> 7\n" + rawAnswer + "> 8\n" + rawAnswer);
    EXPECT_TRUE(server.WaitForStdout("7, Item not found, Test Store\n8, Item not found", 10s));

    // ::1 is registered as Six Store, so the log line for this scan names that store.
    if (CanUseIpv6Loopback()) {
        auto six = RunProgram({kScan, "::1", portText, "66"});
        EXPECT_EQ(six.status, 0) << six.err;
        EXPECT_EQ(six.out, kNotFoundDisplay);
        EXPECT_TRUE(server.WaitForStdout("66, Item not found, Six Store\n", 10s));
    }

    // An address that is not registered gets no answer and leaves no log line.
    auto stranger =
        RunProgram({kScan, "--bind", "127.0.0.2", "--timeout", "1000", "127.0.0.1", portText, "5"});
    EXPECT_EQ(stranger.status, 1);
    EXPECT_EQ(stranger.out, "");
    EXPECT_NE(stranger.err.find("tellmark-scan: "), std::string::npos);

    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(20s), 0) << server.Stderr();
    // The stranger's code 5 never reached the scan log, checked once the log is complete after
    // exit.
    EXPECT_EQ(server.Stdout().find("5, Item not found"), std::string::npos) << server.Stdout();
    EXPECT_NE(server.Stderr().find("Tellmark stopped."), std::string::npos);

    // Nobody listens any more: the connection is refused.
    auto refused = RunProgram({kScan, "127.0.0.1", portText, "1"});
    // With the server gone, tellmark-scan exits 1 reporting that it cannot connect.
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("cannot connect"), std::string::npos) << refused.err;
}

// A service manager's notify socket: a datagram socket bound to name ("@" first: abstract).
class NotifySocket {
  public:
    // A leading '@' is replaced by a NUL, making the name abstract; the address length counts only
    // offsetof plus the name's bytes, because for an abstract name any trailing zero bytes would
    // be part of the name.
    explicit NotifySocket(const std::string& name) {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        name.copy(address.sun_path, sizeof address.sun_path - 1);
        if (name[0] == '@')
            address.sun_path[0] = '\0';
        bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address),
                        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size())) == 0;
    }
    ~NotifySocket() { ::close(fd_); }
    bool Bound() const { return bound_; }
    // The next datagram, or "" when none comes within 20 s.
    std::string Next() {
        // Waits up to 20000 ms for one datagram; a timeout or poll error gives "", and a datagram
        // over 512 bytes is cut to its first 512.
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 20000) != 1)
            return "";
        char buffer[512];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "";
    }

  private:
    int fd_;
    bool bound_ = false;
};

TEST(Headless, TellsTheServiceManagerWhenReadyAndWhenStopping) {
    TempDir dir;
    WriteFileBytes(dir / "tellmark.INI", ItemTableSettings(dir));
    // A socket file in the temp folder and an abstract name that the process id makes unique to
    // this test process.
    for (const std::string& name :
         {(dir / "notify").string(), "@tellmark-test-" + std::to_string(::getpid())}) {
        SCOPED_TRACE(name);
        NotifySocket manager(name);
        ASSERT_TRUE(manager.Bound());
        ::setenv("NOTIFY_SOCKET", name.c_str(), 1);
        ChildProcess server(
            {kTellmark, "--headless", "--settings", (dir / "tellmark.INI").string()});
        ::unsetenv("NOTIFY_SOCKET");

        // Ready means serving: the port is open by then.
        const std::string ready = manager.Next();
        std::smatch m;
        // regex_match needs the whole datagram to be READY=1, a newline and the status with the
        // port; the scan on that port right after shows the port was open when ready was sent.
        ASSERT_TRUE(
            std::regex_match(ready, m, std::regex("READY=1\nSTATUS=Serving on port (\\d+)")))
            << ready << server.Stderr();
        auto scan = RunProgram({kScan, "127.0.0.1", m[1].str(), "123"});
        EXPECT_EQ(scan.out, kNotFoundDisplay) << scan.err;

        server.Signal(SIGTERM);
        // STOPPING=1 arrives after SIGTERM and before the exit status is read.
        EXPECT_EQ(manager.Next(), "STOPPING=1");
        EXPECT_EQ(server.Wait(20s), 0) << server.Stderr();
    }
}

// Units registered or removed with tellmark-units reach a running headless server on SIGHUP,
// through the preferences' hand-over, and the connections of the other units stay.
TEST(Headless, SighupTakesTheUnitsOfTheFileWithoutDroppingConnections) {
    TempDir dir;
    const std::string settings = (dir / "tellmark.INI").string();
    WriteFileBytes(dir / "tellmark.INI", ItemTableSettings(dir));
    ChildProcess server({kTellmark, "--headless", "--settings", settings});
    const int port = ServedPort(server);
    ASSERT_NE(port, 0) << server.Stderr();
    const std::string portText = std::to_string(port);
    // A lead character, the code and a CR, the framing the server answers.
    const std::string request = "X123\r";

    tellmark::test::LoopbackClient first(static_cast<std::uint16_t>(port));
    first.Send(request);
    ASSERT_NE(first.Read(80, 10s).find("ITEM NOT FOUND"), std::string::npos);

    // tellmark-units writes the new unit into the settings file and tells the user to send SIGHUP;
    // the running server is not told.
    auto add = RunProgram({kUnits, "--settings", settings, "add", "--ip", "127.0.0.5", "--location",
                           "Aisle 5", "--store", "Mall"});
    ASSERT_EQ(add.status, 0) << add.err;
    EXPECT_NE(add.out.find("SIGHUP"), std::string::npos) << add.out;
    auto before =
        RunProgram({kScan, "--bind", "127.0.0.5", "--timeout", "1000", "127.0.0.1", portText, "5"});
    EXPECT_EQ(before.status, 1);  // not served until the server is told

    server.Signal(SIGHUP);
    ASSERT_TRUE(server.WaitForStderr("Settings reloaded from " + settings + ": 3 units", 10s))
        << server.Stderr();
    auto after = RunProgram({kScan, "--bind", "127.0.0.5", "127.0.0.1", portText, "5"});
    EXPECT_EQ(after.status, 0) << after.err;
    EXPECT_TRUE(server.WaitForStdout("5, Item not found, Mall\n", 10s)) << server.Stdout();
    // The connection opened before the reload is still answered.
    first.Send(request);
    EXPECT_NE(first.Read(80, 10s).find("ITEM NOT FOUND"), std::string::npos);

    // A unit removed is served no more; a file that cannot be read changes nothing.
    ASSERT_EQ(RunProgram({kUnits, "--settings", settings, "remove", "127.0.0.1"}).status, 0);
    server.Signal(SIGHUP);
    ASSERT_TRUE(server.WaitForStderr(": 2 units", 10s)) << server.Stderr();
    first.Send(request);
    std::string rest;
    EXPECT_TRUE(first.WaitClosed(rest, 10s));
    std::filesystem::rename(dir / "tellmark.INI", dir / "moved.INI");
    server.Signal(SIGHUP);
    ASSERT_TRUE(server.WaitForStderr("Settings not reloaded: " + settings + " is missing.", 10s))
        << server.Stderr();
    EXPECT_EQ(RunProgram({kScan, "--bind", "127.0.0.5", "127.0.0.1", portText, "6"}).status, 0);

    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(20s), 0) << server.Stderr();
}

TEST(Headless, MissingPollingDataPathIsReportedAndServingGoesOn) {
    // UseKestrelPrice=1 with a polling folder holding no KestrelPolling.txt: the message goes to
    // stderr but the server still serves.
    TempDir dir;  // a polling folder without KestrelPolling.txt
    WriteFileBytes(dir / "t.INI", "[KestrelPolling]\nPath=" + dir.path().string() +
                                      "\n[Server]\nPort=0\nUseKestrelPrice=1\n");
    // The "--settings=FILE" form is accepted as well as "--settings FILE".
    ChildProcess server({kTellmark, "--headless", "--settings=" + (dir / "t.INI").string()});
    EXPECT_NE(ServedPort(server), 0) << server.Stderr();
    EXPECT_NE(server.Stderr().find("Missing Kestrel Polling Data Path.\n\nYou must run Kestrel "
                                   "Polling before\nrunning the Tellmark program.\n"),
              std::string::npos)
        << server.Stderr();
    // SIGINT ends the server with status 0, as SIGTERM does.
    server.Signal(SIGINT);
    EXPECT_EQ(server.Wait(20s), 0) << server.Stderr();
}

TEST(Headless, FailingStartExitsNonZeroWithTheMessage) {
    asio::io_context ctx;
    // This acceptor keeps a port bound for the whole loop, so the "port in use" case has a port
    // known to be taken.
    asio::ip::tcp::acceptor busy(ctx, {asio::ip::tcp::v4(), 0});
    const std::string busyPort = std::to_string(busy.local_endpoint().port());

    struct Case {
        const char* name;
        std::string settings;  // empty: no settings file at all
        std::string message;
    };
    const Case cases[] = {
        {"no settings file", "",
         "Missing Kestrel Polling path!!\n\nYou must enter the Kestrel Polling path in "
         "\nPreferences before activating the server.\n"},
        {"items table missing", "[Server]\nPort=0\nUseKestrelPrice=0\nUseTicketOption=1\n",
         "Items table does not exist.\n\nYou must go to Tools|Preferences|Price/Ticket "
         "Option\nand set up your items table.\n"},
        {"no port", "[KestrelPolling]\nPath=/nonexistent\n",
         "Missing Server Port\n\nYou must enter the Server Port in\nProperties before activating "
         "the server.\n"},
        {"port not a number", "[KestrelPolling]\nPath=/nonexistent\n[Server]\nPort=9101x\n",
         "Error opening server.\n\nPort 9101x: Not a number.\n"},
        {"port in use", "[KestrelPolling]\nPath=/nonexistent\n[Server]\nPort=" + busyPort + "\n",
         "Error opening server.\n\nPort " + busyPort + ": Address already in use.\n"},
        {"settings file not text", std::string("[Server]\nPort=0\nUseKestrelPrice=0\n") + '\0',
         "\nNot a text file.\n\nTellmark neither uses nor changes this file. Correct it and start "
         "Tellmark again.\n"},
        {"unknown terminal",
         "[KestrelPolling]\nPath=/nonexistent\n[Server]\nPort=0\n"
         "[PEER 10.0.0.7]\nTerminal=NQuire\n[PEER 10.0.0.9]\nUnitLocation=Aisle "
         "3\nTerminal=Zebra\n",
         "Unknown terminal \"Zebra\" for the unit 10.0.0.9 (Aisle 3).\n\nThe unit's Terminal "
         "setting must be Standard or NQuire\nbefore activating the server.\n"},
    };
    // Each case gets a fresh folder; for an empty settings text no t.INI is written, so the file
    // is missing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (!c.settings.empty())
            WriteFileBytes(dir / "t.INI", c.settings);
        auto run = RunProgram({kTellmark, "--headless", "--settings", (dir / "t.INI").string()});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // Said once, with the file's path when it is the settings file that is wrong.
        EXPECT_EQ(run.err.find(c.message), run.err.rfind(c.message)) << run.err;
        // Only the not-text case must start stderr with "Unable to read the settings file" and the
        // path; every other case must not have that text at position 0.
        EXPECT_EQ(
            run.err.find("Unable to read the settings file\n" + (dir / "t.INI").string()) == 0,
            std::string(c.name) == "settings file not text")
            << run.err;
        // No failing start gets as far as the start line.
        EXPECT_EQ(run.err.find("serving on port"), std::string::npos) << run.err;
    }
}

TEST(Headless, CommandLineExits) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;  // texts that must appear
    };
    // Usage errors exit 2, --help and --version exit 0.
    const Case cases[] = {
        {{kTellmark, "--bogus"}, 2, "", "tellmark: unknown option --bogus\n\nUsage: tellmark"},
        {{kTellmark, "--headless", "--settings"}, 2, "", "Usage: tellmark"},
        {{kTellmark, "--help"}, 0, "Usage: tellmark", ""},
        {{kTellmark, "--version"}, 0, "tellmark 1.1.1.12\n", ""},
        {{kScan, "127.0.0.1"}, 2, "", "Usage: tellmark-scan"},
        {{kScan, "--lead", "XY", "127.0.0.1", "1"}, 2, "", "--lead"},
        {{kScan, "--terminal", "zebra", "127.0.0.1", "1"}, 2, "", "--terminal"},
        {{kScan, "--separator", "lfcr", "127.0.0.1", "1"}, 2, "", "--separator"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        auto run = RunProgram(c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        // An empty expected text is found at position 0 of any output, so an empty out or err in a
        // case checks nothing.
        EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
}

TEST(HeadlessServer, LogsEveryScanToItsOutputAndStops) {
    TempDir dir;
    WriteFileBytes(dir / "t.INI", ItemTableSettings(dir));
    SharedText outText;
    SharedText errText;
    // Streams over SharedText, so the test thread can read what the server's threads write.
    std::ostream out(&outText);
    std::ostream err(&errText);
    {
        tellmark::HeadlessServer server(dir / "t.INI", out, err);
        ASSERT_TRUE(server.Start());
        ASSERT_TRUE(server.Active());
        // Read right after Start returns, with no wait, so the start line must already be written
        // by then.
        EXPECT_NE(errText.Text().find("Tellmark serving on port " + std::to_string(server.Port())),
                  std::string::npos)
            << errText.Text();

        asio::io_context ctx;
        asio::ip::tcp::socket socket(ctx);
        socket.connect({asio::ip::make_address("127.0.0.1"), server.Port()});
        const std::string notFound =
            "\x1b%\r\n\x1b'00ITEM NOT FOUND\r\n\x1b'02Please contact a\r\n"
            "\x1b'03store associate\r\n";
        // The second request has an LF inside it; only the CR ends it, so its code is "a\nb".
        for (const char* request : {"X41\r", "Xa\nb\r"}) {
            asio::write(socket, asio::buffer(std::string(request)));
            // Reads exactly as many bytes as the not-found answer has.
            std::string answer(notFound.size(), '\0');
            asio::read(socket, asio::buffer(answer));
            EXPECT_EQ(answer, notFound);
        }
        // The log line follows the answer; a line break inside a code stays on one line.
        EXPECT_TRUE(outText.WaitFor("a\\nb, Item not found"));
        // Each log line follows its answer, so after the wait both lines are there; the LF inside
        // a code is written as a backslash and n.
        EXPECT_EQ(outText.Text(),
                  "41, Item not found, Test Store\na\\nb, Item not found, Test Store\n");
        server.Stop();
        EXPECT_FALSE(server.Active());
        // A second Stop must neither fail nor write another "Tellmark stopped." line, which the
        // check after the block counts.
        server.Stop();  // a second stop does nothing
    }
    // find equal to rfind: at most one "Tellmark stopped." line, and the next check makes it
    // exactly one.
    EXPECT_EQ(errText.Text().find("Tellmark stopped.\n"),
              errText.Text().rfind("Tellmark stopped.\n"));
    EXPECT_NE(errText.Text().find("Tellmark stopped.\n"), std::string::npos) << errText.Text();
}

// An NQuire unit in its factory framing (code-id, code, LF) and marked Terminal=NQuire, played by
// tellmark-scan against the demo with more items, one per symbology: 300 scans on one connection,
// each answered with its item, every line drawn whole.
TEST(Headless, NQuireUnitGetsEveryScanOfEverySymbologyRight) {
    TempDir dir;
    // tellmark-demo writes a settings file and a data folder into dir; the port is then set to 0
    // so the system chooses one.
    ASSERT_EQ(RunProgram({kDemo, dir.path().string()}).status, 0);
    tellmark::IniFile(dir / "tellmark.INI").WriteString("Server", "Port", "0");

    struct Item {
        std::string scan;  // as tellmark-scan takes it
        std::string barcode;
        std::string description;  // empty: not in the table
    };
    std::vector<Item> items = {
        {"ean13:4006381333931", "4006381333931", "PENCIL SET 12 COLOURS"},
        {"ean8:96385074", "96385074", "CHEWING GUM MINT"},
        {"upce:01234565", "01234565", "SODA CAN"},
        {"code128:TM-10001", "TM-10001", "GARDEN HOSE 50 FT HEAVY DUTY"},
        {"gs1-128:0109501101530003", "0109501101530003", "CASE OF WATER"},
        {"code39:CODE39-A", "CODE39-A", "SHELF LABEL"},
        {"codabar:A40156B", "A40156B", "LIBRARY BOOK"},
        {"i2of5:00123456", "00123456", "CARTON"},
        {"code93:C93XY", "C93XY", "SPARE PART"},
        {"itf14:10012345678902", "10012345678902", "OUTER CASE"},
        {"databar:0100012345678905", "0100012345678905", "APPLES PER LB"},
        {"isbn:9780306406157", "9780306406157", "PAPERBACK BOOK"},
        {"qr:https://tellmark.test/p/1", "https://tellmark.test/p/1", "QR COUPON ITEM"},
        {"datamatrix:DM-77", "DM-77", "DRILL BIT SET"},
        {"pdf417:PDF417 DATA", "PDF417 DATA", "GIFT CARD"},
        {"aztec:AZ-9", "AZ-9", "BOARDING PASS HOLDER"},
        {"F1234", "F1234", "LOOKS LIKE EAN-13"},  // sent as Code128: #F1234
        {"ean13:0000000000000", "", ""},
    };
    {
        tellmark::Database db((dir / "data").string());
        std::vector<tellmark::ItemRow> rows;
        for (const Item& item : items) {
            // Items without a description stand for codes not in the table and get no row; the
            // rest are numbered 1001, 1002, ... in the order added.
            if (!item.description.empty())
                rows.push_back({1001 + static_cast<std::int32_t>(rows.size()), item.barcode,
                                item.description, "", 1.5, std::nullopt, std::nullopt});
        }
        // The demo's own items, scanned as UPC-A where they have 12 digits.
        tellmark::Query demo(db);
        tellmark::ItemsTable::SelectAll(demo);
        demo.Open();
        for (; !demo.Eof(); demo.Next()) {
            const tellmark::ItemRow row = tellmark::ItemsTable::Read(demo);
            // The text expected on the display: DisplayDesc when set, otherwise Description.
            const std::string& text = row.DisplayDesc.empty() ? row.Description : row.DisplayDesc;
            // The demo's items are scanned by their bare barcode, with no symbology prefix.
            items.push_back({row.Barcode, row.Barcode, text});
        }
        // Inserted after the demo's rows were read, so the rows added here are not put into items
        // twice.
        tellmark::ItemsTable::Insert(db, rows);
        ASSERT_GT(items.size(), 50u);
    }

    ChildProcess server({kTellmark, "--headless", "--settings", (dir / "tellmark.INI").string()});
    const int port = ServedPort(server);
    ASSERT_NE(port, 0) << server.Stderr();
    std::vector<std::string> args = {kScan,       "--terminal", "nquire",    "--bind",
                                     "127.0.0.2", "--times",    "127.0.0.1", std::to_string(port)};
    const std::size_t scans = 300;
    // The 300 scans cycle through items, so scan i is checked against items[i % items.size()].
    for (std::size_t i = 0; i < scans; ++i)
        args.push_back(items[i % items.size()].scan);
    auto run = RunProgram(args, 60s);
    EXPECT_EQ(run.status, 0) << run.err;
    std::cout << "[ timing   ] " << run.err;

    // The output, one block a scan: its header, the runs drawn, its time.
    std::vector<std::string> blocks;
    std::size_t at = 0;
    // Each block runs from "> " up to and including the newline before the next "\n> ": for ">
    // a\nX\n> b\nY\n" the blocks are "> a\nX\n" and "> b\nY\n"; npos as the length takes the rest
    // of the output.
    while ((at = run.out.find("> ", at)) != std::string::npos) {
        const std::size_t next = run.out.find("\n> ", at);
        blocks.push_back(run.out.substr(at, next == std::string::npos ? next : next + 1 - at));
        at = next == std::string::npos ? run.out.size() : next + 1;
    }
    ASSERT_EQ(blocks.size(), scans) << run.out;
    for (std::size_t i = 0; i < scans; ++i) {
        const Item& item = items[i % items.size()];
        SCOPED_TRACE(blocks[i]);
        // The header is "> ", the scan text and a newline, scan.size() + 3 characters.
        ASSERT_EQ(blocks[i].substr(0, item.scan.size() + 3), "> " + item.scan + "\n");
        // The item table's first line: 17 characters.
        std::string first = item.description.empty() ? "ITEM NOT FOUND" : item.description;
        // Display lines hold 17 characters: "GARDEN HOSE 50 FT HEAVY DUTY" is cut to "GARDEN HOSE
        // 50 FT", and any spaces left at the cut are trimmed.
        first = first.substr(0, 17);
        first.erase(first.find_last_not_of(' ') + 1);
        EXPECT_NE(blocks[i].find(" \"" + first + "\"\n"), std::string::npos);
        // A found item has a price line starting "Price $"; a not-found one ends with "store
        // associate".
        EXPECT_NE(blocks[i].find(item.description.empty() ? "\"store associate\"" : "\"Price $"),
                  std::string::npos);
        EXPECT_NE(blocks[i].find("answered in "), std::string::npos);
        // Phrases that tellmark-scan uses to report a line drawn wrongly; none may appear in any
        // block.
        for (const char* fault : {"past the", "over other text", "not drawn"})
            EXPECT_EQ(blocks[i].find(fault), std::string::npos) << fault;
    }

    // Headless mode reports the unit coming and going; the scan log has every scan.
    EXPECT_TRUE(
        server.WaitForStderr("Unit disconnected: 127.0.0.2, Demo NQuire unit, Demo Store", 10s))
        << server.Stderr();
    // Connect and disconnect lines name the address, the unit's location and its store; the
    // disconnect, which comes last, was waited for above.
    EXPECT_NE(server.Stderr().find("Unit connected: 127.0.0.2, Demo NQuire unit, Demo Store\n"),
              std::string::npos);
    // The scan log is written after each answer, so this waits until the line for the code not in
    // the table has been logged.
    EXPECT_TRUE(server.WaitForStdout("0000000000000, Item not found, Demo Store", 10s));
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(20s), 0) << server.Stderr();
    // After exit, stdout holds exactly one log line a scan, not-found scans included: 300 lines.
    std::size_t logged = 0;
    for (char c : server.Stdout())
        logged += c == '\n';
    EXPECT_EQ(logged, scans);
}
