// tellmark-polling-builder: builds a sample polling database, as the register polling program
// keeps it, for trying out the polling price source.
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

#include "testkit/PollingDatabaseBuilder.h"

namespace {

const char* kUsage =
    "Usage: tellmark-polling-builder DIR\n"
    "\n"
    "Builds a sample polling database in DIR: DIR/KestrelPolling.txt names the data folder\n"
    "DIR/Data, which holds the tables Machine, Store and MachinePrgs and the PLU and scan-code\n"
    "tables of registers of several makes. DIR must not hold a polling database yet. Point the\n"
    "setting [KestrelPolling] Path at DIR and register units against the registers listed.\n";

}  // namespace

int main(int argc, char** argv) {
    // Exactly one argument is taken; one that starts with "-", such as --help, is not read as DIR,
    // so the usage text goes to stderr with exit status 2.
    if (argc != 2 || std::string(argv[1]).starts_with("-")) {
        std::cerr << kUsage;
        return 2;
    }
    // The absolute form is what the existence check tests and what BuildSamplePolling receives.
    const std::filesystem::path dir = std::filesystem::absolute(argv[1]);
    try {
        // A DIR/Data that already exists stops the run with status 1 before anything is built.
        // std::filesystem::exists can throw, and that error is caught below.
        if (std::filesystem::exists(dir / "Data")) {
            std::cerr << "tellmark-polling-builder: " << (dir / "Data").string()
                      << " exists already\n";
            return 1;
        }
        const tellmark::SamplePolling sample = tellmark::BuildSamplePolling(dir);
        std::cout << "Polling folder: " << sample.pollingPath.string() << "\n"
                  << "Data folder:    " << sample.dataPath << "\n"
                  << "Registers (MachineID  MFG/Model/ROM  store  PLU table  scan-code table):\n";
        // A register with no PLU table or no scan-code table shows "-" in that column.
        for (const tellmark::SampleRegister& r : sample.registers) {
            std::cout << "  " << r.machine.MachineID << "  " << r.machine.MFG << "/"
                      << r.machine.Model << "/" << r.machine.RomVersion << "  " << r.storeName
                      << "  " << (r.pluTable.empty() ? "-" : r.pluTable) << "  "
                      << (r.scanTable.empty() ? "-" : r.scanTable) << "\n";
        }
        std::cout << "Codes in every table: 4011 (not on sale), 1001 (on sale); CASIO1 also has\n"
                     "1002 in its PLU table and 12345678905 in its scan-code table only.\n";
    } catch (const std::exception& e) {
        std::cerr << "tellmark-polling-builder: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
