// tellmark-check-items: checks the items table TMItems of a folder as the preferences do, from the
// command line: creates it when it is missing, restructures it to the current fields and indexes,
// or repairs it when it is damaged; and says which journal the table is left with.
#include <exception>
#include <iostream>
#include <string>

#include "engine/Database.h"
#include "tables/ItemsTable.h"

namespace {

const char* kUsage =
    "Usage: tellmark-check-items DIR\n"
    "       tellmark-check-items --help\n"
    "\n"
    "Checks the items table TMItems in DIR (DIR/TMItems.dat): creates it when it is missing,\n"
    "brings an older table to the current fields and indexes keeping its rows, and rebuilds a\n"
    "damaged one from the rows that can still be read (the damaged file is kept beside it).\n"
    "A table on a local file system is put in WAL mode (write-ahead log); on a network file\n"
    "system it keeps its rollback journal. Says on standard output which journal mode the table\n"
    "is left in: \"TMItems in DIR: journal mode wal\".\n"
    "Exit status: 0 when the table is in order (or could not be touched for lack of access),\n"
    "1 when it could not be created, restructured or repaired, 2 on a wrong command line.\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    if (argc != 2 || std::string(argv[1]).starts_with("-")) {
        std::cerr << kUsage;
        return 2;
    }
    try {
        if (tellmark::ItemsTable::Check(argv[1])) {
            std::string mode;
            try {
                mode = tellmark::Database(argv[1]).PrepareForWriting(tellmark::ItemsTable::kName);
            } catch (const std::exception& e) {
                mode = std::string("unknown (") + e.what() + ")";
            }
            for (const std::string& notice : tellmark::Database::TakeNotices())
                std::cerr << "tellmark-check-items: " << notice << "\n";
            std::cout << tellmark::ItemsTable::kName << " in " << argv[1] << ": journal mode "
                      << mode << "\n";
            return 0;
        }
        std::cerr << "tellmark-check-items: cannot check " << tellmark::ItemsTable::kName << " in "
                  << argv[1] << "\n";
    } catch (const std::exception& e) {
        std::cerr << "tellmark-check-items: " << e.what() << "\n";
    }
    return 1;
}
