#pragma once
// The one lock over the held settings and the registered-unit list. Workers take copies under it
// and release it before they look anything up; the start-up load, the reload after the
// preferences and the preferences' hand-over change the values under it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/IniSnapshot.h"
#include "settings/HeldSettings.h"
#include "settings/UnitList.h"

namespace tellmark {

struct PreferenceValues;

class SettingsStore {
  public:
    struct StartupLoad {
        // The polling source is selected with a polling path, but KestrelPolling.txt gave no
        // DataPath: the caller shows the missing-data-path message and goes on.
        bool kestrelDataPathMissing = false;
    };

    // Reads the held settings in their order, then LoadUnits, then (when UseKestrelPrice is true
    // and PollingPath is not empty) KestrelDataPath. Each load takes one reading of the settings
    // file (an IniFile passed here is read once for it).
    StartupLoad LoadAtStartup(const IniSnapshot& ini);
    // Rebuilds the registered-unit list from the file.
    void ReloadUnits(const IniSnapshot& ini);
    // Changes the held settings under the lock (the preferences' hand-over).
    void Update(const std::function<void(HeldSettings&)>& change);
    // Replaces the held settings and the registered-unit list together, under the lock.
    void Assign(HeldSettings settings, UnitList units);
    // The preferences' hand-over (PreferenceValues.h: HandOver), as one change.
    void HandOver(const PreferenceValues& values);
    // Reads the settings as the start-up does and hands them over as the preferences' Close does,
    // and rebuilds the registered-unit list, all as one change: a running server takes them with
    // the next request of every connection.
    void Reload(const IniSnapshot& ini);

    // Rises with every change of the settings or the units: a worker keeps its copies while it
    // stays the same, instead of copying them again for each request.
    std::uint64_t Version() const { return version_.load(std::memory_order_acquire); }

    HeldSettings Settings() const;
    std::optional<tTellmarkUnit> FindUnit(std::string_view address) const;
    bool IsRegistered(std::string_view address) const;
    std::vector<tTellmarkUnit> Units() const;
    std::size_t UnitCount() const;

  private:
    // Called under mu_ after each change.
    void Changed() { version_.fetch_add(1, std::memory_order_release); }

    mutable std::mutex mu_;
    HeldSettings settings_;
    UnitList units_;
    std::atomic<std::uint64_t> version_{1};
};

}  // namespace tellmark
