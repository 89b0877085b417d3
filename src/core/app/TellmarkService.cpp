#include "app/TellmarkService.h"

#include "platform/IniFile.h"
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

std::vector<std::string> TellmarkService::LoadSettings(const std::filesystem::path& settingsPath) {
    const IniFile ini(settingsPath);
    const SettingsStore::StartupLoad load = store_.LoadAtStartup(ini);
    std::vector<std::string> messages;
    if (load.kestrelDataPathMissing)
        messages.emplace_back(kMissingKestrelDataPath);
    return messages;
}

StartOutcome TellmarkService::Start() {
    return StartWithChecks(server_, store_.Settings(), store_.Units());
}

}  // namespace tellmark
