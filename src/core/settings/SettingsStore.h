#pragma once
// The one lock over the held settings and the registered-unit list. Workers take copies under it
// and release it before they look anything up; the start-up load, the reload after the
// preferences and the preferences' hand-over change the values under it.
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "settings/HeldSettings.h"
#include "settings/UnitList.h"

namespace tellmark {

class IniFile;

class SettingsStore {
  public:
    struct StartupLoad {
        // The polling source is selected with a polling path, but KestrelPolling.txt gave no
        // DataPath: the caller shows the missing-data-path message and goes on.
        bool kestrelDataPathMissing = false;
    };

    // Reads the held settings in their order, then LoadUnits, then (when UseKestrelPrice is true
    // and PollingPath is not empty) KestrelDataPath.
    StartupLoad LoadAtStartup(const IniFile& ini);
    // Rebuilds the registered-unit list from the file.
    void ReloadUnits(const IniFile& ini);
    // Changes the held settings under the lock (the preferences' hand-over).
    void Update(const std::function<void(HeldSettings&)>& change);
    // Replaces the held settings and the registered-unit list together, under the lock.
    void Assign(HeldSettings settings, UnitList units);

    HeldSettings Settings() const;
    std::optional<tTellmarkUnit> FindUnit(std::string_view address) const;
    bool IsRegistered(std::string_view address) const;
    std::vector<tTellmarkUnit> Units() const;

  private:
    mutable std::mutex mu_;
    HeldSettings settings_;
    UnitList units_;
};

}  // namespace tellmark
