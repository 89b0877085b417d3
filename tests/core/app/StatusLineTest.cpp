/*
 * Checks the status-line texts of StatusLine. Scan counts add up across batches and split into
 * found and not found by a case-sensitive marker. The server and units lines are built from its
 * public fields.
 */
#include "app/StatusLine.h"

#include <gtest/gtest.h>

namespace tellmark {
namespace {

TEST(StatusLine, CountsScansAcrossBatches) {
    StatusLine status;
    status.CountScans({"5, A, S", "3, Item not found, S"});
    status.CountScans({});
    // The marker is looked for with case, as the export's not-found selection does.
    status.CountScans({"7, item not found, S", "8, Item not found, S", "9, Item not found, S"});
    // Five scans in all. The lower-case marker on scan 7 counts it as found, so found is 5 and 7,
    // and not found is 3, 8 and 9.
    EXPECT_EQ(status.ScansText(), "Scans: 5");
    EXPECT_EQ(status.FoundText(), "Found: 2, not found: 3");
}

TEST(StatusLine, ServerAndUnits) {
    StatusLine status;
    EXPECT_EQ(status.ServerText(), "Server stopped");
    EXPECT_EQ(status.UnitsText(), "Units: 0 of 0 connected");
    EXPECT_EQ(status.FoundText(), "Found: 0, not found: 0");
    status.server = StatusLine::Server::Active;
    status.port = 4000;
    status.unitsConnected = 3;
    status.unitsRegistered = 20;
    EXPECT_EQ(status.ServerText(), "Server active on port 4000");
    EXPECT_EQ(status.UnitsText(), "Units: 3 of 20 connected");
    status.server = StatusLine::Server::Stopping;
    EXPECT_EQ(status.ServerText(), "Server stopping");
}

}  // namespace
}  // namespace tellmark
