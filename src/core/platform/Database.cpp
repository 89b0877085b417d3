/*
 * Holds a database's folder and whether that folder names an in-memory database, and maps each
 * table name to its data file inside the folder. The in-memory check is made once, at
 * construction, and TableFile consults it on every call.
 */
#include "platform/Database.h"

#include "platform/EngineError.h"

namespace tellmark {

namespace {
[[noreturn]] void NotYet() {
    throw EngineError(EngineCode::EngineFailure, "not implemented yet");
}
}  // namespace

Database::Database(std::string folder)
    : folder_(std::move(folder)), memory_(IsMemoryName(folder_)) {}

// True only for exactly six characters that spell MEMORY in any ASCII case, such as "memory" or
// "MeMory". The length check comes first, so the loop never reads past the view, and "memory/"
// does not match.
bool Database::IsMemoryName(std::string_view folder) {
    if (folder.size() != 6)
        return false;
    const char* m = "MEMORY";
    for (size_t i = 0; i < 6; ++i) {
        char c = folder[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != m[i])
            return false;
    }
    return true;
}

// An in-memory database has no table files and gets an empty path. Otherwise folder "data" and
// table "items" give data/items.dat.
std::filesystem::path Database::TableFile(std::string_view table) const {
    if (memory_)
        return {};
    return std::filesystem::path(folder_) / (std::string(table) + ".dat");
}
bool Database::TableExists(std::string_view) const {
    NotYet();
}
void Database::CreateTable(std::string_view, const TableDefinition&) {
    NotYet();
}
TableDefinition Database::ReadDefinition(std::string_view) const {
    NotYet();
}
void Database::VerifyTable(std::string_view) {
    NotYet();
}
bool Database::RestructureTable(std::string_view, const TableDefinition&) {
    NotYet();
}
std::filesystem::path Database::RepairTable(std::string_view, const TableDefinition&) {
    NotYet();
}
void Database::DeleteTable(std::string_view) {
    NotYet();
}
void Database::CloseThreadConnections() {}

}  // namespace tellmark
