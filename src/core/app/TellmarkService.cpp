#include "app/TellmarkService.h"

#include "engine/Database.h"
#include "platform/IniFile.h"
#include "server/TerminalProfile.h"
#include "settings/SettingsFileStatus.h"
#include "sources/SourceFactory.h"

namespace tellmark {

namespace {

constexpr const char* kMissingKestrelDataPath =
    "Missing Kestrel Polling Data Path.\n\r\n\rYou must run Kestrel Polling before\n\rrunning the "
    "Tellmark program.";

}  // namespace

TellmarkService::TellmarkService(ServerEvents* events, const SourceMaker& makeSources,
                                 ServerOptions options)
    : server_(store_, connected_, makeSources ? makeSources() : MakePriceSources(), events,
              options) {}

TellmarkService::~TellmarkService() {
    server_.Stop();
    // Scan counts that a locked or full table kept in memory are stored before the process ends
    // (as far as the table lets them within the engine's lock wait).
    Database::StorePendingChanges();
}

std::vector<std::string> TellmarkService::LoadSettings(const std::filesystem::path& settingsPath) {
    std::vector<std::string> messages;
    settingsFile_ = CheckSettingsFile(settingsPath);
    if (settingsFile_.Unreadable()) {
        messages.push_back(settingsFile_.Message());
        return messages;
    }
    const IniFile ini(settingsPath);
    const SettingsStore::StartupLoad load = store_.LoadAtStartup(ini);
    if (load.kestrelDataPathMissing)
        messages.emplace_back(kMissingKestrelDataPath);
    return messages;
}

std::string TellmarkService::ReloadSettings(const std::filesystem::path& settingsPath) {
    const SettingsFileStatus status = CheckSettingsFile(settingsPath);
    if (status.state == SettingsFileStatus::State::Missing)
        return "Settings not reloaded: " + settingsPath.string() + " is missing.";
    if (status.Unreadable()) {
        return "Settings not reloaded: " + settingsPath.string() + " cannot be read (" +
               status.reason + ").";
    }
    store_.Reload(IniFile(settingsPath));
    const std::vector<tTellmarkUnit> units = store_.Units();
    std::string message = "Settings reloaded from " + settingsPath.string() + ": " +
                          std::to_string(units.size()) + (units.size() == 1 ? " unit" : " units") +
                          " registered.";
    // Such a unit is not served until its terminal is mended and the settings reloaded again.
    if (const auto unknown = UnknownTerminalMessage(units))
        message += "\n\r" + *unknown;
    return message;
}

StartOutcome TellmarkService::Start() {
    if (settingsFile_.Unreadable())
        return {false, settingsFile_.Message()};
    return StartWithChecks(server_, store_.Settings(), store_.Units());
}

}  // namespace tellmark
