/*
 * KestrelSearchRoots lists the candidate drive roots in order of preference, and
 * FindKestrelPolling probes each root in turn and returns the first Kestrel folder that holds the
 * executable.
 */
#include "units/FindKestrelPolling.h"

#include <cstdlib>
#include <system_error>

#include "platform/AsciiCase.h"

namespace tellmark {

namespace fs = std::filesystem;

// Order: WINEPREFIX, then ~/.wine, then /mnt/c; an unset or empty variable is skipped.
std::vector<fs::path> KestrelSearchRoots() {
    std::vector<fs::path> roots;
    if (const char* prefix = std::getenv("WINEPREFIX"); prefix != nullptr && *prefix != '\0')
        roots.push_back(fs::path(prefix) / "drive_c");
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        roots.push_back(fs::path(home) / ".wine" / "drive_c");
    roots.emplace_back("/mnt/c");
    return roots;
}

std::optional<fs::path> FindKestrelPolling(const std::vector<fs::path>& roots) {
    for (const fs::path& root : roots) {
        const fs::path folder = root / "Larkfield Systems" / "Kestrel";
        // With the error_code form, a missing folder gives an empty iteration instead of an
        // exception, and the next root is tried.
        std::error_code ec;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
            // The file name is compared without case, so a differently cased name still matches.
            if (EqualNoCase(entry.path().filename().string(), "KestrelPolling.exe") &&
                entry.is_regular_file(ec)) {
                return folder;
            }
        }
    }
    return std::nullopt;
}

}  // namespace tellmark
