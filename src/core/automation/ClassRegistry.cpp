/*
 * Resolves class ids to server library paths through a small INI-style file, and rewrites that
 * file to add or replace one class's entry. ReadLines turns the file into Line records that keep
 * each line's original text next to its section and its parsed key and value. ServerOf scans these
 * records for the first matching key, while Register edits or inserts one record and writes the
 * text of every record back. Path picks the file from process-wide state in gOverride and
 * gDefaultFolder, which the setters change under one mutex, then falls back to the environment and
 * to the executable's folder.
 */
#include "automation/ClassRegistry.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "automation/AutomationError.h"

namespace tellmark {

namespace {

// Guards gOverride and gDefaultFolder; Path copies them under the lock and reads the environment
// and the file system only after releasing it.
std::mutex gOverrideMutex;
std::optional<std::filesystem::path> gOverride;
std::optional<std::filesystem::path> gDefaultFolder;

// Strips spaces, tabs and carriage returns at both ends, so a file saved with CRLF line endings
// yields the same keys, values and section names; getline has already removed the newline itself.
std::string Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    std::size_t begin = 0, end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return std::string(text.substr(begin, end - begin));
}

// Compares with an ASCII-only case fold, so "[inprocservers]" still names the kSection section;
// bytes outside A-Z must match exactly.
bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// Finds the running program through the /proc/self/exe link; when that link cannot be read the
// current working directory stands in, and if that fails too current_path gives an empty path.
std::filesystem::path ExecutableFolder() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::filesystem::current_path(ec);
    return exe.parent_path();
}

// One line of the file: the section it lies in and, for a key line, its key and value.
struct Line {
    std::string text;
    std::string section;
    bool isKey = false;
    std::string key;
    std::string value;
};

// Keeps every line, including blanks, comments, headers and lines without '=', so Register can
// write untouched text back verbatim. The current section carries forward from the last header and
// is stamped on each following line.
std::vector<Line> ReadLines(std::istream& in) {
    std::vector<Line> lines;
    std::string section;
    std::string text;
    while (std::getline(in, text)) {
        Line line;
        line.text = text;
        const std::string trimmed = Trim(text);
        if (!trimmed.empty() && trimmed.front() == '[' && trimmed.back() == ']') {
            // "[ InProcServers ]" gives "InProcServers"; because line.section is set after this,
            // the header line itself belongs to the section it opens.
            section = Trim(std::string_view(trimmed).substr(1, trimmed.size() - 2));
        } else if (!trimmed.empty() && trimmed.front() != ';' && trimmed.front() != '#') {
            const auto eq = trimmed.find('=');
            if (eq != std::string::npos) {
                line.isKey = true;
                line.key = Trim(std::string_view(trimmed).substr(0, eq));
                line.value = Trim(std::string_view(trimmed).substr(eq + 1));
            }
        }
        line.section = section;
        lines.push_back(std::move(line));
    }
    return lines;
}

// The key must parse as a Guid, so braced and brace-less forms in either letter case both match;
// key lines outside the kSection section never match.
bool IsClassLine(const Line& line, const Guid& classId) {
    if (!line.isKey || !SameText(line.section, ClassRegistry::kSection))
        return false;
    const auto key = Guid::Parse(line.key);
    return key && *key == classId;
}

}  // namespace

std::filesystem::path ClassRegistry::Path() {
    std::optional<std::filesystem::path> folder;
    {
        std::lock_guard lock(gOverrideMutex);
        if (gOverride)
            return *gOverride;
        // Copied while the lock is held, so the rest of the call works on one value even if
        // SetDefaultFolder runs at the same time.
        folder = gDefaultFolder;
    }
    // A variable set to the empty string counts as unset.
    if (const char* env = std::getenv(kEnvironmentVariable); env && *env)
        return env;
    return (folder ? *folder : ExecutableFolder()) / kDefaultFileName;
}

void ClassRegistry::SetDefaultFolder(std::optional<std::filesystem::path> folder) {
    std::lock_guard lock(gOverrideMutex);
    gDefaultFolder = std::move(folder);
}

