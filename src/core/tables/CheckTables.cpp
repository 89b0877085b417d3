/*
 * Turns field and index definition lists into a TableDefinition and makes a table on disk match
 * it. CheckTable creates the folder first, then creates, restructures or repairs the table through
 * Database. AddFieldDef and AddIndexDef fill the keyed lists that CheckTable takes, and
 * DefinitionOf reads those lists back in list order. The data file's modification time is read
 * before any change and written back at the end, so a check leaves the time the file had before.
 */
#include "tables/CheckTables.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <stdexcept>

#include "engine/Database.h"
#include "engine/EngineError.h"

namespace tellmark {

namespace fs = std::filesystem;

namespace {

// Splits on ';' and drops empty parts: "A;;B;" gives A and B, and an empty text gives no names.
// When no ';' remains, substr gets npos as its count and so takes the rest of the text.
std::vector<std::string> SplitNames(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto semi = text.find(';', start);
        std::string part = text.substr(start, semi == std::string::npos ? semi : semi - start);
        if (!part.empty())
            out.push_back(std::move(part));
        if (semi == std::string::npos)
            break;
        start = semi + 1;
    }
    return out;
}

// Null entries of either list are skipped, and fields and indexes keep list order. An index's
// option flags become separate booleans, and its ';'-separated name texts become name lists.
TableDefinition DefinitionOf(const TSamFieldDefList& fields, const TSamIndexDefList& indexes) {
    TableDefinition def;
    for (const auto& [key, f] : fields) {
        if (!f)
            continue;
        def.fields.push_back({f->FieldName, f->FieldType, f->FieldLength, f->Required});
    }
    for (const auto& [key, i] : indexes) {
        if (!i)
            continue;
        IndexDefinition index;
        index.name = i->IndexName;
        index.fields = SplitNames(i->FieldName);
        index.primary = i->NdxOptions.Has(IndexOption::Primary);
        index.unique = i->NdxOptions.Has(IndexOption::Unique);
        index.descending = i->NdxOptions.Has(IndexOption::Descending);
        index.caseInsensitive = i->NdxOptions.Has(IndexOption::CaseInsensitive);
        index.descFields = SplitNames(i->DescFields);
        def.indexes.push_back(std::move(index));
    }
    return def;
}

// Nothing when stat fails, as for a data file not yet created; in that case CheckTable restores no
// time.
std::optional<struct timespec> ModificationTime(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return std::nullopt;
    return st.st_mtim;
}

// The first entry, the access time, is UTIME_OMIT and stays as it is; only the modification time
// is set.
void RestoreModificationTime(const fs::path& file, const struct timespec& mtime) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, mtime};
    ::utimensat(AT_FDCWD, file.c_str(), times, 0);  // a failure is of no consequence
}

}  // namespace

void AddFieldDef(int position, const std::string& name, FieldType type, int length, bool required,
                 TSamFieldDefList& list) {
    auto def = std::make_unique<TSamFieldDef>();
    def->FieldName = name;
    def->FieldType = type;
    def->FieldLength = length;
    def->Required = required;
    list.emplace_back(std::to_string(position), std::move(def));
}

void AddIndexDef(int position, const std::string& name, const std::string& fields,
                 IndexOptions options, TSamIndexDefList& list) {
    auto def = std::make_unique<TSamIndexDef>();
    def->IndexName = name;
    def->NdxOptions = options;
    for (char c : fields)
        if (c != '*')
            def->FieldName += c;
    if (options.Has(IndexOption::Descending)) {
        // A field followed by ";" before any "*" is skipped; a field followed by "*" descends.
        std::size_t pos = 0;
        // Each pass takes the name from pos up to the next '*', unless a ';' comes first. For
        // "X;Y*", X is skipped at its ';' (pos becomes 2) and then "Y" is taken, so DescFields is
        // "Y".
        while (pos < fields.size()) {
            const auto star = fields.find('*', pos);
            if (star == std::string::npos)
                break;
            const auto semi = fields.find(';', pos);
            if (semi != std::string::npos && semi < star) {
                pos = semi + 1;
                continue;
            }
            if (!def->DescFields.empty())
                def->DescFields += ';';
            def->DescFields += fields.substr(pos, star - pos);
            pos = star + 1;
        }
    }
    list.emplace_back(std::to_string(position), std::move(def));
}

bool CheckTable(const std::string& folder, std::unique_ptr<TSamFieldDefList> fields,
                std::unique_ptr<TSamIndexDefList> indexes, const std::string& tableName) {
    if (!Database::IsMemoryName(folder)) {
        std::error_code ec;
        // An empty name is refused before create_directories. This throw and the next one are
        // outside the try below, so they reach the caller instead of becoming false.
        if (folder.empty())
            throw std::runtime_error("Unable to create directory");
        fs::create_directories(folder, ec);
        // is_directory confirms that the path is a folder even when no error code was set.
        if (ec || !fs::is_directory(folder))
            throw std::runtime_error("Unable to create directory");
    }
    if (!fields || !indexes)
        return false;
    try {
        Database db(folder);
        const fs::path dataFile = db.IsMemory() ? fs::path() : db.TableFile(tableName);
        // Read before any change. An in-memory database has no file, so there is no time to keep.
        const auto mtime = db.IsMemory() ? std::nullopt : ModificationTime(dataFile);
        const TableDefinition definition = DefinitionOf(*fields, *indexes);

        bool leftAlone = false;
        if (db.TableExists(tableName)) {
            try {
                bool sound = true;
                try {
                    db.VerifyTable(tableName);
                } catch (const EngineError& e) {
                    // Only a corrupt table turns the verify into a repair; any other engine error
                    // goes on to the catch below.
                    if (e.Code() != EngineCode::TableCorrupt)
                        throw;
                    sound = false;
                }
                if (sound)
                    db.RestructureTable(tableName, definition);
                else
                    db.RepairTable(tableName, definition);
            } catch (const EngineError& e) {
                // A table that is read-only or held elsewhere is left as it is. Any other failure
                // (out of memory, ...) is no table in the described form: the check fails.
                leftAlone = e.Code() == EngineCode::AccessDenied;
                // Any engine code other than AccessDenied leads to a repair with the same
                // definition; a throw from that repair is not caught here.
                if (!leftAlone)
                    db.RepairTable(tableName, definition);
            }
        } else {
            db.CreateTable(tableName, definition);
        }
        // A table left alone is not prepared. A failure to prepare is ignored, and the check still
        // returns true.
        if (!leftAlone) {
            try {
                // The journal that this process's writes need (WAL on a local file system),
                // settled now rather than at the first scan; a table busy at this moment is
                // settled at a later write.
                db.PrepareForWriting(tableName);
            } catch (const EngineError&) {
            }
        }
        if (mtime)
            RestoreModificationTime(dataFile, *mtime);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace tellmark
