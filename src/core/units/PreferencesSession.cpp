/*
 * Keeps the settings file path, the values and the unit list between Open and Close of the
 * preferences. Open reads the file once for both values and units. Close writes values and units
 * in one commit and hands a copy to the held settings only after that write succeeds.
 * CheckCloseTexts is a separate check of the typed port and range texts.
 */
#include "units/PreferencesSession.h"

#include "platform/IniFile.h"
#include "platform/IniSnapshot.h"
#include "settings/HeldSettings.h"
#include "settings/SettingsFileStatus.h"
#include "settings/SettingsStore.h"
#include "settings/SettingsWriter.h"
#include "settings/UnitList.h"

namespace tellmark {

PreferencesSession::PreferencesSession(std::filesystem::path settingsFile,
                                       std::filesystem::path dataFolder)
    : settingsFile_(std::move(settingsFile)),
      dataFolder_(dataFolder.empty() ? settingsFile_.parent_path() : std::move(dataFolder)) {}

std::vector<std::string> PreferencesSession::Open() {
    std::vector<std::string> messages;
    const SettingsFileStatus status = CheckSettingsFile(settingsFile_);
    IniFile ini(settingsFile_);
    // One reading of the file serves the values and the units.
    const IniSnapshot read(ini);
    values_ = ReadPreferenceValues(read, dataFolder_);
    // An unreadable file only gets its message and is never written, so the random-prize reset
    // below runs only on a readable file.
    if (status.Unreadable()) {
        messages.push_back(UnreadableSettingsError(status).what());
    } else if (!values_.RanGen) {
        try {
            SettingsWriter writer(ini);
            writer.RandomPrizeOff();
            writer.Commit();
        } catch (const std::exception& e) {
            messages.emplace_back(e.what());
        }
    }
    connections_ = ConnectionList(ReadPreferenceUnits(read, values_.UseKestrelPrice));
    return messages;
}

std::optional<std::string> PreferencesSession::Close(const PreferenceValues& values,
                                                     SettingsStore& held) {
    // The polling database folder of the polling program's folder as it is now, so that the
    // running server looks up in the folder just chosen.
    PreferenceValues handed = values;
    // An empty polling path hands over an empty data path without calling ReadKestrelDataPath.
    handed.KestrelDataPath =
        values.PollingPath.empty() ? std::string() : ReadKestrelDataPath(values.PollingPath);
    try {
        IniFile ini(settingsFile_);
        SettingsWriter writer(ini);
        writer.Preferences(values);
        writer.ReplaceUnits(connections_.Units());
        writer.Commit();
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
    held.HandOver(handed);
    return std::nullopt;
}

std::optional<CloseProblem> CheckCloseTexts(const CloseTexts& texts) {
    if (!texts.port.empty() && !ParsePort(texts.port))
        return CloseProblem{PreferenceMessages::kPortNotWhole, CloseField::Port};
    if (!ParseWholeNumber(texts.ranGenStart))
        return CloseProblem{PreferenceMessages::kRangeNotWhole, CloseField::RanGenStart};
    if (!ParseWholeNumber(texts.ranGenEnd))
        return CloseProblem{PreferenceMessages::kRangeNotWhole, CloseField::RanGenEnd};
    return std::nullopt;
}

}  // namespace tellmark