void ClassRegistry::SetPathOverride(std::optional<std::filesystem::path> path) {
    std::lock_guard lock(gOverrideMutex);
    gOverride = std::move(path);
}

std::filesystem::path ClassRegistry::ServerOf(const Guid& classId) {
    return ServerOf(classId, Path());
}

// Reads the whole file and returns the first key line in the section whose id matches and whose
// value is non-empty; a file that exists but cannot be opened is TM_E_FAIL rather than an
// unregistered class.
std::filesystem::path ClassRegistry::ServerOf(const Guid& classId,
                                              const std::filesystem::path& registryFile) {
    std::error_code ec;
    if (!std::filesystem::exists(registryFile, ec)) {
        throw AutomationError(TM_E_CLASSNOTAVAILABLE, "Class " + classId.ToString() +
                                                          " is not registered (no registry " +
                                                          registryFile.string() + ")");
    }
    std::ifstream in(registryFile, std::ios::binary);
    if (!in) {
        throw AutomationError(TM_E_FAIL, "Cannot read the class registry " + registryFile.string());
    }
    for (const Line& line : ReadLines(in)) {
        // A line such as "{id}=" with nothing after the sign is passed over, so a later line for
        // the same id can still supply the library.
        if (!IsClassLine(line, classId) || line.value.empty())
            continue;
        std::filesystem::path library(line.value);
        // With the registry at /etc/app/automation.ini, a value of lib/x.so becomes
        // /etc/app/lib/x.so; absolute values are returned as written.
        if (library.is_relative())
            library = registryFile.parent_path() / library;
        return library;
    }
    throw AutomationError(
        TM_E_CLASSNOTAVAILABLE,
        "Class " + classId.ToString() + " is not registered in " + registryFile.string());
}

void ClassRegistry::Register(const std::filesystem::path& registryFile, const Guid& classId,
                             const std::filesystem::path& library) {
    std::vector<Line> lines;
    // A missing or unreadable file starts from no lines, and the write below then creates it.
    if (std::ifstream in(registryFile, std::ios::binary); in)
        lines = ReadLines(in);

    const std::string entry = classId.ToString() + "=" + library.string();
    bool done = false;
    for (Line& line : lines) {
        // Only the first matching line is rewritten and later duplicates are kept; only its text
        // changes, since text alone is written back.
        if (IsClassLine(line, classId)) {
            line.text = entry;
            done = true;
            break;
        }
    }
    if (!done) {
        // After the last line of the section, or a new section at the end.
        std::size_t insertAt = lines.size();
        bool haveSection = false;
        // Example: lines "[InProcServers]", "{A}=a.so", "", "[Other]" give insertAt 2, so the
        // entry follows "{A}=a.so" and the blank line stays before "[Other]"; with only a header
        // the entry goes right after it.
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (SameText(lines[i].section, kSection)) {
                haveSection = true;
                if (!Trim(lines[i].text).empty())
                    insertAt = i + 1;
            }
        }
        // No such section anywhere: a header is appended at the end and insertAt moves past it.
        if (!haveSection) {
            Line header;
            header.text = "[" + std::string(kSection) + "]";
            header.section = kSection;
            lines.push_back(std::move(header));
            insertAt = lines.size();
        }
        Line line;
        line.text = entry;
        line.section = kSection;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(line));
    }

    std::ostringstream text;
    // Untouched lines keep any carriage return they had, since text holds the raw getline result;
    // the new entry ends with a bare newline.
    for (const Line& line : lines)
        text << line.text << '\n';
    const auto temporary = registryFile.string() + ".tmp";
    {
        // The whole content goes to registryFile + ".tmp" first and the rename below swaps it in,
        // so readers see either the old or the new registry, never a half-written one.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text.str();
        if (!out.flush()) {
            throw AutomationError(TM_E_FAIL,
                                  "Cannot write the class registry " + registryFile.string());
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, registryFile, ec);
    if (ec) {
        // On a failed rename the temporary is removed and the registry is left as it was.
        std::filesystem::remove(temporary, ec);
        throw AutomationError(TM_E_FAIL,
                              "Cannot write the class registry " + registryFile.string());
    }
}

}  // namespace tellmark
