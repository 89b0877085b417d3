// tellmark-items renumber and reset-scanned: the Item Data page's Renumber and Reset Scanned, in
// the same short transactions, so that a running Tellmark serves scans meanwhile. On a terminal a
// progress line shows how far the run has come; Ctrl+C stops it between two transactions.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <functional>
#include <iostream>
#include <string>
#include <thread>

#include "ItemsCommand.h"
#include "engine/Database.h"
#include "itemdata/ItemsMaintenance.h"
#include "itemdata/ItemsMessages.h"
#include "tables/ItemsTable.h"

namespace tellmark::items_tool {

namespace {

// Points at the RunProgress of the run under way so that the signal handler can reach it; it is
// null outside OnItemsTable, and a signal that comes then changes nothing.
RunProgress* running = nullptr;

// Handler for SIGINT and SIGTERM: it only asks the current run to cancel, and the work itself
// decides where to stop.
extern "C" void StopRun(int) {
    if (running)
        running->Cancel();
}

// Runs the work on the items table of the settings' data folder, checked first as the page
// checks it, with the progress line while it runs. The work prints its summary.
int OnItemsTable(const ItemsToolContext& context, const char* doing,
                 const std::function<int(Database&, RunProgress&, const std::string&)>& work) {
    // Declared outside the try so that the catch can name the folder; it is still empty when
    // DataFolder itself throws.
    std::string folder;
    try {
        folder = context.DataFolder();
        // A table that fails the check is reported and the run ends with kFailed before any
        // database is opened or any handler installed.
        if (!ItemsTable::Check(folder)) {
            std::cerr << ItemsMessages::kErrorOpeningTable << " (" << folder << ")\n";
            return kFailed;
        }
    } catch (const std::exception& e) {
        std::cerr << ItemsMessages::kErrorOpeningTable << " (" << folder << ": " << e.what()
                  << ")\n";
        return kFailed;
    }
    // The progress must be in running before the handlers go in, so that a signal never finds the
    // pointer still null during the run.
    RunProgress progress;
    running = &progress;
    std::signal(SIGINT, StopRun);
    std::signal(SIGTERM, StopRun);
    std::atomic<bool> finished{false};
    std::thread line;
    // The progress line is drawn only when standard error is a terminal, so redirected output in
    // scripts gets no carriage returns.
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    if (terminal) {
        // Redraws every 100 ms from the shared RunProgress; for example Fraction() 0.425 with 425
        // of 1000 done prints "Renumbering:  42% (425 of 1000)", since the cast drops the fraction
        // of a percent.
        line = std::thread([&] {
            while (!finished) {
                std::fprintf(stderr, "\r%s: %3d%% (%lld of %lld)", doing,
                             static_cast<int>(progress.Fraction() * 100),
                             static_cast<long long>(progress.Done()),
                             static_cast<long long>(progress.Total()));
                std::fflush(stderr);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            // Returns to the line's start and erases it, so nothing of the progress text is left
            // behind on the terminal.
            std::fprintf(stderr, "\r\033[K");
            std::fflush(stderr);
        });
    }
    // Stays kFailed when opening the database or the work throws.
    int status = kFailed;
    std::string error;
    try {
        // The database lives only inside the try, so it is destroyed before the progress thread is
        // stopped and the handlers are reset.
        Database database(folder);
        status = work(database, progress, folder);
    } catch (const std::exception& e) {
        error = e.what();
    }
    // Set whether the work returned or threw; the join must come before the return so the thread
    // never outlives progress and finished.
    finished = true;
    if (line.joinable())
        line.join();
    // The handlers go back to the default ones, not to whatever was installed before the run.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    // Cleared after the handlers are reset, so a later signal cannot reach the progress that is
    // about to go out of scope.
    running = nullptr;
    // An exception replaces the work's own status with kFailed and a message naming what was being
    // done.
    if (!error.empty()) {
        std::cerr << "tellmark-items: " << doing << " stopped: " << error << "\n";
        return kFailed;
    }
    return status;
}

// Items(1) gives "1 item", Items(0) and Items(2) give "0 items" and "2 items".
std::string Items(std::int64_t count) {
    return std::to_string(count) + (count == 1 ? " item" : " items");
}

}  // namespace

int RunRenumber(const ItemsToolContext& context, const std::vector<std::string>& args) {
    // Any argument at all is a wrong command line and ends with Usage's status.
    if (!args.empty())
        return Usage("renumber takes no arguments");
    return OnItemsTable(
        context, "Renumbering", [](Database& db, RunProgress& progress, const std::string& folder) {
            const RenumberResult r = ItemsMaintenance::Renumber(db, progress);
            // A cancelled renumbering counts as failed; the message says how many of the items
            // read so far got new numbers.
            if (r.cancelled) {
                std::cout
                    << "Renumbering cancelled: " << r.changed << " of " << Items(r.items)
                    << " read so far given new numbers. Every item has a number; run renumber "
                       "again to number all of them in barcode order.\n";
                return kFailed;
            }
            std::cout << "Renumbered " << Items(r.items) << " in barcode order in " << folder
                      << ": " << r.changed << (r.changed == 1 ? " number" : " numbers")
                      << " changed";
            if (r.left > 0)
                std::cout << ", " << Items(r.left) << " kept their numbers (no spare number left)";
            std::cout << ".\n";
            // Items that kept their numbers make the run count as failed even though it was not
            // cancelled; for example left 3 gives kFailed.
            return r.left > 0 ? kFailed : kDone;
        });
}

int RunResetScanned(const ItemsToolContext& context, const std::vector<std::string>& args) {
    // Any argument at all is a wrong command line and ends with Usage's status.
    if (!args.empty())
        return Usage("reset-scanned takes no arguments");
    return OnItemsTable(context, "Resetting the scan counts",
                        [](Database& db, RunProgress& progress, const std::string& folder) {
                            const ResetResult r = ItemsMaintenance::ResetScanned(db, progress);
                            // When cancelled, only r.reset items were set back; the rest keep
                            // their counts and the status is kFailed.
                            if (r.cancelled) {
                                std::cout << "Reset Scanned cancelled after " << Items(r.reset)
                                          << "; the others keep their counts.\n";
                                return kFailed;
                            }
                            std::cout << "Reset the scan count of " << Items(r.reset) << " in "
                                      << folder << ".\n";
                            return kDone;
                        });
}

}  // namespace tellmark::items_tool
