/*
 * Turns the status line's counters into the window's texts; CountScans is the only method here
 * that changes them, one batch of scan-log lines at a time.
 */
#include "app/StatusLine.h"

#include "scanlog/ScanLogSelection.h"

namespace tellmark {

void StatusLine::CountScans(const std::vector<std::string>& lines) {
    // Every line counts as a scan, not-found ones included. For example, 3 lines with one holding
    // the marker add 3 to scans and 1 to notFound.
    scans += lines.size();
    for (const std::string& line : lines) {
        if (line.find(kItemNotFound) != std::string::npos)
            ++notFound;
    }
}

std::string StatusLine::ServerText() const {
    switch (server) {
        case Server::Active:
            return "Server active on port " + std::to_string(port);
        case Server::Stopping:
            return "Server stopping";
        case Server::Stopped:
            // Stopped falls through to the return after the switch, as would a value outside the
            // enum.
            break;
    }
    return "Server stopped";
}

std::string StatusLine::UnitsText() const {
    return "Units: " + std::to_string(unitsConnected) + " of " + std::to_string(unitsRegistered) +
           " connected";
}

std::string StatusLine::ScansText() const {
    return "Scans: " + std::to_string(scans);
}

std::string StatusLine::FoundText() const {
    // The found count is derived, not stored: 12 scans with 2 not found gives "Found: 10, not
    // found: 2". While both counters change only through CountScans, notFound never exceeds scans.
    return "Found: " + std::to_string(scans - notFound) +
           ", not found: " + std::to_string(notFound);
}

}  // namespace tellmark
