#pragma once
// Where the polling program is installed. On a Linux store server it runs under a Windows
// compatibility layer, so its folder "C:\Larkfield Systems\Kestrel" is found below the layer's
// drive C: drive_c of $WINEPREFIX, then drive_c of ~/.wine, then /mnt/c.
#include <filesystem>
#include <optional>
#include <vector>

namespace tellmark {

// The drive-C folders looked in, in order, from the environment.
std::vector<std::filesystem::path> KestrelSearchRoots();

// The first folder "Larkfield Systems/Kestrel" below one of the roots that holds KestrelPolling.exe
// (the file name compared without case, as the drive it came from does), or nothing.
std::optional<std::filesystem::path> FindKestrelPolling(
    const std::vector<std::filesystem::path>& roots = KestrelSearchRoots());

}  // namespace tellmark
