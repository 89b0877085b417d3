#pragma once
// Serving without a window: the settings are read as the main window reads them, the server starts
// at once with the start checks, every scan-log line goes to one output stream as it happens and
// every message to another.
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>

namespace tellmark {

struct CommandLine;

class HeadlessServer {
  public:
    // out receives the scan-log lines, err the messages; both must outlive the object. They are
    // written from a thread of this object's own, never from the server's workers.
    HeadlessServer(std::filesystem::path settingsPath, std::ostream& out, std::ostream& err);
    ~HeadlessServer();  // stops
    HeadlessServer(const HeadlessServer&) = delete;
    HeadlessServer& operator=(const HeadlessServer&) = delete;

    // Reads the settings (reporting a missing polling data path and going on), runs the start
    // checks and starts the server, then says on err which port it serves. Returns false, with the
    // message on err, when the settings file cannot be read, a check fails or the server cannot
    // listen.
    bool Start();
    // Reads the settings and the units again, as the start-up does, and hands them over to the
    // running server as the preferences' Close does; connections stay. Says on err what came of
    // it.
    void Reload();
    // Stops the server and writes out every line still queued. Calling it again does nothing.
    void Stop();
    bool Active() const;
    // The port served (the actual one when the settings ask for port 0).
    std::uint16_t Port() const;

  private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

// The headless program: blocks SIGINT, SIGTERM and SIGHUP for every thread, starts a
// HeadlessServer on standard output and standard error, reloads the settings on each SIGHUP, and
// stops on SIGINT or SIGTERM. Returns the exit status: 0 after a clean stop, 1 when the server did
// not start.
int RunHeadless(const CommandLine& cmd);

}  // namespace tellmark
