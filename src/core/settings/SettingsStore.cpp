/*
 * Keeps the held settings and the unit list behind mu_. File reading happens before the lock is
 * taken; each swap or change happens under it and is followed by Changed, so Version rises.
 * Readers get copies and keep nothing tied to the lock. Reload goes through PreferenceValuesOf and
 * then HandOver, so a reload changes the same fields, under the same conditions, as closing the
 * preferences.
 */
#include "settings/SettingsStore.h"

#include "platform/IniSnapshot.h"
#include "settings/PreferenceValues.h"

namespace tellmark {

SettingsStore::StartupLoad SettingsStore::LoadAtStartup(const IniSnapshot& ini) {
    // Read outside the lock (file I/O), then swap in under it.
    HeldSettings settings = ReadHeldSettings(ini);
    UnitList units = LoadUnits(ini);
    StartupLoad result;
    // The second file is read only with polling selected; with Corvane selected and a polling path
    // set, KestrelDataPath stays empty and nothing is reported missing.
    if (settings.UseKestrelPrice && !settings.PollingPath.empty()) {
        settings.KestrelDataPath = ReadKestrelDataPath(settings.PollingPath);
        result.kestrelDataPathMissing = settings.KestrelDataPath.empty();
    }
    std::lock_guard lock(mu_);
    settings_ = std::move(settings);
    units_ = std::move(units);
    Changed();
    return result;
}

void SettingsStore::ReloadUnits(const IniSnapshot& ini) {
    UnitList units = LoadUnits(ini);
    std::lock_guard lock(mu_);
    units_ = std::move(units);
    Changed();
}

void SettingsStore::Update(const std::function<void(HeldSettings&)>& change) {
    std::lock_guard lock(mu_);
    change(settings_);
    Changed();
}

void SettingsStore::Assign(HeldSettings settings, UnitList units) {
    std::lock_guard lock(mu_);
    settings_ = std::move(settings);
    units_ = std::move(units);
    Changed();
}

void SettingsStore::HandOver(const PreferenceValues& values) {
    std::lock_guard lock(mu_);
    tellmark::HandOver(settings_, values);
    Changed();
}

void SettingsStore::Reload(const IniSnapshot& ini) {
    HeldSettings read = ReadHeldSettings(ini);
    // Unlike the start-up load, the data path is read whatever source is selected.
    if (!read.PollingPath.empty())
        read.KestrelDataPath = ReadKestrelDataPath(read.PollingPath);
    const PreferenceValues values = PreferenceValuesOf(read);
    UnitList units = LoadUnits(ini);
    std::lock_guard lock(mu_);
    // Fields that HandOver skips, such as PluTable and AutoStartServer, keep the values they
    // already held.
    tellmark::HandOver(settings_, values);
    units_ = std::move(units);
    Changed();
}

HeldSettings SettingsStore::Settings() const {
    std::lock_guard lock(mu_);
    return settings_;
}

std::optional<tTellmarkUnit> SettingsStore::FindUnit(std::string_view address) const {
    std::lock_guard lock(mu_);
    // The unit is copied out so the caller can use it after the lock is released.
    if (const tTellmarkUnit* unit = units_.Find(address))
        return *unit;
    return std::nullopt;
}

bool SettingsStore::IsRegistered(std::string_view address) const {
    std::lock_guard lock(mu_);
    return units_.Find(address) != nullptr;
}

std::size_t SettingsStore::UnitCount() const {
    std::lock_guard lock(mu_);
    return units_.size();
}

std::vector<tTellmarkUnit> SettingsStore::Units() const {
    std::lock_guard lock(mu_);
    std::vector<tTellmarkUnit> out;
    out.reserve(units_.size());
    for (const auto& entry : units_.Entries())
        out.push_back(*entry.second);
    return out;
}

}  // namespace tellmark
