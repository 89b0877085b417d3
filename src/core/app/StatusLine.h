#pragma once
// What the main window's status line says: the server's state and port, the units connected of
// those registered, the scans since the program started and how many of them were found. The
// window keeps one up to date from the server's events and its own start and stop; nothing here
// looks at the server.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tellmark {

struct StatusLine {
    enum class Server { Stopped, Active, Stopping };

    Server server = Server::Stopped;
    std::uint16_t port = 0;  // while active
    std::size_t unitsConnected = 0;
    std::size_t unitsRegistered = 0;
    std::uint64_t scans = 0;
    std::uint64_t notFound = 0;

    // Counts the scan-log lines handed over in one go. A line counts as not found when it holds
    // the not-found marker, as for the export's not-found selections.
    void CountScans(const std::vector<std::string>& lines);

    std::string ServerText() const;  // "Server active on port 4000", "Server stopped", ...
    std::string UnitsText() const;   // "Units: 3 of 20 connected"
    std::string ScansText() const;   // "Scans: 12" (since the program started)
    std::string FoundText() const;   // "Found: 10, not found: 2"
};

}  // namespace tellmark
